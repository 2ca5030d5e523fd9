// The MP3 player of the desktop: the tone files decode to the tone in their name; what is
// decoded and kept is bounded whatever the file holds; a file that gives no sound is silent,
// quick and quiet, with the next good file playing again; file names keep their bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>

#include <QtTest>

#include "platform/files.h"
#include "platform/toneoutput.h"
#include "sound/player.h"

namespace {

QString tone(int hz) {
    return QStringLiteral(TONE_DIR "/%1.mp3").arg(hz);
}

// Mono view of a decoded sound, full scale = 1.
std::vector<double> mono(const DecodedSound& sound) {
    const auto* s = reinterpret_cast<const qint16*>(sound.samples.constData());
    const int channels = sound.format.channelCount();
    std::vector<double> out(static_cast<size_t>(sound.frames()));
    for (size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += s[i * channels + c];
        out[i] = sum / channels / 32768.0;
    }
    return out;
}

// Frequency from the zero crossings of a steady stretch: exact to a fraction of a hertz.
double frequency(const std::vector<double>& x, size_t from, size_t to, int rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / 2.0 / (double(to - from) / rate);
}

// Everything written to stderr, by the C library or by Qt, while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_saved = dup(2);
        m_file = ::open(m_dir.filePath("stderr").toLocal8Bit().constData(),
                        O_RDWR | O_CREAT | O_TRUNC, 0600);
        dup2(m_file, 2);
        s_messages.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { s_messages << m; });
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        QFile f(m_dir.filePath("stderr"));
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll()) + s_messages.join(QLatin1Char('\n'));
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        qInstallMessageHandler(m_previous);
        dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }
    static inline QStringList s_messages;
    QTemporaryDir m_dir;
    int m_saved = -1, m_file = -1;
    QtMessageHandler m_previous = nullptr;
};

