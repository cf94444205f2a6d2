#pragma once

#include <windows.h>

#include <cwchar>

// The visible Windows message box (window class #32770) of `thread`, or
// null while it has none.
inline HWND findBox(DWORD thread)
{
    HWND box = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND w, LPARAM out) -> BOOL {
            wchar_t cls[32] = {};
            GetClassNameW(w, cls, 32);
            if (IsWindowVisible(w) && wcscmp(cls, L"#32770") == 0) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// Waits up to 20 seconds for the visible message box of `thread`; null when
// none came.
inline HWND waitForBox(DWORD thread)
{
    HWND box = nullptr;
    for (int i = 0; i < 2000 && !box; ++i) {
        Sleep(10);
        box = findBox(thread);
    }
    return box;
}
