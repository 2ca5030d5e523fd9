#include "platform/player_mpg123.h"

#include <mpg123.h>

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>

namespace {

// A file of random bytes would otherwise be searched for frames to its end, for tens of ms.
constexpr long ResyncLimit = 4096;

struct Mpg123Deleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

qint64 DecodedSound::frames() const {
    const int bytes = format.bytesPerFrame();
    return bytes > 0 ? samples.size() / bytes : 0;
}

DecodedSound decodeMp3(const QString& path) {
    DecodedSound out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return out;

    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Deleter> h(mpg123_new(nullptr, &error));
    if (!h)
        return out;
    // Quiet: the library would print notes about junk on stderr.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(h.get(), MPG123_RESYNC_LIMIT, ResyncLimit, 0);
    // The whole file is fed from memory: scanning junk byte by byte is then cheap.
    if (mpg123_open_feed(h.get()) != MPG123_OK ||
        mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<size_t>(data.size())) != MPG123_OK)
        return out;

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK)
        return out;
    // One output format for the whole file: 16-bit at the file's own rate and channels.
    mpg123_format_none(h.get());
    if (mpg123_format(h.get(), rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return out;

    QByteArray samples;
    const size_t block = mpg123_outblock(h.get());
    QByteArray chunk(static_cast<qsizetype>(block), Qt::Uninitialized);
    for (;;) {
        size_t done = 0;
        const int r =
            mpg123_read(h.get(), reinterpret_cast<unsigned char*>(chunk.data()), block, &done);
        samples.append(chunk.constData(), static_cast<qsizetype>(done));
        // MPG123_NEED_MORE at the end of the data; on damage keep what came before it.
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT)
            break;
    }
    if (samples.isEmpty())
        return out;

    out.format.setSampleRate(static_cast<int>(rate));
    out.format.setChannelCount(channels);
    out.format.setSampleFormat(QAudioFormat::Int16);
    out.samples = samples;
    return out;
}

Mpg123Player::Mpg123Player() {
    // The audio backend connects to the sound server on first use: let that be now, at start,
    // not in the first tick that plays a tone. Without a server it says so on stderr; the
    // tones are then silent, which is all the user needs to know.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QMediaDevices::defaultAudioOutput();
    qInstallMessageHandler(previous);
}

Mpg123Player::~Mpg123Player() {
    stop();
}

const DecodedSound& Mpg123Player::lookUp(const QString& path) {
    static const DecodedSound none;
    const QFileInfo info(path);
    if (!info.isFile())
        return none;
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    auto it = m_cache.find(path);
    if (it == m_cache.end() || it->size != size || it->modified != modified)
        it = m_cache.insert(path, {size, modified, decodeMp3(path)});
    return it->sound;
}

void Mpg123Player::setSource(const QString& path) {
    stop();
    m_current = lookUp(path);
    if (m_current.isEmpty())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return; // no sound server: silent
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(m_current.samples); // shares the cached samples, no copy
    m_buffer->open(QIODevice::ReadOnly);
    // A new sink for every source: a reused one loses buffer space at each restart.
    m_sink = std::make_unique<QAudioSink>(device, m_current.format);
    m_sink->setVolume(0.5);
    m_sink->start(m_buffer.get());
    if (m_sink->error() != QAudio::NoError) {
        m_sink.reset();
        m_buffer.reset();
    }
}

void Mpg123Player::stop() {
    m_current = {};
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    m_buffer.reset();
}
