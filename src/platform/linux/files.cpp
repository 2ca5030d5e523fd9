#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

QString runningProgramFolder() {
    // The link's bytes as they are: Qt would decode them as UTF-8, and a folder named in
    // another encoding would then be lost (an empty folder, tones looked for at the root).
    QByteArray path(4096, Qt::Uninitialized);
    const ssize_t n = readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (n <= 0 || n >= path.size())
        return QCoreApplication::applicationDirPath();
    path.truncate(n);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QCoreApplication::applicationDirPath();
    return fileNameText(slash == 0 ? QByteArray("/") : path.left(slash));
}

namespace {

FileStamp stampFrom(const struct stat& st) {
    FileStamp s;
    s.regular = S_ISREG(st.st_mode);
    s.size = st.st_size;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

} // namespace

FileStamp stampOf(const QString& path) {
    struct stat st;
    if (stat(fileNameBytes(path).constData(), &st) != 0)
        return {};
    return stampFrom(st);
}

std::unique_ptr<QIODevice> openRegularFile(const QString& path) {
    // Not blocking: a named pipe in the file's place must not hang the reader.
    const int fd = open(fileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return nullptr;
    }
    return file;
}
