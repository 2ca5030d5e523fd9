#include <windows.h>

#include "platform/devices.h"

namespace {

// The high priority class for the process and the highest thread priority in it for the
// window's thread: ahead of every ordinary program, still below the system's real-time work
// (the real-time class needs an administrator and would be lowered to this anyway).
class WinPriority : public Priority {
public:
    void raise() override {
        if (m_raised)
            return;
        m_raised = true;
        m_thread = GetCurrentThread();
        SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
        SetThreadPriority(m_thread, THREAD_PRIORITY_HIGHEST);
    }

    void lower() override {
        if (!m_raised)
            return;
        m_raised = false;
        SetThreadPriority(m_thread, THREAD_PRIORITY_NORMAL);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    }

private:
    bool m_raised = false;
    HANDLE m_thread = nullptr; // a pseudo handle: the calling thread, the window's
};

} // namespace

std::unique_ptr<Priority> createSystemPriority() {
    return std::make_unique<WinPriority>();
}
