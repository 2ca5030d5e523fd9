// wintool COMMAND: looks at the desktop of Wine's shell from inside, as the Windows desktop
// test needs it. One line on stdout, in UTF-8; exit status 0, or 1 when the thing is not there.
//   tray             visible=V enabled=E of the task bar (class "Shell_TrayWnd", empty title)
//   workarea         X Y WIDTH HEIGHT of the desktop's work area (the screen but the task bar)
//   window           X Y WIDTH HEIGHT toolwindow=T of the program's visible window
//   close            asks the program's window to close, as the window system does (WM_CLOSE)
//   kill             ends the program's process at once (TerminateProcess)
//   killtree         ends the program and every process descended from it, as Task
//                    Manager's "End process tree" does; prints how many it ended
//   watchers         the process ids of the running lampomer-watch.exe, one a line
//   killwatchers     ends every lampomer-watch.exe at once (TerminateProcess)
//   version FILE     the FileDescription of FILE's version information, and icons=N

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>

namespace {

void print(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

bool isProgramWindow(HWND w) {
    wchar_t title[64] = {};
    GetWindowTextW(w, title, 64);
    return IsWindowVisible(w) && std::wcscmp(title, L"Лампомер 1") == 0;
}

// How many copies of the program show their window.
int programWindows() {
    int count = 0;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            if (isProgramWindow(w))
                ++*reinterpret_cast<int*>(data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The visible top-level window titled "Лампомер 1".
HWND programWindow() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            if (isProgramWindow(w)) {
                reinterpret_cast<Search*>(data)->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int version(const wchar_t* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(file, 0, size, data.data()))
        return 1;
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation)
        return 1;
    wchar_t path[64];
    std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translation->language,
                  translation->codePage);
    wchar_t* description = nullptr;
    if (!VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&description), &length))
        return 1;
    const UINT icons = ExtractIconExW(file, -1, nullptr, nullptr, 0);
    print(std::wstring(description) + L" icons=" + std::to_wstring(icons));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"tray") {
        const HWND bar = FindWindowA("Shell_TrayWnd", "");
        if (!bar)
            return 1;
        std::printf("visible=%d enabled=%d\n", IsWindowVisible(bar) ? 1 : 0,
                    IsWindowEnabled(bar) ? 1 : 0);
        return 0;
    }
    if (command == L"workarea") {
        RECT r{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0))
            return 1;
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (command == L"version" && argc == 3)
        return version(argv[2]);
    if (command == L"count") {
        std::printf("%d\n", programWindows());
        return 0;
    }
    const HWND window = programWindow();
    if (!window)
        return 1;
    if (command == L"window") {
        RECT r{};
        GetWindowRect(window, &r);
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
        std::printf("%ld %ld %ld %ld toolwindow=%d\n", r.left, r.top, r.right - r.left,
                    r.bottom - r.top, (style & WS_EX_TOOLWINDOW) ? 1 : 0);
        return 0;
    }
    if (command == L"close")
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (command == L"watchers" || command == L"killwatchers") {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            if (_wcsicmp(entry.szExeFile, L"lampomer-watch.exe") != 0)
                continue;
            if (command == L"watchers") {
                std::printf("%u\n", unsigned(entry.th32ProcessID));
                continue;
            }
            const HANDLE process =
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
            if (process && TerminateProcess(process, 1))
                WaitForSingleObject(process, 5000);
            if (process)
                CloseHandle(process);
        }
        CloseHandle(snapshot);
        return 0;
    }
    if (command == L"killtree") {
        // As Task Manager's "End process tree": the program and every process descended
        // from it, by the parent ids of a snapshot.
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        std::vector<DWORD> tree{pid};
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (bool grew = true; grew;) {
            grew = false;
            for (BOOL more = Process32FirstW(snapshot, &entry); more;
                 more = Process32NextW(snapshot, &entry)) {
                bool known = false, child = false;
                for (const DWORD p : tree) {
                    known = known || p == entry.th32ProcessID;
                    child = child || p == entry.th32ParentProcessID;
                }
                if (child && !known) {
                    tree.push_back(entry.th32ProcessID);
                    grew = true;
                }
            }
        }
        CloseHandle(snapshot);
        for (const DWORD p : tree) {
            const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p);
            if (!process)
                continue;
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        std::printf("%u\n", unsigned(tree.size()));
        return 0;
    }
    if (command == L"kill") {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process || !TerminateProcess(process, 9))
            return 1;
        WaitForSingleObject(process, 5000);
        return 0;
    }
    std::fprintf(stderr, "usage: wintool tray | workarea | count | window | close | kill | "
                         "killtree | watchers | killwatchers | version FILE\n");
    return 2;
}
