#include <pulse/pulseaudio.h>

#include <cstring>

#include "platform/toneoutput.h"

// Straight to the sound server rather than through Qt's audio sink: Qt connects once per
// process and never again after a failed first attempt, so a server that starts after the
// program, or is restarted for more than 3 s, would leave the tones silent for good.

namespace {

// About 25 ms of buffer in the server: the tone is heard about as soon as Qt's sink made it.
constexpr pa_usec_t TargetLatency = 25000;

class PulseToneOutput : public ToneOutput {
public:
    PulseToneOutput() {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
            if (m_loop)
                pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
            return;
        }
        Lock lock(m_loop);
        connect();
    }

    ~PulseToneOutput() override {
        if (!m_loop)
            return;
        {
            Lock lock(m_loop);
            m_pending.reset();
            endStream();
            dropContext();
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    void play(std::shared_ptr<const DecodedSound> sound) override {
        if (!m_loop)
            return;
        Lock lock(m_loop);
        m_pending.reset();
        endStream();
        const pa_context_state_t state =
            m_context ? pa_context_get_state(m_context) : PA_CONTEXT_FAILED;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            // Gone, or never there: try again now; the tone plays once connected.
            dropContext();
            connect();
        }
        if (!m_context)
            return;
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
            startStream(std::move(sound));
        else
            m_pending = std::move(sound);
    }

    void stop() override {
        if (!m_loop)
            return;
        Lock lock(m_loop);
        m_pending.reset();
        endStream();
    }

private:
    struct Lock {
        explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    // All below with the loop's lock held (the callbacks run with it held).

    void connect() {
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Лампомер 1");
        m_context =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), nullptr, props);
        pa_proplist_free(props);
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, &PulseToneOutput::onContextState, this);
        // The program starts no sound server of its own.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContext();
    }

    void dropContext() {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    static void onContextState(pa_context* context, void* self) {
        auto* out = static_cast<PulseToneOutput*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY && out->m_pending)
            out->startStream(std::move(out->m_pending));
        if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
            out->m_pending.reset();
    }

    void startStream(std::shared_ptr<const DecodedSound> sound) {
        pa_sample_spec sample;
        sample.format = PA_SAMPLE_S16NE;
        sample.rate = uint32_t(sound->format.sampleRate());
        sample.channels = uint8_t(sound->format.channelCount());
        if (!pa_sample_spec_valid(&sample))
            return;
        m_stream = pa_stream_new(m_context, "Тон", &sample, nullptr);
        if (!m_stream)
            return;
        m_sound = std::move(sound);
        m_offset = 0;
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(TargetLatency, &sample));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        pa_stream_set_write_callback(m_stream, &PulseToneOutput::onWritable, this);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            endStream();
    }

    static void onWritable(pa_stream* stream, size_t bytes, void* self) {
        auto* out = static_cast<PulseToneOutput*>(self);
        const QByteArray& samples = out->m_sound->samples;
        while (bytes > 0 && out->m_offset < samples.size()) {
            void* data = nullptr;
            size_t n = std::min(bytes, size_t(samples.size() - out->m_offset));
            if (pa_stream_begin_write(stream, &data, &n) < 0 || !data)
                return;
            n = std::min(n, size_t(samples.size() - out->m_offset)) & ~size_t(1);
            if (n == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            // Half volume, as the sample values say: the server's own volumes stay alone.
            const auto* from = reinterpret_cast<const qint16*>(samples.constData() + out->m_offset);
            auto* to = static_cast<qint16*>(data);
            for (size_t i = 0; i < n / 2; ++i)
                to[i] = qint16(from[i] / 2);
            pa_stream_write(stream, data, n, nullptr, 0, PA_SEEK_RELATIVE);
            out->m_offset += qsizetype(n);
            bytes -= n;
        }
    }

    void endStream() {
        if (m_stream) {
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        m_sound.reset();
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::shared_ptr<const DecodedSound> m_sound;   // what m_stream plays
    qsizetype m_offset = 0;                        // bytes of it written
    std::shared_ptr<const DecodedSound> m_pending; // to play once connected
};

} // namespace

std::unique_ptr<ToneOutput> createToneOutput() {
    return std::make_unique<PulseToneOutput>();
}
