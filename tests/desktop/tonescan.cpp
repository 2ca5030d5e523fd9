// tonescan FILE.wav [THRESHOLD_DBFS]: lists the stretches of sound in a 16-bit PCM WAV file, one
// line each: START_S END_S FREQ_HZ LEVEL_DBFS. The file is cut into 10 ms frames; a frame above
// the threshold (default -50 dBFS RMS) is sound, and its frequency comes from its zero
// crossings. Neighbouring sound frames within 2 % of a stretch's frequency extend it, so a
// steady tone is one line and a sound whose pitch moves is several short ones; a frame 10 dB
// quieter than its neighbour is that sound's fade. Starts and ends are exact to the sample.
// Reads WAV files whose data size is unknown (a recording cut off) up to their end.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Frame {
    bool sound;
    double hz, db;
};

struct Stretch {
    size_t first, last; // frames
    double hz, sumSquares;
    size_t samples;
};

uint32_t le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "tonescan: %s\n", why);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3)
        die("usage: tonescan FILE.wav [THRESHOLD_DBFS]");
    const double threshold = argc == 3 ? std::atof(argv[2]) : -50.0;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        die("cannot open the file");
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
        std::memcmp(bytes.data() + 8, "WAVE", 4))
        die("not a WAV file");

    int channels = 0, rate = 0, bits = 0;
    size_t data = 0, dataSize = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(&bytes[at + 4]);
        if (!std::memcmp(&bytes[at], "fmt ", 4) && at + 24 <= bytes.size()) {
            channels = bytes[at + 10] | bytes[at + 11] << 8;
            rate = int(le32(&bytes[at + 12]));
            bits = bytes[at + 22] | bytes[at + 23] << 8;
        } else if (!std::memcmp(&bytes[at], "data", 4)) {
            data = at + 8;
            // A recording that was cut off says 0 or more than it holds.
            dataSize = size == 0 || data + size > bytes.size() ? bytes.size() - data : size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (!data || channels < 1 || rate < 1000 || bits != 16)
        die("not a 16-bit PCM WAV file");

    const size_t count = dataSize / (2 * channels);
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const unsigned char* p = &bytes[data + (i * channels + c) * 2];
            sum += int16_t(p[0] | p[1] << 8);
        }
        x[i] = sum / channels / 32768.0;
    }

    const size_t n = size_t(rate) / 100;
    std::vector<Frame> frames;
    for (size_t at = 0; at + n <= count; at += n) {
        double sum = 0;
        for (size_t i = at; i < at + n; ++i)
            sum += x[i] * x[i];
        const double db = 10 * std::log10(sum / n + 1e-30);
        // Rising zero crossings, placed between samples by linear interpolation.
        double firstT = -1, lastT = -1;
        int rises = 0;
        for (size_t i = at + 1; i < at + n; ++i) {
            if (x[i - 1] < 0 && x[i] >= 0) {
                const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                if (firstT < 0)
                    firstT = t;
                lastT = t;
                ++rises;
            }
        }
        const double hz = rises >= 2 ? (rises - 1) * rate / (lastT - firstT) : 0;
        frames.push_back({db >= threshold && hz > 0, hz, db});
    }

    std::vector<Stretch> stretches;
    auto add = [&](Stretch& s, size_t i) {
        s.last = i;
        for (size_t k = i * n; k < (i + 1) * n; ++k)
            s.sumSquares += x[k] * x[k];
        s.samples += n;
    };
    auto level = [&](const Stretch& s) {
        return 10 * std::log10(s.sumSquares / s.samples + 1e-30);
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& fr = frames[i];
        if (!fr.sound)
            continue;
        Stretch* s = stretches.empty() ? nullptr : &stretches.back();
        const bool next = s && s->last + 1 == i;
        if (next && std::abs(fr.hz - s->hz) <= 0.02 * s->hz) {
            add(*s, i);
            // The frequency of the stretch: the mean of its frames.
            s->hz += (fr.hz - s->hz) / double(i - s->first + 1);
        } else if (next && fr.db < level(*s) - 10) {
            add(*s, i); // the fade at the end of a sound, frequency blurred
        } else if (next && s->first == s->last && level(*s) < fr.db - 10) {
            *s = {i - 1, i - 1, fr.hz, 0, 0}; // the fade at its start
            s->sumSquares = 0;
            add(*s, i - 1);
            add(*s, i);
        } else {
            stretches.push_back({i, i, fr.hz, 0, 0});
            add(stretches.back(), i);
        }
    }
    // Edges to the sample: the first and the last sample above the threshold.
    const double floor = std::pow(10.0, threshold / 20);
    for (const Stretch& s : stretches) {
        size_t begin = s.first * n, end = (s.last + 1) * n;
        while (begin + 1 < (s.first + 1) * n && std::abs(x[begin]) < floor)
            ++begin;
        while (end - 1 > s.last * n && std::abs(x[end - 1]) < floor)
            --end;
        std::printf("%.4f %.4f %.1f %.1f\n", double(begin) / rate, double(end) / rate, s.hz,
                    level(s));
    }
    std::printf("length %.3f\n", double(count) / rate);
}
