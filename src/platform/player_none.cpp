/*
 * A media player that ignores whatever source it is given, so nothing sounds.
 */
#include "platform/devices.h"

namespace {

class SilentPlayer : public MediaPlayer {
public:
    void setSource(const QString&) override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<MediaPlayer> createSystemPlayer() {
    return std::make_unique<SilentPlayer>();
}
