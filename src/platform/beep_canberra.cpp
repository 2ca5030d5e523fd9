#include "platform/beep_canberra.h"

#include <canberra.h>

CanberraBeeper::CanberraBeeper() {
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        return;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Лампомер 1", nullptr);
    // Connecting now keeps the connection's cost out of the end of a run. Without a sound
    // server this fails at once and the bell is silent, as on a mute desktop.
    ca_context_open(m_context);
}

CanberraBeeper::~CanberraBeeper() {
    if (m_context)
        ca_context_destroy(m_context);
}

void CanberraBeeper::beep() {
    if (m_context)
        ca_context_play(m_context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                        "Лампомер 1", nullptr);
}
