/*
 * Answers questions about files through Qt: the program's folder, a stamp of size and modification
 * time, and a read-only device.
 */
#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Windows names are UTF-16 and a QString holds them exactly.

QString runningProgramFolder() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

FileStamp stampOf(const QString& path) {
    const QFileInfo info(path);
    FileStamp s;
    s.regular = info.isFile();
    // A folder or a missing path ends here, with size and time as FileStamp initialises them.
    if (!s.regular)
        return s;
    s.size = info.size();
    // Milliseconds scaled to nanoseconds: 1500 ms becomes 1500000000.
    s.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return s;
}

std::unique_ptr<QIODevice> openRegularFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}
