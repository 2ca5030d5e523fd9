#pragma once

#include <memory>

#include "platform/platform.h"

// The desktop's "bell" through libcanberra, played on a thread of its own: beep() returns at
// once.
class CanberraBeeper : public Beeper {
public:
    CanberraBeeper();
    ~CanberraBeeper() override;
    void beep() override;

private:
    class Bell;
    std::unique_ptr<Bell> m_bell;
};
