#pragma once

#include <memory>

#include <QAudioFormat>
#include <QByteArray>

// The start of an MP3 file decoded to signed 16-bit samples, channels interleaved.
struct DecodedSound {
    QAudioFormat format; // invalid when nothing could be decoded
    QByteArray samples;

    bool isEmpty() const { return samples.isEmpty(); }
    qint64 frames() const {
        const int bytes = format.bytesPerFrame();
        return bytes > 0 ? samples.size() / bytes : 0;
    }
};

// The sound device the tones play on. Made, used and destroyed on the player's own thread,
// never on the window's: opening a device and talking to a sound server may take a while.
class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Plays the sound once from its start at half volume; what played before stops. A sound
    // server that is gone is connected to again here, and the tone waits for that.
    virtual void play(std::shared_ptr<const DecodedSound> sound) = 0;
    // Silences whatever plays, at once.
    virtual void stop() = 0;
};

// The platform's output: PulseAudio on Linux, waveOut on Windows.
std::unique_ptr<ToneOutput> createToneOutput();
