#include <cmath>

#include "window/form.h"

namespace {

// floor(r * 51) + base, not floor(r * 51 + base): the sum rounds up to base + 51 for r
// just below 1.
int drawPeriod(RandomSource& random, int base) {
    return int(std::floor(random.next() * 51)) + base;
}

} // namespace

void Form1::Timer1_Timer() {
    counterA = counterA == 7 ? 0 : qint16(counterA + 1);
}
void Form1::Timer2_Timer() {
    counterB = counterB == 0 ? 7 : qint16(counterB - 1);
}
void Form1::Timer3_Timer() {
    counterC = counterC == 7 ? 0 : qint16(counterC + 1);
}

void Form1::Timer4_Timer() {
    Timer1.setInterval(drawPeriod(m_platform.random, 50));
}
void Form1::Timer5_Timer() {
    Timer2.setInterval(drawPeriod(m_platform.random, 100));
}
void Form1::Timer6_Timer() {
    Timer3.setInterval(drawPeriod(m_platform.random, 150));
}

void Form1::NextLamp() {
    previousLamp = currentLamp;
    for (;;) {
        // s / 3 to the nearest whole number; s is whole, so never a half.
        const int s = counterA + counterB + counterC;
        currentLamp = qint16((s + 1) / 3);
        if (currentLamp == previousLamp)
            currentLamp = qint16(std::floor(m_platform.random.next() * 8));
        if (currentLamp != previousLamp)
            return;
    }
}