// Endless input: `pattern` again and again; counts what is read.
class EndlessDevice : public QIODevice {
public:
    explicit EndlessDevice(QByteArray pattern) : m_pattern(std::move(pattern)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 max) override {
        for (qint64 i = 0; i < max; ++i)
            data[i] = m_pattern[(bytesRead + i) % m_pattern.size()];
        bytesRead += max;
        return max;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_pattern;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// What the player's thread asks of the output, in order: "play 3000" (the tone's
// frequency, to the nearest 100 Hz) and "stop".
class RecordingOutput : public ToneOutput {
public:
    struct Log {
        std::mutex mutex;
        std::condition_variable released;
        bool held = false; // while set, the output's thread waits in its next play
        QStringList calls;
        QStringList take() {
            std::lock_guard<std::mutex> lock(mutex);
            return calls;
        }
        void hold(bool on) {
            std::lock_guard<std::mutex> lock(mutex);
            held = on;
            released.notify_all();
        }
    };
    explicit RecordingOutput(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void play(std::shared_ptr<const DecodedSound> sound) override {
        const std::vector<double> x = mono(*sound);
        const int rate = sound->format.sampleRate();
        const double hz = std::round(frequency(x, rate / 2, rate * 5 / 2, rate) / 100) * 100;
        add(QStringLiteral("play %1").arg(hz));
        std::unique_lock<std::mutex> lock(m_log->mutex);
        m_log->released.wait(lock, [this] { return !m_log->held; });
    }
    void stop() override { add(QStringLiteral("stop")); }

private:
    void add(const QString& call) {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->calls << call;
    }
    std::shared_ptr<Log> m_log;
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void toneFilesHoldTheirTone_data() {
        QTest::addColumn<int>("hz");
        QTest::newRow("1000") << 1000;
        QTest::newRow("3000") << 3000;
        QTest::newRow("4000") << 4000;
    }
    void toneFilesHoldTheirTone() {
        QFETCH(int, hz);
        const DecodedSound sound = decodeMp3(tone(hz));
        QVERIFY(!sound.isEmpty());
        const int rate = sound.format.sampleRate();
        QCOMPARE(rate, 44100);
        // 3 s exactly: the encoder's delay and padding, given in the file, are dropped.
        const double seconds = double(sound.frames()) / rate;
        QVERIFY2(std::abs(seconds - 3.0) < 0.01, qPrintable(QString::number(seconds)));

        const std::vector<double> x = mono(sound);
        const double f = frequency(x, rate / 2, rate * 5 / 2, rate);
        QVERIFY2(std::abs(f - hz) < hz * 0.002, qPrintable(QString::number(f)));
        // Steady and at half of full scale: no clipping, no fading out in the middle.
        double peak = 0, sum = 0;
        for (size_t i = rate / 2; i < size_t(rate * 5 / 2); ++i) {
            peak = std::max(peak, std::abs(x[i]));
            sum += x[i] * x[i];
        }
        const double rms = std::sqrt(sum / (rate * 2));
        QVERIFY2(peak > 0.45 && peak < 0.55, qPrintable(QString::number(peak)));
        QVERIFY2(std::abs(rms - peak / std::sqrt(2.0)) < 0.02, qPrintable(QString::number(rms)));

        // The codec's own delay before the first audible sample, for the record.
        size_t first = 0;
        while (first < x.size() && std::abs(x[first]) < 0.01)
            ++first;
        qInfo("%d Hz: %.4f s, %.2f Hz, sound from %.1f ms", hz, seconds, f, first * 1000.0 / rate);
    }

    // Whatever comes in and however much of it, the decoder reads a bounded head of it and
    // keeps at most the 4 s that can be heard before the next tone.
    void decodingIsBounded_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<double>("seconds"); // of sound expected
        QTest::newRow("a tone without end") << fileBytes(tone(1000)) << 4.0;
        QByteArray noise(1 << 20, Qt::Uninitialized);
        std::mt19937 engine(11);
        for (char& c : noise)
            c = char(engine());
        QTest::newRow("random bytes without end") << noise << 0.0;
        QTest::newRow("zeros without end") << QByteArray(4096, 0) << 0.0;
    }
    void decodingIsBounded() {
        QFETCH(QByteArray, pattern);
        QFETCH(double, seconds);
        EndlessDevice in(pattern);
        const DecodedSound sound = decodeMp3(in);
        const double got =
            sound.isEmpty() ? 0.0 : double(sound.frames()) / sound.format.sampleRate();
        QVERIFY2(std::abs(got - seconds) < 0.001, qPrintable(QString::number(got)));
        QVERIFY2(in.bytesRead <= 8 * 1024 * 1024 + 64 * 1024,
                 qPrintable(QString::number(in.bytesRead)));
        qInfo("read %lld bytes", in.bytesRead);
    }

    // Each bad file: the output is stopped and given nothing to play, the calls return at
    // once, nothing is printed, and a good tone after it plays again.
    void badFilesAreSilent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "missing" << QByteArray();
        QTest::newRow("empty") << "file" << QByteArray("");
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        std::mt19937 engine(7);
        for (char& c : noise)
            c = char(engine());
        QTest::newRow("random bytes") << "file" << noise;
        QTest::newRow("text") << "file" << QByteArray("ID3 this is no sound\n").repeated(100);
        QTest::newRow("directory") << "directory" << QByteArray();
        QTest::newRow("named pipe, no writer") << "fifo" << QByteArray();
        QTest::newRow("unreadable") << "unreadable" << fileBytes(tone(1000));
    }
    void badFilesAreSilent() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1000.mp3"));
        const QByteArray bytes = QFile::encodeName(path);
        if (kind == QLatin1String("file") || kind == QLatin1String("unreadable")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(bytes.constData(), 0600), 0);
        }
        if (kind == QLatin1String("unreadable")) {
            if (geteuid() == 0)
                QSKIP("root reads every file");
            QCOMPARE(chmod(bytes.constData(), 0), 0);
        }
        QVERIFY(decodeMp3(path).isEmpty());

