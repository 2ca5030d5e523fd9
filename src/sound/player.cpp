#include "sound/player.h"

#include <mpg123.h>

#include <algorithm>

#include <QIODevice>

#include "platform/toneoutput.h"

namespace {

// A file of random bytes would otherwise be searched for frames to its end.
constexpr long ResyncLimit = 4096;
// Read in steps of this, and give up when this much gave no more than a part of a tone
// (4 s at the highest bit rate are 160 kB; a tag with a picture may come first).
constexpr qint64 ReadStep = 64 * 1024;
constexpr qint64 MaxInput = 8 * 1024 * 1024;
// Three tones of 4 s at 48 kHz stereo are 2.3 MB.
constexpr qsizetype CacheCap = 32 * 1024 * 1024;

struct Mpg123Deleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

DecodedSound decodeMp3(QIODevice& in, int maxMs) {
    DecodedSound out;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Deleter> h(mpg123_new(nullptr, &error));
    if (!h)
        return out;
    // Quiet: the library would print notes about junk on stderr.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(h.get(), MPG123_RESYNC_LIMIT, ResyncLimit, 0);
    // 16-bit at the file's own rate and channels.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK)
        return out;

    long rate = 0;
    int channels = 0;
    qsizetype maxBytes = -1; // known with the format
    QByteArray samples;
    const size_t block = mpg123_outblock(h.get());
    QByteArray chunk(qsizetype(block), Qt::Uninitialized);
    QByteArray input(ReadStep, Qt::Uninitialized);
    qint64 read = 0;
    bool done = false;
    while (!done) {
        // Decode what has been fed so far.
        for (;;) {
            size_t got = 0;
            const int r =
                mpg123_read(h.get(), reinterpret_cast<unsigned char*>(chunk.data()), block, &got);
            if (r == MPG123_NEW_FORMAT) {
                int encoding = 0;
                // One format for the whole sound: a change of it ends the sound.
                if (rate != 0 ||
                    mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK) {
                    done = true;
                    break;
                }
                maxBytes = qsizetype(rate) * channels * 2 * maxMs / 1000;
                continue;
            }
            if (maxBytes >= 0)
                got = std::min(got, size_t(std::max<qsizetype>(0, maxBytes - samples.size())));
            samples.append(chunk.constData(), qsizetype(got));
            if (maxBytes >= 0 && samples.size() >= maxBytes) {
                done = true;
                break;
            }
            if (r == MPG123_NEED_MORE)
                break;
            if (r != MPG123_OK) { // the end, or damage: keep what came before it
                done = true;
                break;
            }
        }
        if (done || read >= MaxInput)
            break;
        const qint64 n = in.read(input.data(), ReadStep);
        if (n <= 0)
            break;
        read += n;
        if (mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(input.constData()),
                        size_t(n)) != MPG123_OK)
            break;
    }
    if (samples.isEmpty() || rate <= 0 || channels <= 0)
        return out;
    out.format.setSampleRate(int(rate));
    out.format.setChannelCount(channels);
    out.format.setSampleFormat(QAudioFormat::Int16);
    samples.squeeze();
    out.samples = samples;
    return out;
}

DecodedSound decodeMp3(const QString& path, int maxMs) {
    const std::unique_ptr<QIODevice> file = openRegularFile(path);
    return file ? decodeMp3(*file, maxMs) : DecodedSound{};
}

std::shared_ptr<const DecodedSound> ToneCache::get(const QString& path) {
    const FileStamp stamp = stampOf(path);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.path == path; });
    if (it != m_entries.end() && it->stamp == stamp) {
        it->used = ++m_clock;
        return it->sound;
    }
    if (it != m_entries.end())
        m_entries.erase(it);
    if (!stamp.regular)
        return std::make_shared<const DecodedSound>();
    ++decodes;
    auto sound = std::make_shared<const DecodedSound>(decodeMp3(path));
    const qsizetype bytes = sound->samples.size();
    while (!m_entries.empty() && keptBytes() + bytes > m_cap) {
        m_entries.erase(
            std::min_element(m_entries.begin(), m_entries.end(),
                             [](const Entry& a, const Entry& b) { return a.used < b.used; }));
    }
    if (bytes <= m_cap)
        m_entries.push_back({path, stamp, sound, ++m_clock});
    return sound;
}

qsizetype ToneCache::keptBytes() const {
    qsizetype sum = 0;
    for (const Entry& e : m_entries)
        sum += e.sound->samples.size();
    return sum;
}

Mpg123Player::Mpg123Player(const QStringList& warm, OutputMaker makeOutput) {
    m_thread.setObjectName(QStringLiteral("tones"));
    m_thread.start();
    m_home = new QObject;
    m_home->moveToThread(&m_thread);
    post([this, warm, makeOutput] {
        m_cache = std::make_unique<ToneCache>(CacheCap);
        m_output = makeOutput ? makeOutput() : createToneOutput();
        for (const QString& path : warm)
            m_cache->get(path);
    });
}

Mpg123Player::~Mpg123Player() {
    // After everything posted before it, and waited for: a quit alone would leave it undone.
    QMetaObject::invokeMethod(
        m_home,
        [this] {
            m_output.reset();
            m_cache.reset();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_home;
}

void Mpg123Player::post(std::function<void()> work) {
    QMetaObject::invokeMethod(m_home, std::move(work), Qt::QueuedConnection);
}

void Mpg123Player::setSource(const QString& path) {
    const quint64 request = ++m_request;
    post([this, path, request] { play(path, request); });
}

void Mpg123Player::stop() {
    ++m_request;
    post([this] { m_output->stop(); });
}

void Mpg123Player::play(const QString& path, quint64 request) {
    // A later call is already on its way: this tone would be cut at once.
    if (request != m_request)
        return;
    m_output->stop();
    std::shared_ptr<const DecodedSound> sound = m_cache->get(path);
    if (request != m_request || sound->isEmpty())
        return;
    m_output->play(std::move(sound));
}
