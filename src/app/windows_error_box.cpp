// SPDX-License-Identifier: MIT
// A start-up failure in a message box, for a Windows program started without standard error.
#include "app/windows_error_box.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool has_standard_error()
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void show_error_box(const std::string &message)
{
    // The message holds the driver's version string, which may be UTF-8.
    std::wstring text;
    const int length = MultiByteToWideChar(CP_UTF8, 0, message.c_str(), -1, nullptr, 0);
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, message.c_str(), -1, text.data(), length);
    }
    MessageBoxW(nullptr, text.c_str(), L"triangle_rendering", MB_OK | MB_ICONERROR);
}
