// wintool COMMAND: looks at the desktop of Wine's shell from inside, as the Windows desktop
// test needs it. One line on stdout, in UTF-8; exit status 0, or 1 when the thing is not there.
//   tray             visible=V enabled=E of the task bar (class "Shell_TrayWnd", empty title)
//   bars             the same for the task bar and every further one ("Shell_SecondaryTrayWnd"),
//                    on one line, the task bar first
//   secondary        puts up a stand-in for the task bar of a further monitor and keeps it
//                    until killed
//   workarea         X Y WIDTH HEIGHT of the desktop's work area (the screen but the task bar)
//   window           X Y WIDTH HEIGHT toolwindow=T of the program's visible window
//   close            asks the program's window to close, as the window system does (WM_CLOSE)
//   kill             ends the program's process at once (TerminateProcess)
//   killtree         ends the program and every process descended from it, as Task
//                    Manager's "End process tree" does; prints how many it ended
//   watchers         the process ids of the running lampomer-watch.exe, one a line
//   killwatchers     ends every lampomer-watch.exe at once (TerminateProcess)
//   version FILE     the FileDescription of FILE's version information, and icons=N
//   dialog [close]   the title and the button texts of the visible dialog (an installer's),
//                    separated by "|"; or asks it to close
//   uninstall        starts the UninstallString of the installed-programs entry "Лампомер 1"
//   open LINK        starts what the shortcut LINK (a Start-menu entry) names, as the shell
//                    does: its target with its arguments, in its working folder
//   entry            DisplayName|DisplayVersion|Publisher|EstimatedSize|DisplayIcon of the
//                    installed-programs entry named "Лампомер 1" (none: exit status 1)

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>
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

std::wstring text(HWND w) {
    wchar_t buffer[256] = {};
    GetWindowTextW(w, buffer, 256);
    return buffer;
}

int dialog(bool close) {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(w, name, 16);
            if (IsWindowVisible(w) && std::wcscmp(name, L"#32770") == 0) {
                reinterpret_cast<Search*>(data)->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return 1;
    if (close)
        return PostMessageW(search.found, WM_CLOSE, 0, 0) ? 0 : 1;
    std::wstring line = text(search.found);
    EnumChildWindows(
        search.found,
        [](HWND w, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(w, name, 16);
            if (IsWindowVisible(w) && std::wcscmp(name, L"Button") == 0 && !text(w).empty())
                *reinterpret_cast<std::wstring*>(data) += L"|" + text(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&line));
    print(line);
    return 0;
}

std::wstring value(HKEY key, const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return L"";
    if (type == REG_DWORD)
        return std::to_wstring(*reinterpret_cast<DWORD*>(buffer));
    return buffer;
}

// The installed-programs entry "Лампомер 1": printed, or its UninstallString started.
int entry(bool uninstall) {
    HKEY all = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_READ | KEY_WOW64_64KEY, &all) != ERROR_SUCCESS)
        return 1;
    int status = 1;
    wchar_t name[256];
    for (DWORD i = 0, n = 256;
         RegEnumKeyExW(all, i, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, n = 256) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(all, name, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            continue;
        if (value(key, L"DisplayName") == L"Лампомер 1" && uninstall) {
            std::wstring line = value(key, L"UninstallString");
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process)) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
                status = 0;
            }
        } else if (value(key, L"DisplayName") == L"Лампомер 1") {
            print(value(key, L"DisplayName") + L"|" + value(key, L"DisplayVersion") + L"|" +
                  value(key, L"Publisher") + L"|" + value(key, L"EstimatedSize") + L"|" +
                  value(key, L"DisplayIcon"));
            status = 0;
        }
        RegCloseKey(key);
    }
    RegCloseKey(all);
    return status;
}

int open(const wchar_t* link) {
    CoInitialize(nullptr);
    IShellLinkW* shortcut = nullptr;
    IPersistFile* file = nullptr;
    wchar_t target[MAX_PATH] = {}, arguments[512] = {}, folder[MAX_PATH] = {};
    const bool read =
        SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shortcut))) &&
        SUCCEEDED(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(link, STGM_READ)) &&
        SUCCEEDED(shortcut->GetPath(target, MAX_PATH, nullptr, 0)) &&
        SUCCEEDED(shortcut->GetArguments(arguments, 512)) &&
        SUCCEEDED(shortcut->GetWorkingDirectory(folder, MAX_PATH));
    if (file)
        file->Release();
    if (shortcut)
        shortcut->Release();
    if (!read || !*target) {
        std::fprintf(stderr, "wintool: cannot read the shortcut\n");
        return 1;
    }
    std::wstring line = L"\"" + std::wstring(target) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(target, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        *folder ? folder : nullptr, &startup, &process)) {
        print(L"wintool: cannot start " + line + L" in " + folder + L" (" +
              std::to_wstring(GetLastError()) + L")");
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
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
    if (command == L"bars") {
        // v/h: visible or hidden, e/d: enabled or disabled; the task bar first.
        const auto state = [](HWND bar) {
            return std::string(IsWindowVisible(bar) ? "v" : "h") +
                   (IsWindowEnabled(bar) ? "e" : "d");
        };
        std::string line;
        if (const HWND bar = FindWindowA("Shell_TrayWnd", ""))
            line = state(bar);
        for (HWND bar = nullptr;
             (bar = FindWindowExA(nullptr, bar, "Shell_SecondaryTrayWnd", nullptr));)
            line += (line.empty() ? "" : " ") + state(bar);
        std::printf("%s\n", line.c_str());
        return 0;
    }
    if (command == L"secondary") {
        WNDCLASSA bar{};
        bar.lpfnWndProc = DefWindowProcA;
        bar.hInstance = GetModuleHandleA(nullptr);
        bar.lpszClassName = "Shell_SecondaryTrayWnd";
        if (!RegisterClassA(&bar) ||
            !CreateWindowExA(WS_EX_TOOLWINDOW, "Shell_SecondaryTrayWnd", "", WS_POPUP | WS_VISIBLE,
                             0, 1040, 1920, 40, nullptr, nullptr, bar.hInstance, nullptr))
            return 1;
        for (MSG m; GetMessageA(&m, nullptr, 0, 0) > 0;)
            DispatchMessageA(&m);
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
    if (command == L"dialog")
        return dialog(argc == 3 && std::wstring(argv[2]) == L"close");
    if (command == L"entry" || command == L"uninstall")
        return entry(command == L"uninstall");
    if (command == L"open" && argc == 3)
        return open(argv[2]);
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
    std::fprintf(stderr, "usage: wintool tray | bars | secondary | dialog [close] | entry | "
                         "uninstall | open FILE | workarea | count | window | close | kill | "
                         "killtree | watchers | killwatchers | version FILE\n");
    return 2;
}
