#pragma once

#include <QTimer>

#include "platform/platform.h"

// The high priority class for the process and the highest thread priority in it for the
// window's thread: ahead of every ordinary program, still below the system's real-time work
// (the real-time class needs an administrator and would be lowered to this anyway).
// Lowered a little after the run ends, so that the panel's return is painted at the raised
// priority too.
class WindowsPriority : public Priority {
public:
    WindowsPriority();
    void raise() override;
    void lower() override;

private:
    void becomeOrdinary();

    QTimer m_lowering;
    bool m_raised = false;
    void* m_thread = nullptr; // HANDLE, a pseudo handle: the calling thread, the window's
};
