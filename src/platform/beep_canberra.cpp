#include <canberra.h>

#include "platform/system.h"

SystemBeeper::SystemBeeper() {
    ca_context* context = nullptr;
    if (ca_context_create(&context) == CA_SUCCESS)
        m_context = context;
}

SystemBeeper::~SystemBeeper() {
    if (m_context)
        ca_context_destroy(static_cast<ca_context*>(m_context));
}

void SystemBeeper::beep() {
    // Without a sound server this fails at once; the alert is then silent, as on a mute desktop.
    if (m_context)
        ca_context_play(static_cast<ca_context*>(m_context), 0, CA_PROP_EVENT_ID, "bell",
                        CA_PROP_EVENT_DESCRIPTION, "Лампомер 1", nullptr);
}