        StderrCapture capture;
        auto log = std::make_shared<RecordingOutput::Log>();
        Mpg123Player player({}, [log] { return std::make_unique<RecordingOutput>(log); });
        // What these calls cost the window's thread is measured by bench_player.
        player.stop();
        player.setSource(path);
        player.stop();
        player.setSource(path); // and again, from what it learnt
        player.setSource(tone(3000));
        QTRY_VERIFY_WITH_TIMEOUT(log->take().endsWith(QStringLiteral("play 3000")), 10000);
        player.stop();
        QTRY_VERIFY_WITH_TIMEOUT(log->take().endsWith(QStringLiteral("stop")), 10000);
        const QStringList calls = log->take();
        QCOMPARE(calls.filter(QStringLiteral("play")), QStringList{QStringLiteral("play 3000")});
        const QString noise = capture.text();
        QVERIFY2(noise.isEmpty(), qPrintable(noise));
    }

    // The real output with no sound server (the test's environment names one that is not
    // there): the tones are silent and nothing is printed, also when it tries again.
    void noSoundServerIsQuiet() {
        StderrCapture capture;
        {
            Mpg123Player player({tone(1000)});
            player.setSource(tone(1000));
            player.stop();
            player.setSource(tone(3000));
            player.setSource(tone(4000));
        } // the player's thread has done all of it when the player is gone
        const QString noise = capture.text();
        QVERIFY2(noise.isEmpty(), qPrintable(noise));
    }

    // A source set and at once replaced or stopped is skipped: the output only ever plays
    // the last one, and a stop right after a source leaves it silent.
    void onlyTheLastCallCounts() {
        auto log = std::make_shared<RecordingOutput::Log>();
        Mpg123Player player({}, [log] { return std::make_unique<RecordingOutput>(log); });
        auto playsAfter = [&](int from) {
            return log->take().mid(from).filter(QStringLiteral("play"));
        };
        // The player's thread is kept busy in a play while the calls pile up, as on a
        // loaded machine, so that they all wait for it at once.
        log->hold(true);
        player.setSource(tone(1000));
        QTRY_VERIFY_WITH_TIMEOUT(log->take().endsWith(QStringLiteral("play 1000")), 10000);
        int seen = log->take().size();
        for (int i = 0; i < 20; ++i) {
            player.stop();
            player.setSource(tone(i % 2 ? 1000 : 4000));
        }
        player.stop();
        player.setSource(tone(3000));
        log->hold(false);
        QTRY_VERIFY_WITH_TIMEOUT(log->take().endsWith(QStringLiteral("play 3000")), 10000);
        QCOMPARE(playsAfter(seen), QStringList{QStringLiteral("play 3000")});

        log->hold(true);
        player.setSource(tone(1000));
        QTRY_VERIFY_WITH_TIMEOUT(log->take().endsWith(QStringLiteral("play 1000")), 10000);
        seen = log->take().size();
        player.setSource(tone(4000));
        player.stop();
        log->hold(false);
        player.setSource(tone(3000));
        QTRY_VERIFY_WITH_TIMEOUT(log->take().endsWith(QStringLiteral("play 3000")), 10000);
        QCOMPARE(playsAfter(seen), QStringList{QStringLiteral("play 3000")});
    }

    // The samples are kept per version of a file: a file replaced under the same name, even
    // with the same size, is decoded anew; the same version is not; a removed one is silent.
    // What is kept stays under its cap, the least recently used going first.
    void cacheFollowsTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.mp3"));
        const QDateTime then = QDateTime::currentDateTime().addSecs(-60);
        auto place = [&](int hz, const QDateTime& time) {
            QFile::remove(path);
            QVERIFY(QFile::copy(tone(hz), path));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
        };
        auto heard = [](const std::shared_ptr<const DecodedSound>& sound) {
            const std::vector<double> x = mono(*sound);
            return x.empty() ? 0.0 : std::round(frequency(x, 22050, 110250, 44100) / 100) * 100;
        };
        QCOMPARE(QFileInfo(tone(1000)).size(), QFileInfo(tone(4000)).size());

        ToneCache cache(2 * 1024 * 1024);
        place(1000, then);
        QCOMPARE(heard(cache.get(path)), 1000.0);
        QCOMPARE(heard(cache.get(path)), 1000.0);
        QCOMPARE(cache.decodes, 1);
        place(4000, then.addSecs(1));
        QCOMPARE(heard(cache.get(path)), 4000.0);
        QCOMPARE(cache.decodes, 2);
        QFile::remove(path);
        QVERIFY(cache.get(path)->isEmpty());

        // Room for three tones of 3 s at 44.1 kHz, not for four.
        const qsizetype one = decodeMp3(tone(1000)).samples.size();
        ToneCache small(one * 3 + one / 2);
        for (int hz : {1000, 3000, 4000})
            small.get(tone(hz));
        small.get(tone(1000)); // used again: 3000 is now the oldest
        QCOMPARE(small.decodes, 3);
        small.get(path);
        place(4000, then);
        small.get(path);
        QVERIFY(small.keptBytes() <= one * 3 + one / 2);
        small.get(tone(1000));
        small.get(tone(4000));
        QCOMPARE(small.decodes, 4);
        small.get(tone(3000));
        QCOMPARE(small.decodes, 5);
    }

    // A folder whose name is not UTF-8 (here as a Windows-1251 or KOI8-R system would write
    // "Лампомер") keeps its bytes through the text the window joins the tone names to.
    void fileNamesKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8") << QByteArray("/opt/Лампомер 1/1000.mp3");
        QTest::newRow("Windows-1251") << QByteArray("/tmp/\xcb\xe0\xec\xef\xee\xec\xe5\xf0");
        QTest::newRow("KOI8-R") << QByteArray("/tmp/\xec\xc1\xcd\xd0\xcf\xcd\xc5\xd2/x");
        QTest::newRow("cut sequence at the end") << QByteArray("/tmp/\xd0");
        QTest::newRow("overlong slash") << QByteArray("/tmp/\xc0\xaf");
        QTest::newRow("encoded surrogate") << QByteArray("/tmp/\xed\xa0\x80");
        QTest::newRow("four bytes") << QByteArray("/tmp/\xf0\x9f\x94\x94");
        QTest::newRow("beyond U+10FFFF") << QByteArray("/tmp/\xf4\x90\x80\x80");
    }
    void fileNamesKeepTheirBytes() {
        QFETCH(QByteArray, bytes);
        const QString text = fileNameText(bytes);
        QCOMPARE(fileNameBytes(text), bytes);
        QCOMPARE(fileNameBytes(text + QLatin1String("/3000.mp3")), bytes + "/3000.mp3");
        const QString utf8 = QString::fromUtf8(bytes);
        if (utf8.toUtf8() == bytes)
            QCOMPARE(text, utf8);
    }

    // And the player finds a tone in such a folder.
    void toneInAFolderNamedInAnotherEncoding() {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + "/\xcb\xe0\xec\xef";
        QCOMPARE(mkdir(folder.constData(), 0700), 0);
        const QByteArray file = folder + "/3000.mp3";
        // Qt cannot name the folder to remove it with the temporary one.
        struct Cleanup {
            const QByteArray &folder, &file;
            ~Cleanup() {
                unlink(file.constData());
                rmdir(folder.constData());
            }
        } cleanup{folder, file};
        QVERIFY(QFile::copy(tone(3000), dir.filePath(QStringLiteral("x.mp3"))));
        QCOMPARE(rename(QFile::encodeName(dir.filePath(QStringLiteral("x.mp3"))).constData(),
                        file.constData()),
                 0);
        const QString text = fileNameText(folder) + QLatin1String("/3000.mp3");
        QVERIFY(stampOf(text).regular);
        QCOMPARE(decodeMp3(text).frames(), decodeMp3(tone(3000)).frames());
    }
};

QTEST_MAIN(TestPlayer)
#include "test_player.moc"
