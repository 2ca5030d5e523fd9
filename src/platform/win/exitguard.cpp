#include "platform/win/exitguard.h"
#include "platform/exitguard.h"

#include <set>
#include <string>

#include <windows.h>

#include <QCoreApplication>
#include <QTimer>

// The watcher is lampomer-watch.exe beside the program. Its standard input is the read end of
// a pipe; the program reports the task bars it hides and gives back on the write end. When that
// end closes (the program ended, however: exit, TerminateProcess, a crash), the watcher shows
// and enables again what is still reported hidden, and ends. A watcher that dies while the
// program runs (its end of the pipe closes: writing fails) is started again and told anew.

namespace {

HANDLE watcherPipe = nullptr;
std::set<std::uintptr_t> reportedHidden;
// A watcher that cannot live is not started for ever.
int restartsLeft = 100;

void startWatcher();

bool write(const std::string& line) {
    DWORD written = 0;
    return watcherPipe &&
           WriteFile(watcherPipe, line.data(), static_cast<DWORD>(line.size()), &written,
                     nullptr) &&
           written == line.size();
}

void restartWatcher() {
    CloseHandle(watcherPipe);
    watcherPipe = nullptr;
    if (restartsLeft-- <= 0)
        return;
    startWatcher();
    for (const std::uintptr_t window : reportedHidden)
        write('H' + std::to_string(window) + '\n');
}

// Once the event loop runs, an empty line every second, which the watcher passes over: when
// it cannot be written, the watcher is gone.
void watchWatcher() {
    static QTimer* beat = nullptr;
    if (beat || !watcherPipe || !QCoreApplication::instance())
        return;
    beat = new QTimer(QCoreApplication::instance());
    beat->setInterval(1000);
    QObject::connect(beat, &QTimer::timeout, [] {
        if (watcherPipe && !write("\n"))
            restartWatcher();
    });
    beat->start();
}

void report(char what, std::uintptr_t window) {
    if (what == 'H')
        reportedHidden.insert(window);
    else
        reportedHidden.erase(window);
    watchWatcher();
    if (watcherPipe && !write(what + std::to_string(window) + '\n'))
        restartWatcher();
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

void startWatcher() {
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
    // It starts the watcher proper and ends: that one is no descendant of the program.
    std::wstring commandLine = L"\"" + path + L"\" detach";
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

} // namespace

void startExitGuard() {
    startWatcher();
}

void exitguard::hiding(std::uintptr_t window) {
    report('H', window);
}

void exitguard::shown(std::uintptr_t window) {
    report('S', window);
}
