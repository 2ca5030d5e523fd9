/*
 * Implements the random source and the host queries, and bundles them with the owned devices for
 * the window.
 */
#include "platform/system.h"

#include <cmath>
#include <cstdlib>

#include <QDir>

#include "platform/files.h"

SystemRandom::SystemRandom() : m_engine(std::random_device{}()) {}

double SystemRandom::next() {
    // 53 bits fill the whole mantissa of a double.
    const double r = std::generate_canonical<double, 53>(m_engine);
    // generate_canonical may round up to 1.0, which would make floor(r * 8) index lamp 8.
    return r < 1.0 ? r : std::nextafter(1.0, 0.0);
}

QString SystemHost::programFolder() {
    return runningProgramFolder();
}

QChar SystemHost::separator() {
    return QDir::separator();
}

// _Exit skips destructors and atexit handlers, so anything that must be saved or restored has to
// be done before this call.
void SystemHost::endProcess() {
    std::_Exit(0);
}

SystemPlatform::~SystemPlatform() = default;

Platform SystemPlatform::platform() {
    return {m_clock, m_random, *m_beeper, *m_player, *m_taskBar, m_host, *m_keyboard, *m_priority};
}
