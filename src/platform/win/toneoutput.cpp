#include <objbase.h>

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include "platform/toneoutput.h"

namespace {

// Qt's audio sink, on the player's thread (which runs an event loop for it).
class QtToneOutput : public ToneOutput {
public:
    // The sink talks COM on this thread.
    QtToneOutput() : m_com(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        // The backend opens the device list on first use: let that be now, not at the first
        // tone.
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // So too the first sink, and the converter to the device's format that it sets up
        // (under Wine that starts GStreamer: up to a second, seen as a late first tone). It
        // opens on an empty buffer, so nothing is heard.
        if (!device.isNull()) {
            QAudioFormat format = device.preferredFormat();
            format.setSampleFormat(QAudioFormat::Int16);
            QBuffer empty;
            empty.open(QIODevice::ReadOnly);
            QAudioSink sink(device, format);
            sink.start(&empty);
            sink.stop();
        }
    }
    ~QtToneOutput() override {
        stop();
        if (m_com)
            CoUninitialize();
    }

    void play(std::shared_ptr<const DecodedSound> sound) override {
        stop();
        // Read anew for every tone: the default output may have changed or come back.
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        m_sound = std::move(sound);
        // The buffer must outlive its sink: the sink reads it until it is stopped.
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(m_sound->samples); // shares the samples, no copy
        m_buffer->open(QIODevice::ReadOnly);
        // A new sink for every tone: a reused one loses buffer space at each restart.
        m_sink = std::make_unique<QAudioSink>(device, m_sound->format);
        m_sink->setVolume(0.5);
        m_sink->start(m_buffer.get());
        if (m_sink->error() != QAudio::NoError)
            stop();
    }

    void stop() override {
        if (m_sink) {
            m_sink->stop();
            m_sink.reset();
        }
        m_buffer.reset();
        m_sound.reset();
    }

private:
    bool m_com;
    std::shared_ptr<const DecodedSound> m_sound;
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

std::unique_ptr<ToneOutput> createToneOutput() {
    return std::make_unique<QtToneOutput>();
}
