// lampomer-watch.exe: started by the program with the read end of a pipe as its standard
// input (see platform/win/exitguard.cpp), and the word "detach": then it starts itself again
// with that input and ends, so that the watcher proper is no descendant of the program and
// ending the program's process tree (Task Manager, taskkill /T) leaves it running. Reads
// "H<window>" and "S<window>" lines until the pipe ends, then shows and enables each task bar still
// reported hidden, unless another copy of the program still runs: that one gives it back when it
// ends. Free of Qt and of the C++ run-time DLLs' state: it must outlive the program whatever
// befalls it.

#include <cstdlib>
#include <set>
#include <string>

#include <windows.h>

#include "platform/win/copies.h"
#include "platform/win/traywindow.h"

namespace {

// Starts this program again with `input` as its standard input, out of any job it may leave.
bool startAgain(HANDLE input) {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (n == 0 || n >= sizeof path / sizeof path[0])
        return false;
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    PROCESS_INFORMATION process{};
    for (const DWORD flags :
         {DWORD(CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB), DWORD(CREATE_NO_WINDOW)}) {
        if (CreateProcessW(path, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return true;
        }
    }
    return false;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Where it cannot start itself again, this one watches.
    if (arguments && std::wstring(arguments) == L"detach" && startAgain(input))
        return 0;
    std::set<std::uintptr_t> hidden;
    std::string pending;
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        pending.append(buffer, n);
        for (std::string::size_type end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1)) {
            const std::uintptr_t window = std::strtoull(pending.c_str() + 1, nullptr, 10);
            if (pending[0] == 'H')
                hidden.insert(window);
            else if (pending[0] == 'S')
                hidden.erase(window);
        }
    }
    // The program's own mark went with its end: any mark held now is another copy's.
    const copies::Lock lock;
    if (copies::othersRunning())
        return 0;
    for (const std::uintptr_t value : hidden) {
        const HWND window = reinterpret_cast<HWND>(value);
        // The handle may have been reused after the task bar went away: only a task bar is
        // given back.
        char name[32] = {};
        if (!IsWindow(window) || !GetClassNameA(window, name, sizeof name) ||
            !traywindow::isTaskBarClass(name))
            continue;
        ShowWindow(window, SW_SHOW);
        EnableWindow(window, TRUE);
    }
    return 0;
}
