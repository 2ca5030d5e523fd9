/*
 * Raises the priority at once but lowers it through a one-shot timer, whose timeout calls
 * becomeOrdinary(). m_raised stays true while that timer runs.
 */
#include "platform/win/priority.h"

#include <windows.h>

namespace {

constexpr int LowerAfterMs = 100;

} // namespace

WindowsPriority::WindowsPriority() {
    m_lowering.setSingleShot(true);
    m_lowering.setInterval(LowerAfterMs);
    QObject::connect(&m_lowering, &QTimer::timeout, [this] { becomeOrdinary(); });
}

void WindowsPriority::raise() {
    // A run starting within the 100 ms cancels the pending lowering, so the priority does not dip
    // between the two.
    m_lowering.stop();
    if (m_raised)
        return;
    m_raised = true;
    m_thread = GetCurrentThread();
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetThreadPriority(m_thread, THREAD_PRIORITY_HIGHEST);
}

void WindowsPriority::lower() {
    if (m_raised)
        m_lowering.start();
}

void WindowsPriority::becomeOrdinary() {
    m_raised = false;
    SetThreadPriority(m_thread, THREAD_PRIORITY_NORMAL);
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}
