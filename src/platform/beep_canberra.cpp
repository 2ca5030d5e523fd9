#include <canberra.h>

#include "platform/system.h"

SystemBeeper::SystemBeeper() {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return;
    m_context = context;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Лампомер 1", nullptr);
    // Connecting now keeps the connection's cost out of the end of a run. Without a sound
    // server this fails at once and the bell is silent, as on a mute desktop.
    ca_context_open(context);
}

SystemBeeper::~SystemBeeper() {
    if (m_context)
        ca_context_destroy(static_cast<ca_context*>(m_context));
}

void SystemBeeper::beep() {
    if (m_context)
        ca_context_play(static_cast<ca_context*>(m_context), 0, CA_PROP_EVENT_ID, "bell",
                        CA_PROP_EVENT_DESCRIPTION, "Лампомер 1", nullptr);
}
