// bench_player MONITOR_SOURCE TONE_DIR: what the tones cost the event loop and how soon they
// are heard. Plays the three tones in rotation through the real player and the bell through
// the real beeper, while parec records MONITOR_SOURCE (the monitor of the default sink).
// Prints, median and max:
// - the event-loop time of setSource (file already decoded), setSource of a file seen the
//   first time, stop while a tone plays, stop while silent, and the bell;
// - the time from setSource to the first sample of the tone in the recording, from stop to its
//   last sample, and from the bell call to its first sample. These include the small delay of
//   the recording itself, so they are upper bounds.
// Run it with a sound server whose sink is recordable: bench/run-bench-player does that.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "platform/linux/beeper.h"
#include "sound/player.h"
#include "stats.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int Rate = 44100;

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The recording: every sample, and for each chunk the time it arrived.
struct Recording {
    std::vector<qint16> samples;
    Steady::time_point base; // the arrival time of sample 0, least delayed estimate
    bool haveBase = false;

    void take(const char* data, size_t bytes, Steady::time_point arrived) {
        const auto* s = reinterpret_cast<const qint16*>(data);
        samples.insert(samples.end(), s, s + bytes / 2);
        const auto start =
            arrived - std::chrono::nanoseconds(static_cast<long long>(samples.size() * 1e9 / Rate));
        if (!haveBase || start < base)
            base = start;
        haveBase = true;
    }
    Steady::time_point timeOf(size_t i) const {
        return base + std::chrono::nanoseconds(static_cast<long long>(i * 1e9 / Rate));
    }
    size_t indexAt(Steady::time_point t) const {
        const double i = std::chrono::duration<double>(t - base).count() * Rate;
        return i < 0 ? 0 : std::min(samples.size(), static_cast<size_t>(i));
    }
    bool loud(size_t i) const { return std::abs(samples[i]) > 300; } // about -40 dBFS
    // First loud sample from t on, within a window; -1 ms if none.
    double onsetAfter(Steady::time_point t, double windowMs) const {
        const size_t end = indexAt(t + std::chrono::milliseconds(int(windowMs)));
        for (size_t i = indexAt(t); i < end; ++i) {
            if (loud(i))
                return ms(timeOf(i) - t);
        }
        return -1;
    }
    // The last loud sample from t on before 20 ms of silence; 0 if silent from t.
    double endAfter(Steady::time_point t) const {
        const size_t from = indexAt(t);
        size_t last = from;
        for (size_t i = from; i < samples.size() && i < last + Rate / 50; ++i) {
            if (loud(i))
                last = i;
        }
        return ms(timeOf(last) - t);
    }
};

struct Figures {
    const char* name;
    std::vector<double> values;
    void print() {
        if (values.empty()) {
            std::printf("%-34s no samples\n", name);
            return;
        }
        std::printf("%-34s median %7.3f ms  max %7.3f ms  (n=%zu)\n", name, median(values),
                    quantile(values, 1.0), values.size());
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_player MONITOR_SOURCE TONE_DIR\n");
        return 2;
    }
    const QString monitor = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);

    Recording rec;
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), monitor, QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                 QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=2")});
    if (!parec.waitForStarted(3000)) {
        std::fprintf(stderr, "bench_player: parec did not start\n");
        return 1;
    }
    // The time of sample 0 comes from the chunk that arrived soonest after its last sample,
    // so the event loop being busy now and then does not move it.
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, &parec, [&] {
        const QByteArray data = parec.readAllStandardOutput();
        rec.take(data.constData(), static_cast<size_t>(data.size() & ~1), Steady::now());
    });

    Mpg123Player player;
    CanberraBeeper beeper;
    Figures setFirst{"setSource, first time for a file", {}};
    Figures setCached{"setSource, decoded before", {}};
    Figures stopPlaying{"stop while a tone plays", {}};
    Figures stopSilent{"stop while silent", {}};
    Figures bell{"bell call", {}};
    Figures onset{"setSource -> tone heard", {}};
    Figures silence{"stop -> tone silent", {}};
    Figures bellOnset{"bell call -> bell heard", {}};
    std::vector<std::pair<Steady::time_point, int>> events; // 0 setSource, 1 stop, 2 bell

    const char* tones[] = {"3000.mp3", "1000.mp3", "4000.mp3"};
    int step = 0;
    const int rotations = 60;
    QElapsedTimer t;
    auto timed = [&](Figures& f, auto call) {
        t.start();
        call();
        f.values.push_back(t.nsecsElapsed() / 1e6);
    };
    // Each cycle: a tone starts, plays 400 ms, stops; 300 ms of silence; the next one.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(350);
    bool playing = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (step >= rotations + 5) {
            tick.stop();
            QTimer::singleShot(1500, &app, &QCoreApplication::quit);
            return;
        }
        if (step >= rotations) { // then five bells, 700 ms apart
            if (playing) {
                events.push_back({Steady::now(), 2});
                timed(bell, [&] { beeper.beep(); });
                ++step;
            }
            playing = !playing;
            return;
        }
        if (!playing) {
            timed(stopSilent, [&] { player.stop(); });
            const QString path = dir + QLatin1Char('/') + QLatin1String(tones[step % 3]);
            events.push_back({Steady::now(), 0});
            timed(step < 3 ? setFirst : setCached, [&] { player.setSource(path); });
            ++step;
        } else {
            events.push_back({Steady::now(), 1});
            timed(stopPlaying, [&] { player.stop(); });
        }
        playing = !playing;
    });
    QTimer::singleShot(1000, &tick, [&] { tick.start(); });
    app.exec();
    parec.kill();
    parec.waitForFinished(2000);

    if (!rec.haveBase) {
        std::fprintf(stderr, "bench_player: nothing recorded from %s\n", argv[1]);
        return 1;
    }
    for (const auto& [when, kind] : events) {
        if (kind == 0)
            onset.values.push_back(rec.onsetAfter(when, 300));
        else if (kind == 1)
            silence.values.push_back(rec.endAfter(when));
        else
            bellOnset.values.push_back(rec.onsetAfter(when, 1000));
    }
    for (Figures* f :
         {&setFirst, &setCached, &stopPlaying, &stopSilent, &bell, &onset, &silence, &bellOnset})
        f->print();
    if (std::count(onset.values.begin(), onset.values.end(), -1.0))
        std::printf("some tones were not heard\n");
    return 0;
}
