#pragma once

#include <memory>

#include <QAudioFormat>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include "platform/platform.h"

class QAudioSink;
class QBuffer;

// A whole MP3 file decoded to signed 16-bit samples, channels interleaved.
struct DecodedSound {
    QAudioFormat format; // invalid when nothing could be decoded
    QByteArray samples;

    bool isEmpty() const { return samples.isEmpty(); }
    qint64 frames() const;
};

// Decodes the file in one go; an unreadable or undecodable file gives an empty sound, quietly.
DecodedSound decodeMp3(const QString& path);

// Plays MP3 files through the default audio output. Each file is decoded once and kept; a new
// sink plays each source, so that starting a tone is only the sink's own start.
class Mpg123Player : public MediaPlayer {
public:
    Mpg123Player();
    ~Mpg123Player() override;

    void setSource(const QString& path) override;
    void stop() override;

    // The sound handed to the output by the last setSource, until stop (empty: silent).
    const DecodedSound& current() const { return m_current; }

private:
    struct CacheEntry {
        qint64 size;
        QDateTime modified;
        DecodedSound sound;
    };

    const DecodedSound& lookUp(const QString& path);

    QHash<QString, CacheEntry> m_cache;
    DecodedSound m_current;
    // The buffer must outlive its sink: the sink reads it until it is stopped.
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};
