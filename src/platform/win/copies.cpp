#include "platform/win/copies.h"

#include <string>

namespace {

// More copies than anyone starts at once.
constexpr int Slots = 32;
// Waited for at most this long: a copy hanging while it holds the lock must not hang the rest.
constexpr DWORD LockWait = 5000;

std::wstring slotName(int slot) {
    return L"Local\\Lampomer1.running." + std::to_wstring(slot);
}

bool owned(DWORD wait) {
    // An abandoned mutex is owned too: its copy ended without letting go.
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

} // namespace

copies::Lock::Lock() : m_mutex(CreateMutexW(nullptr, FALSE, L"Local\\Lampomer1.taskbar")) {
    if (m_mutex && !owned(WaitForSingleObject(m_mutex, LockWait))) {
        CloseHandle(m_mutex);
        m_mutex = nullptr;
    }
}

copies::Lock::~Lock() {
    if (m_mutex) {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }
}

copies::Marker::~Marker() {
    leave();
}

void copies::Marker::join() {
    for (int slot = 0; slot < Slots && !m_mutex; ++slot) {
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, slotName(slot).c_str());
        if (!mutex)
            continue;
        if (owned(WaitForSingleObject(mutex, 0))) {
            m_mutex = mutex;
            m_slot = slot;
        } else {
            CloseHandle(mutex);
        }
    }
}

void copies::Marker::leave() {
    if (!m_mutex)
        return;
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
    m_mutex = nullptr;
    m_slot = -1;
}

bool copies::othersRunning(const Marker* self) {
    for (int slot = 0; slot < Slots; ++slot) {
        if (self && slot == self->slot())
            continue;
        const HANDLE mutex =
            OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, slotName(slot).c_str());
        if (!mutex)
            continue;
        // Free or abandoned: no copy holds it. Let go again at once.
        const bool free = owned(WaitForSingleObject(mutex, 0));
        if (free)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
        if (!free)
            return true;
    }
    return false;
}
