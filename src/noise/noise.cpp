#include "noise/tones.h"
#include "window/form.h"

namespace {

struct Rotation {
    const char* tone;
    qint16 next;
};

// By noiseStep: the tone the rotation tick plays and the step after it.
constexpr Rotation rotation[] = {{"1000.mp3", 1}, {"4000.mp3", 2}, {"3000.mp3", 0}};

QString tonePath(ProgramHost& host, const char* name) {
    // Kept on purpose: folder and name are joined as they are, so a folder ending in a
    // separator gives two.
    return host.programFolder() + host.separator() + QLatin1String(name);
}

} // namespace

QStringList toneFiles(ProgramHost& host) {
    QStringList out;
    for (const Rotation& r : rotation)
        out << tonePath(host, r.tone);
    return out;
}

void Form1::StartNoise() {
    // Kept on purpose: noiseStep goes on from where the last run left it, so a run that starts at
    // step 2 hears the start tone, 3000 Hz, a second time at the first rotation tick.
    m_platform.player.stop();
    m_platform.player.setSource(tonePath(m_platform.host, "3000.mp3"));
    Timer9.setEnabled(true);
}

void Form1::StopNoise() {
    Timer9.setEnabled(false);
    m_platform.player.stop();
}

void Form1::Timer9_Timer() {
    const Rotation& r = rotation[noiseStep];
    m_platform.player.stop();
    m_platform.player.setSource(tonePath(m_platform.host, r.tone));
    noiseStep = r.next;
}
