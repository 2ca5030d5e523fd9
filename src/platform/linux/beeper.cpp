#include "platform/linux/beeper.h"

#include <canberra.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// The freedesktop theme's bell, looked up where the data folders are, the user's first. By
// its file rather than by its name: canberra's name lookup keeps a cache file under the home.
std::string bellFile() {
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataHome && *dataHome ? dataHome
                       : home                ? std::string(home) + "/.local/share"
                                             : "";
    dirs += ':';
    dirs += dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::istringstream each(dirs);
    for (std::string dir; std::getline(each, dir, ':');) {
        if (dir.empty() || dir[0] != '/')
            continue;
        for (const char* name : {"bell.oga", "bell.ogg", "bell.wav"}) {
            const std::string file = dir + "/sounds/freedesktop/stereo/" + name;
            if (access(file.c_str(), R_OK) == 0)
                return file;
        }
    }
    return {};
}

} // namespace

// The bell on a thread of its own: a play call blocks for 2-5 ms, which the end of a run must
// not wait for, and connecting to the sound server may take longer still.
class CanberraBeeper::Bell {
public:
    Bell() : m_thread([this] { run(); }) {}
    ~Bell() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void request() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_pending;
        }
        m_wake.notify_one();
    }

private:
    void run() {
        // Connecting now keeps the connection's cost out of the first bell. Without a sound
        // server this fails at once, and the next bell tries again.
        open();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_pending > 0; });
            if (m_quit)
                break;
            m_pending = 0; // bells asked for at once sound as one
            lock.unlock();
            play();
            lock.lock();
        }
        close();
    }

    void open() {
        if (m_file.empty())
            m_file = bellFile();
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return;
        }
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Лампомер 1", nullptr);
        ca_context_open(m_context);
    }

    void close() {
        if (m_context)
            ca_context_destroy(m_context);
        m_context = nullptr;
    }

    int playOnce() {
        if (!m_context)
            return CA_ERROR_STATE;
        if (m_file.empty())
            return CA_ERROR_NOTFOUND;
        return ca_context_play(m_context, 0, CA_PROP_MEDIA_FILENAME, m_file.c_str(),
                               CA_PROP_MEDIA_ROLE, "event", CA_PROP_EVENT_DESCRIPTION, "Лампомер 1",
                               nullptr);
    }

    void play() {
        const int played = playOnce();
        if (played == CA_SUCCESS || played == CA_ERROR_NOTFOUND)
            return;
        // The sound server went away, restarted, or was not there at first: a new
        // connection, and the bell once more.
        close();
        open();
        playOnce();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_pending = 0;
    bool m_quit = false;
    ca_context* m_context = nullptr; // on the bell's thread only
    std::string m_file;              // the bell's sound file; on the bell's thread only
    std::thread m_thread;            // last: it starts with everything above made
};

CanberraBeeper::CanberraBeeper() : m_bell(std::make_unique<Bell>()) {}

CanberraBeeper::~CanberraBeeper() = default;

void CanberraBeeper::beep() {
    m_bell->request();
}
