#include "platform/x11/exitguard.h"
#include "platform/exitguard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/x11/connection.h"
#include "platform/x11/copies.h"
#include "platform/x11/docks.h"

// The watcher is a forked copy of the program, made before any thread exists. It holds one
// end of a socket; the program reports the windows it hides and shows on the other. When the
// program's end closes (it ended, however: exit, kill, crash, lost X connection), the
// watcher maps again what is still reported hidden, on an X connection of its own, and ends.
// While another copy of the program runs, that copy gives them back instead.

namespace {

int watcherSocket = -1;

void report(char what, const std::string& text) {
    if (watcherSocket < 0)
        return;
    const std::string line = what + text + '\n';
    // Short lines on a stream socket arrive whole; a watcher gone must not end the program.
    (void)!send(watcherSocket, line.data(), line.size(), MSG_NOSIGNAL);
}

// `marker`: the program's mark among its running copies, or 0 when it has none.
void giveBackOnOwnConnection(const std::string& display,
                             const std::map<std::uint32_t, docks::Kept>& hidden,
                             std::uint32_t marker) {
    const x11::Connection own(display);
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
    prctl(PR_SET_NAME, "lampomer-watch");
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        std::signal(sig, SIG_IGN);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    (void)!chdir("/");

    std::string display, pending;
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
                display = text;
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
    if ((!hidden.empty() || marker != 0) && !display.empty())
        giveBackOnOwnConnection(display, hidden, marker);
    _exit(0);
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
