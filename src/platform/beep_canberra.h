/*
 * Holds one sound context from construction to destruction, null when creating it failed.
 */
#pragma once

#include "platform/platform.h"

struct ca_context;

// The desktop's "bell" through libcanberra.
class CanberraBeeper : public Beeper {
public:
    CanberraBeeper();
    ~CanberraBeeper() override;
    void beep() override;

private:
    ca_context* m_context = nullptr;
};
