#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/toneoutput.h"

class QIODevice;

// A tone plays until the next rotation tick at most, 4 s later: nothing after that is heard.
constexpr int MaxToneMs = 4000;

// Decodes at most the first `maxMs` of sound, reading only as much of the file as that takes
// (and no more than a few MB before the first sound). A file that gives no sound, whatever
// it holds, gives an empty sound, quietly.
DecodedSound decodeMp3(QIODevice& in, int maxMs = MaxToneMs);
DecodedSound decodeMp3(const QString& path, int maxMs = MaxToneMs);

// Decoded tones by file name, each valid for one version of its file; at most `capBytes` of
// samples are kept, the least recently used going first.
class ToneCache {
public:
    explicit ToneCache(qsizetype capBytes) : m_cap(capBytes) {}
    // The file's sound (empty when it gives none), decoded only when not kept for this version.
    std::shared_ptr<const DecodedSound> get(const QString& path);
    qsizetype keptBytes() const;
    int decodes = 0; // files decoded so far

private:
    struct Entry {
        QString path;
        FileStamp stamp;
        std::shared_ptr<const DecodedSound> sound;
        quint64 used;
    };
    qsizetype m_cap;
    quint64 m_clock = 0;
    std::vector<Entry> m_entries;
};

// Plays MP3 files, decoded and played on a thread of its own: the window's thread only hands
// over the path or the stop, which costs a few microseconds whatever the file holds. The
// `warm` files are decoded ahead, when the player starts, so that their first play is as
// quick as any.
class Mpg123Player : public MediaPlayer {
public:
    using OutputMaker = std::function<std::unique_ptr<ToneOutput>()>;
    explicit Mpg123Player(const QStringList& warm = {}, OutputMaker makeOutput = {});
    ~Mpg123Player() override;

    void setSource(const QString& path) override;
    void stop() override;

private:
    void post(std::function<void()> work);
    void play(const QString& path, quint64 request);

    QThread m_thread;
    QObject* m_home = nullptr;         // lives on m_thread: what is posted to it runs there
    std::atomic<quint64> m_request{0}; // the last setSource or stop, counted
    // On m_thread only:
    std::unique_ptr<ToneCache> m_cache;
    std::unique_ptr<ToneOutput> m_output;
};
