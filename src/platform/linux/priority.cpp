#include "platform/linux/priority.h"

#include <algorithm>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

// Real-time priority of the window's thread during a run: above every ordinary process,
// below the audio servers' usual 20, within what RealtimeKit hands out by default.
constexpr int RealtimePriority = 10;
// RealtimeKit's own defaults, for a daemon too old to say.
constexpr long long RealtimeKitRtTimeUsec = 200000;
constexpr int RealtimeKitMinNice = -15;
constexpr int DBusTimeoutMs = 1000;
// Lowered this long after the run ends, so that the panel's return is painted at the raised
// priority too: a thread lowered while it paints waits behind the busy work it was ahead of.
constexpr int LowerAfterMs = 100;

const QString RealtimeKit = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString RealtimeKitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString BusName = QStringLiteral("lampomer-priority");

// Back to ordinary time sharing at the nice level the thread had. An unprivileged thread
// may not clear the reset-on-fork flag, so it stays; it only touches children.
void becomeOrdinaryThread(pid_t tid, int nice) {
    sched_param none{};
    sched_setscheduler(tid, SCHED_OTHER | SCHED_RESET_ON_FORK, &none);
    setpriority(PRIO_PROCESS, id_t(tid), nice);
}

QVariant property(QDBusConnection& bus, const QString& name) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        RealtimeKit, RealtimeKitPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    m << RealtimeKit << name;
    const QDBusMessage reply = bus.call(m, QDBus::Block, DBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool call(QDBusConnection& bus, const QString& method, pid_t tid, const QVariant& level) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(RealtimeKit, RealtimeKitPath, RealtimeKit, method);
    m << QVariant::fromValue(quint64(tid)) << level;
    return bus.call(m, QDBus::Block, DBusTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

LinuxPriority::LinuxPriority() : m_priority(RealtimePriority), m_minNice(RealtimeKitMinNice) {
    m_lowering.setSingleShot(true);
    m_lowering.setInterval(LowerAfterMs);
    QObject::connect(&m_lowering, &QTimer::timeout, [this] { becomeOrdinary(); });
}

LinuxPriority::~LinuxPriority() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_helper.joinable())
        m_helper.join();
}

void LinuxPriority::raise() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wanted)
        return;
    m_wanted = true;
    // Raised again before the last lowering came: the thread still has its nice level of
    // then to return to.
    if (!m_lowering.isActive()) {
        m_tid = gettid();
        m_nice = getpriority(PRIO_PROCESS, id_t(m_tid));
    }
    m_lowering.stop();
    sched_param p{};
    p.sched_priority = RealtimePriority;
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0)
        return;
    if (!m_helper.joinable())
        m_helper = std::thread([this] { serve(); });
    ++m_requests;
    lock.unlock();
    m_wake.notify_one();
}

void LinuxPriority::lower() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_wanted)
        return;
    m_wanted = false;
    m_lowering.start();
}

void LinuxPriority::becomeOrdinary() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_wanted)
        becomeOrdinaryThread(m_tid, m_nice);
}

// The helper thread: asks RealtimeKit for every raise, and undoes a grant that came after the
// run had already ended.
void LinuxPriority::serve() {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, BusName);
    bool limitsRead = false;
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_quit || m_requests > 0; });
        if (m_quit)
            break;
        m_requests = 0;
        const pid_t tid = m_tid;
        const int nice = m_nice;
        lock.unlock();

        if (!limitsRead && bus.isConnected()) {
            readLimits(bus);
            limitsRead = true;
        }
        if (bus.isConnected() && !call(bus, QStringLiteral("MakeThreadRealtime"), tid,
                                       QVariant::fromValue(quint32(m_priority))))
            call(bus, QStringLiteral("MakeThreadHighPriority"), tid,
                 QVariant::fromValue(qint32(m_minNice)));

        lock.lock();
        if (!m_wanted || m_tid != tid)
            becomeOrdinaryThread(tid, nice);
    }
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(BusName);
}

// RealtimeKit grants real time only to a process whose RLIMIT_RTTIME is at most its limit:
// a thread that runs that long without sleeping is stopped by the kernel.
void LinuxPriority::readLimits(QDBusConnection& bus) {
    long long rtTime = RealtimeKitRtTimeUsec;
    if (const QVariant v = property(bus, QStringLiteral("RTTimeUSecMax")); v.isValid())
        rtTime = v.toLongLong();
    if (const QVariant v = property(bus, QStringLiteral("MaxRealtimePriority")); v.isValid())
        m_priority = std::min(RealtimePriority, v.toInt());
    if (const QVariant v = property(bus, QStringLiteral("MinNiceLevel")); v.isValid())
        m_minNice = v.toInt();
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(rtTime))) {
        limit.rlim_cur = limit.rlim_max = rlim_t(rtTime);
        setrlimit(RLIMIT_RTTIME, &limit);
    }
}
