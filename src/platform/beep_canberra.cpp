#include <canberra.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/system.h"

// The bell on a thread of its own: a play call blocks for 2-5 ms, which the end of a run must
// not wait for, and connecting to the sound server may take longer still.
struct SystemBeeper::Bell {
    Bell() : thread([this] { run(); }) {}
    ~Bell() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }

    void request() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++pending;
        }
        wake.notify_one();
    }

private:
    void run() {
        // Connecting now keeps the connection's cost out of the first bell. Without a sound
        // server this fails at once, and the next bell tries again.
        open();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || pending > 0; });
            if (quit)
                break;
            pending = 0; // bells asked for at once sound as one
            lock.unlock();
            play();
            lock.lock();
        }
        close();
    }

    void open() {
        if (ca_context_create(&context) != CA_SUCCESS) {
            context = nullptr;
            return;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Лампомер 1", nullptr);
        ca_context_open(context);
    }

    void close() {
        if (context)
            ca_context_destroy(context);
        context = nullptr;
    }

    int playOnce() {
        if (!context)
            return CA_ERROR_STATE;
        return ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                               "Лампомер 1", nullptr);
    }

    void play() {
        if (playOnce() == CA_SUCCESS)
            return;
        // The sound server went away, restarted, or was not there at first: a new
        // connection, and the bell once more.
        close();
        open();
        playOnce();
    }

    std::mutex mutex;
    std::condition_variable wake;
    int pending = 0;
    bool quit = false;
    ca_context* context = nullptr; // on the thread only
    std::thread thread;
};

SystemBeeper::SystemBeeper() : m_bell(std::make_unique<Bell>()) {}

SystemBeeper::~SystemBeeper() = default;

void SystemBeeper::beep() {
    m_bell->request();
}
