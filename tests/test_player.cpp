// The MP3 player of the desktop: the tone files decode to the tone in their name, and a file
// that gives no sound is silent, quick and quiet, with the next good file playing again.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <random>

#include <QtTest>

#include "platform/player_mpg123.h"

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

    // Each bad file: silent, no message, the calls return at once, and a good tone after it
    // plays again. A sound server may be missing: the player must not care.
    void badFilesAreSilent_data() {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        std::mt19937 engine(7);
        for (char& c : noise)
            c = char(engine());
        QTest::newRow("random bytes") << noise;
        QTest::newRow("text") << QByteArray("ID3 this is no sound\n").repeated(100);
    }
    void badFilesAreSilent() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1000.mp3"));
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QVERIFY(decodeMp3(path).isEmpty());

        StderrCapture capture;
        Mpg123Player player;
        QElapsedTimer timer;
        qint64 slowest = 0;
        auto timed = [&](auto call) {
            timer.start();
            call();
            slowest = std::max(slowest, timer.nsecsElapsed());
        };
        timed([&] { player.stop(); }); // nothing plays yet: changes nothing
        timed([&] { player.setSource(path); });
        QVERIFY(player.current().isEmpty());
        timed([&] { player.stop(); });
        timed([&] { player.setSource(path); }); // and again, from what it learnt
        QVERIFY(player.current().isEmpty());
        QVERIFY2(slowest < 5'000'000, qPrintable(QString::number(slowest / 1e6) + " ms"));

        player.setSource(tone(3000));
        QCOMPARE(player.current().frames(), decodeMp3(tone(3000)).frames());
        player.stop();
        QVERIFY(player.current().isEmpty());
        const QString noise = capture.text();
        QVERIFY2(noise.isEmpty(), qPrintable(noise));
    }

    // The samples are kept per file, but a file replaced under the same name is decoded anew,
    // even with the same size.
    void replacedFileIsDecodedAnew() {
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
        auto heard = [&](Mpg123Player& player) {
            const std::vector<double> x = mono(player.current());
            return x.empty() ? 0.0 : std::round(frequency(x, 22050, 110250, 44100) / 100) * 100;
        };
        QCOMPARE(QFileInfo(tone(1000)).size(), QFileInfo(tone(4000)).size());

        Mpg123Player player;
        place(1000, then);
        player.setSource(path);
        QCOMPARE(heard(player), 1000.0);
        player.stop();
        place(4000, then.addSecs(1));
        player.setSource(path);
        QCOMPARE(heard(player), 4000.0);
        QFile::remove(path);
        player.setSource(path);
        QVERIFY(player.current().isEmpty());
    }
};

QTEST_MAIN(TestPlayer)
#include "test_player.moc"
