// Starts a Windows program, waits for it and writes its exit code, as
// Windows keeps it (GetExitCodeProcess), into a file; a test of the package
// under Wine starts the programs through it.
//
//   exit_code.exe CODE_FILE PROGRAM.exe [ARG...]
//
// Wine's own exit status of a Windows process is not the program's exit
// code in every case: a process that ends closes its connection to the
// wineserver before it runs the C library's exit, and a server that sees the
// process still there half a second later kills it (SIGKILL), which a busy
// machine now and then lets happen.  The code that the program passed to
// ExitProcess is kept by the server and read here.  The program gets this
// process's working folder, environment and standard handles; this process
// ends with the program's code, after the file is written.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// One argument as CommandLineToArgvW reads it back: quoted where it is
// empty or holds a blank or a quote.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

bool writeCode(const wchar_t* path, DWORD code)
{
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::string text = std::to_string(static_cast<long>(code)) + "\n";
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr)
                    && written == text.size();
    return CloseHandle(file) && ok;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 3)
        return 125;
    std::wstring command;
    for (int i = 2; i < count; ++i)
        command += (i > 2 ? L" " : L"") + quoted(arguments[i]);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(arguments[2], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return 126;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code) || !writeCode(arguments[1], code))
        return 127;
    CloseHandle(process.hProcess);
    return int(code);
}
