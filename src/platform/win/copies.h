#pragma once

// Copies of the program (of either build) running at once share one task bar: it stays
// hidden while any of them runs, and the last one to end gives it back. Each running copy
// owns one of a few named mutexes; Windows lets go of it when the owning thread ends,
// however it ends, so a copy that was killed no longer counts. Free of Qt: the watcher uses
// it too.

#include <windows.h>

namespace copies {

// The lock every copy takes to join, to leave and to decide whether it is the last, so that
// two copies ending at the same moment each see what the other did.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE m_mutex;
};

// This copy among the running ones; joined and left on one thread, under a Lock.
class Marker {
public:
    ~Marker();
    void join();
    void leave();
    bool joined() const { return m_mutex != nullptr; }
    int slot() const { return m_slot; }

private:
    HANDLE m_mutex = nullptr;
    int m_slot = -1;
};

// Whether a copy other than `self` (none: any copy) runs; under a Lock.
bool othersRunning(const Marker* self = nullptr);

} // namespace copies
