#pragma once

#include <windows.h>

// Whether the test runs under Wine rather than on Windows: Wine's ntdll
// exports wine_get_version, Windows' does not.  Tests use it only where Wine
// is known to differ from Windows, and say so where they do.
inline bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
