#include "platform/x11/exitguard.h"
#include "platform/exitguard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/x11/connection.h"
#include "platform/x11/copies.h"
#include "platform/x11/docks.h"

// The watcher is a copy of the program: forked before any thread exists, or, when one dies
// while the program runs, started again from the program's file under the name
// "lampomer-watch" (a process with threads may not fork and go on). It holds one end of a
// socket; the program reports the windows it hides and shows on the other. When the
// program's end closes (it ended, however: exit, kill, crash, lost X connection), the
// watcher maps again what is still reported hidden, on the X connection it opened when it
// started, and ends. While another copy of the program runs, that copy gives them back
// instead.

namespace {

constexpr const char* WatcherName = "lampomer-watch";

int watcherSocket = -1;
pid_t watcherPid = -1;
QSocketNotifier* watcherGone = nullptr;
// A watcher that cannot live is not started for ever.
int restartsLeft = 100;
// What the watcher has been told, for one started anew.
std::string reportedDisplay, reportedMarker;
std::map<std::uint32_t, std::string> reportedHidden;

void send(char what, const std::string& text) {
    if (watcherSocket < 0)
        return;
    const std::string line = what + text + '\n';
    // Short lines on a stream socket arrive whole; a watcher gone must not end the program.
    (void)!::send(watcherSocket, line.data(), line.size(), MSG_NOSIGNAL);
}

void watchWatcher();

void report(char what, const std::string& text) {
    const auto window = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    switch (what) {
    case 'D':
        reportedDisplay = text;
        break;
    case 'R':
        reportedMarker = text;
        break;
    case 'H':
        reportedHidden[window] = text;
        break;
    case 'S':
        reportedHidden.erase(window);
        break;
    }
    watchWatcher();
    send(what, text);
}

// Standard streams closed at the start would hand their numbers to the next files opened: the
// watcher's socket, the X connection. They are made to read and write nothing first.
void fillStandardStreams() {
    for (;;) {
        const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        if (fd > 2) {
            close(fd);
            return;
        }
        // Kept across exec, as a standard stream is.
        fcntl(fd, F_SETFD, 0);
    }
}

// `marker`: the program's mark among its running copies, or 0 when it has none.
void giveBackOnOwnConnection(const x11::Connection& own,
                             const std::map<std::uint32_t, docks::Kept>& hidden,
                             std::uint32_t marker) {
    if (!own.ok())
        return;
    xcb_connection_t* c = own.get();
    std::vector<xcb_window_t> mapped;
    {
        const copies::Serialized serialized(c);
        // The server may not have seen the program's end yet: its mark is not another copy.
        if (marker != 0 && copies::othersRunning(c, marker))
            return;
        std::vector<xcb_window_t> others;
        if (marker != 0) {
            copies::leave(c, marker);
            others = copies::takeHidden(c);
        }
        for (const auto& [window, kept] : hidden) {
            if (docks::giveBack(c, window, &kept))
                mapped.push_back(window);
        }
        // Hidden by copies that ended before: what they kept is on the windows.
        for (const xcb_window_t window : others) {
            if (!hidden.count(window) && docks::giveBack(c, window, nullptr))
                mapped.push_back(window);
        }
    }
    docks::seeMapped(c, mapped);
}

[[noreturn]] void runWatcher(int socket) {
    // Out of the program's session and process group: a signal to the group or a closed
    // terminal ends the program, and the watcher must still be there to see it.
    setsid();
    prctl(PR_SET_NAME, WatcherName);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(sig, SIG_IGN);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fd != socket)
            dup2(null, fd);
    }
    (void)!chdir("/");

    // The X connection now, while the program's display and its authority file are there: at
    // the end either may be gone.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    auto own = std::make_unique<x11::Connection>(display);
    std::string pending;
    std::map<std::uint32_t, docks::Kept> hidden;
    std::uint32_t marker = 0;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(socket, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1)) {
            const std::string text = pending.substr(1, end - 1);
            switch (pending[0]) {
            case 'D':
                // The program's display, if not the one of the environment.
                if (text != display) {
                    display = text;
                    own = std::make_unique<x11::Connection>(display);
                }
                break;
            case 'H': {
                // The window, then what it will lose.
                char* rest = nullptr;
                const auto window =
                    static_cast<std::uint32_t>(std::strtoul(text.c_str(), &rest, 10));
                hidden[window] = docks::decode(rest);
                break;
            }
            case 'S':
                hidden.erase(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10)));
                break;
            case 'R':
                marker = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
                break;
            }
        }
    }
    if (!hidden.empty() || marker != 0)
        giveBackOnOwnConnection(*own, hidden, marker);
    _exit(0);
}

// The watcher again, when the one the program started has died while it runs; everything it
// was told is told anew.
void restartWatcher() {
    delete watcherGone;
    watcherGone = nullptr;
    if (watcherSocket >= 0)
        close(watcherSocket);
    watcherSocket = -1;
    if (watcherPid > 0)
        waitpid(watcherPid, nullptr, WNOHANG);
    watcherPid = -1;
    int ends[2];
    if (restartsLeft-- <= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char name[] = "lampomer-watch";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    const bool started =
        posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (!started) {
        close(ends[0]);
        return;
    }
    watcherSocket = ends[0];
    watcherPid = pid;
    if (!reportedDisplay.empty())
        send('D', reportedDisplay);
    if (!reportedMarker.empty())
        send('R', reportedMarker);
    for (const auto& [window, text] : reportedHidden)
        send('H', text);
}

// Once the event loop runs: the watcher's end of the socket closing means it died. It never
// writes, so anything to read is that end.
void watchWatcher() {
    if (watcherGone || watcherSocket < 0 || !QCoreApplication::instance())
        return;
    watcherGone =
        new QSocketNotifier(watcherSocket, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(watcherGone, &QSocketNotifier::activated, watcherGone, [] {
        char byte;
        const ssize_t n = recv(watcherSocket, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Later, out of the notifier's own signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                restartWatcher();
                watchWatcher();
            },
            Qt::QueuedConnection);
        watcherGone->setEnabled(false);
    });
}

// A watcher started again is the program's file run as "lampomer-watch".
bool startedAsWatcher() {
    std::ifstream commandLine("/proc/self/cmdline");
    std::string first;
    std::getline(commandLine, first, '\0');
    return first == WatcherName;
}

// Ending signals come through a pipe into the event loop, where the X connection may be used.
int signalPipe[2] = {-1, -1};
std::function<void()> signalGiveBack;

extern "C" void onSignal(int sig) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(sig);
    (void)!write(signalPipe[1], &number, 1);
    errno = saved;
}

void endBySignal() {
    unsigned char number = 0;
    if (read(signalPipe[0], &number, 1) != 1)
        return;
    if (signalGiveBack)
        signalGiveBack();
    // End as the signal would have ended the program, so its parent sees why.
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);
}

} // namespace

void startExitGuard() {
    if (startedAsWatcher())
        runWatcher(0);
    fillStandardStreams();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        runWatcher(ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    watcherSocket = ends[0];
    watcherPid = pid;
}

void exitguard::watchDisplay(const std::string& name) {
    report('D', name);
}

void exitguard::hiding(std::uint32_t window, const std::string& kept) {
    report('H', std::to_string(window) + ' ' + kept);
}

void exitguard::shown(std::uint32_t window) {
    report('S', std::to_string(window));
}

void exitguard::running(std::uint32_t marker) {
    report('R', std::to_string(marker));
}

void exitguard::onEndingSignal(std::function<void()> giveBack) {
    signalGiveBack = std::move(giveBack);
    if (signalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { endBySignal(); });
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}
