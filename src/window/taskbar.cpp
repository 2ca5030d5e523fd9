/*
 * Shows and enables the task bar, or hides and disables it, through a handle found on each call.
 */
#include "window/form.h"

void Form1::ApplicationBar(bool Visible) {
    const TaskBar::Handle handle = m_platform.taskBar.find();
    m_platform.taskBar.show(handle, Visible ? TaskBar::Show : TaskBar::Hide);
    m_platform.taskBar.enable(handle, Visible);
}
