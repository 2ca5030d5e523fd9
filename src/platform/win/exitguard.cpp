#include "platform/win/exitguard.h"
#include "platform/exitguard.h"

#include <string>

#include <windows.h>

// The watcher is lampomer-watch.exe beside the program. Its standard input is the read end of
// a pipe; the program reports the task bars it hides and gives back on the write end. When that
// end closes (the program ended, however: exit, TerminateProcess, a crash), the watcher shows
// and enables again what is still reported hidden, and ends.

namespace {

HANDLE watcherPipe = nullptr;

void report(char what, std::uintptr_t window) {
    if (!watcherPipe)
        return;
    const std::string line = what + std::to_string(window) + '\n';
    DWORD written = 0;
    WriteFile(watcherPipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::wstring watcherPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"lampomer-watch.exe";
}

} // namespace

void startExitGuard() {
    const std::wstring path = watcherPath();
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return;
    // Only the read end goes to the watcher: it must see the end of the pipe when we end.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + path + L"\"";
    if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup,
                       &process) ||
        CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        watcherPipe = writeEnd;
    } else {
        CloseHandle(writeEnd);
    }
    CloseHandle(readEnd);
}

void exitguard::hiding(std::uintptr_t window) {
    report('H', window);
}

void exitguard::shown(std::uintptr_t window) {
    report('S', window);
}
