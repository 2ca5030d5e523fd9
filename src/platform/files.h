#pragma once

// Files by the names the window's text holds. A POSIX file name is bytes in no fixed
// encoding; the text keeps every byte that is not UTF-8 as a lone surrogate U+DC80..U+DCFF,
// so that a folder named in another encoding still leads back to the same bytes.

#include <memory>

#include <QByteArray>
#include <QString>

class QIODevice;

QString fileNameText(const QByteArray& bytes);
QByteArray fileNameBytes(const QString& text);

// The folder that holds the running program file, in the platform's own notation.
QString runningProgramFolder();

// What identifies one version of a file: the cache of decoded tones is keyed by it.
struct FileStamp {
    bool regular = false; // false also for a missing or unreadable name
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp& o) const {
        return regular == o.regular && size == o.size && modifiedNs == o.modifiedNs;
    }
};

FileStamp stampOf(const QString& path);
// The file open for reading, or null when it is no regular file (a directory, a pipe that
// would block, a device) or cannot be opened.
std::unique_ptr<QIODevice> openRegularFile(const QString& path);
