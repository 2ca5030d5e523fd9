#include <map>
#include <memory>

#include <windows.h>

#include <mmsystem.h>

#include "platform/toneoutput.h"

namespace {

// winmm's waveOut, which every Windows has (Media Foundation is missing on the N editions):
// the device takes the tones' own 16-bit PCM and the system mixes it to its format. The device
// stays open between tones, for the format they share; a tone is one buffer, written at once.
class WaveOutToneOutput : public ToneOutput {
public:
    WaveOutToneOutput() {
        // The tones' format, opened now: the first tone does not wait for the device.
        QAudioFormat usual;
        usual.setSampleRate(44100);
        usual.setChannelCount(1);
        usual.setSampleFormat(QAudioFormat::Int16);
        open(usual);
    }
    ~WaveOutToneOutput() override { close(); }

    void play(std::shared_ptr<const DecodedSound> sound) override {
        stop();
        if (!sound || sound->isEmpty())
            return;
        // A device that went away (unplugged, the audio service restarted) is opened anew.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!open(sound->format))
                return;
            const QByteArray& half = halfVolume(sound);
            m_header = WAVEHDR{};
            m_header.lpData = const_cast<char*>(half.constData());
            m_header.dwBufferLength = DWORD(half.size());
            if (waveOutPrepareHeader(m_device, &m_header, sizeof m_header) == MMSYSERR_NOERROR) {
                m_prepared = true;
                if (waveOutWrite(m_device, &m_header, sizeof m_header) == MMSYSERR_NOERROR)
                    return;
            }
            close();
        }
    }

    void stop() override {
        if (!m_device)
            return;
        // Returns the buffer at once, played or not.
        waveOutReset(m_device);
        if (m_prepared)
            waveOutUnprepareHeader(m_device, &m_header, sizeof m_header);
        m_prepared = false;
    }

private:
    bool open(const QAudioFormat& format) {
        if (m_device && format == m_format)
            return true;
        close();
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = WORD(format.channelCount());
        wave.nSamplesPerSec = DWORD(format.sampleRate());
        wave.wBitsPerSample = 16;
        wave.nBlockAlign = WORD(wave.nChannels * 2);
        wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
        if (waveOutOpen(&m_device, WAVE_MAPPER, &wave, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            m_device = nullptr;
            return false;
        }
        m_format = format;
        return true;
    }

    void close() {
        stop();
        if (m_device)
            waveOutClose(m_device);
        m_device = nullptr;
    }

    // Half volume in the samples themselves, as on Linux: the device's and the system's
    // volumes stay alone. Kept for each tone, which the player's cache keeps too.
    const QByteArray& halfVolume(const std::shared_ptr<const DecodedSound>& sound) {
        auto& entry = m_half[sound.get()];
        if (entry.first != sound) {
            entry.first = sound;
            entry.second = QByteArray(sound->samples.size() & ~qsizetype(1), Qt::Uninitialized);
            const auto* from = reinterpret_cast<const qint16*>(sound->samples.constData());
            auto* to = reinterpret_cast<qint16*>(entry.second.data());
            for (qsizetype i = 0; i < entry.second.size() / 2; ++i)
                to[i] = qint16(from[i] / 2);
        }
        return entry.second;
    }

    HWAVEOUT m_device = nullptr;
    QAudioFormat m_format;
    WAVEHDR m_header{};
    bool m_prepared = false;
    std::map<const DecodedSound*, std::pair<std::shared_ptr<const DecodedSound>, QByteArray>>
        m_half;
};

} // namespace

std::unique_ptr<ToneOutput> createToneOutput() {
    return std::make_unique<WaveOutToneOutput>();
}
