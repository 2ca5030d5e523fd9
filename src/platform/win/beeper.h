#pragma once

#include "platform/platform.h"

// The platform's default alert sound through Qt: MessageBeep on Windows.
class QtBeeper : public Beeper {
public:
    void beep() override;
};
