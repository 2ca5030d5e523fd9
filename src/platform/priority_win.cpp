/*
 * Moves the process and the calling thread to a higher priority and back to normal, with a flag
 * that turns repeated calls into no-ops.
 */
#include "platform/priority_win.h"

#include <windows.h>

void WindowsPriority::raise() {
    if (m_raised)
        return;
    m_raised = true;
    // This is a pseudo handle meaning whichever thread uses it, so lower() must run on the thread
    // that called raise().
    m_thread = GetCurrentThread();
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadPriority(m_thread, THREAD_PRIORITY_HIGHEST);
}

void WindowsPriority::lower() {
    if (!m_raised)
        return;
    m_raised = false;
    SetThreadPriority(m_thread, THREAD_PRIORITY_NORMAL);
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}
