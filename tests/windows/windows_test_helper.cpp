// SPDX-License-Identifier: MIT
// The Windows tests' hook, run under Wine beside the program: starts a program with only some of
// the standard handles, reads back the text of a message box, and lists the windows beside it.
//   windows_test_helper start none|output|error PROGRAM...
//     starts PROGRAM with no standard handle but the one named, this helper's own, waits for it
//     and exits with its status;
//   windows_test_helper read-box TITLE
//     prints the text of the message box titled TITLE, waiting up to a minute for it to appear;
//   windows_test_helper windows-beside-box TITLE
//     prints the visible top-level windows of the process that shows that box, the box among
//     them, one a line as "title (class)".
#include <cstdio>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

namespace {

std::string utf8(const std::wstring &text)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

// A Unix path, as the tests give it, as a Windows one, through Wine's own conversion.
std::wstring windows_path(const std::wstring &path)
{
    using DosFileName = WCHAR *(CDECL *)(const char *);
    const auto convert = reinterpret_cast<DosFileName>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (path.empty() || path[0] != L'/' || !convert)
        return path;
    WCHAR *converted = convert(utf8(path).c_str());
    if (!converted)
        return path;
    std::wstring result(converted);
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// The command line of ARGUMENTS, each quoted as the C runtime splits it back.
std::wstring command_line(const std::vector<std::wstring> &arguments)
{
    std::wstring line;
    for (const std::wstring &argument : arguments) {
        if (!line.empty())
            line += L' ';
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, L'\\');
        line += L'"';
    }
    return line;
}

int start(const std::wstring &handles, std::vector<std::wstring> arguments)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (handles == L"output")
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    else if (handles == L"error")
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    else if (handles != L"none")
        return 2;
    for (HANDLE handle : {startup.hStdOutput, startup.hStdError})
        if (handle)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    arguments[0] = windows_path(arguments[0]);
    std::wstring line = command_line(arguments);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(arguments[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "windows_test_helper: cannot start %s (error %lu)\n", utf8(arguments[0]).c_str(),
                     GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

// A message box is a dialog (class #32770); waits up to a minute for the one titled TITLE.
HWND wait_for_box(const std::wstring &title)
{
    for (int tries = 0; tries < 600; ++tries) {
        if (const HWND box = FindWindowW(L"#32770", title.c_str()))
            return box;
        Sleep(100);
    }
    std::fprintf(stderr, "windows_test_helper: no message box titled %s appeared\n", utf8(title).c_str());
    return nullptr;
}

int read_box(const std::wstring &title)
{
    const HWND box = wait_for_box(title);
    if (!box)
        return 1;
    // The box's text is its static control with the ID 0xFFFF.
    std::wstring text(4096, L'\0');
    text.resize(static_cast<std::size_t>(GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size()))));
    std::fputs(utf8(text).c_str(), stdout);
    return 0;
}

// What EnumWindows hands its callback: the process asked about, and what it found.
struct WindowsOfProcess {
    DWORD process;
    std::string found;
};

BOOL CALLBACK list_window_of_process(HWND window, LPARAM argument)
{
    // EnumWindows hands its callback's argument over as an integer.
    auto &windows = *reinterpret_cast<WindowsOfProcess *>(argument); // NOLINT(performance-no-int-to-ptr)
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != windows.process || !IsWindowVisible(window))
        return TRUE;
    std::wstring title(1024, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    std::wstring name(256, L'\0');
    name.resize(static_cast<std::size_t>(GetClassNameW(window, name.data(), static_cast<int>(name.size()))));
    windows.found += utf8(title) + " (" + utf8(name) + ")\n";
    return TRUE;
}

int list_windows_beside_box(const std::wstring &title)
{
    const HWND box = wait_for_box(title);
    if (!box)
        return 1;
    WindowsOfProcess windows{0, {}};
    GetWindowThreadProcessId(box, &windows.process);
    EnumWindows(list_window_of_process, reinterpret_cast<LPARAM>(&windows));
    std::fputs(windows.found.c_str(), stdout);
    return 0;
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::wstring> arguments(argv + 1, argv + count);
    LocalFree(argv);
    if (arguments.size() >= 3 && arguments[0] == L"start")
        return start(arguments[1], {arguments.begin() + 2, arguments.end()});
    if (arguments.size() == 2 && arguments[0] == L"read-box")
        return read_box(arguments[1]);
    if (arguments.size() == 2 && arguments[0] == L"windows-beside-box")
        return list_windows_beside_box(arguments[1]);
    std::fputs("usage: windows_test_helper start none|output|error PROGRAM... | read-box TITLE | "
               "windows-beside-box TITLE\n",
               stderr);
    return 2;
}
