// The search for the desktop's panels in a window tree: under no window manager they are
// children of the root, under one they are clients inside its frames. Where a window manager's
// own bar lies, and what is kept of a panel while it is withdrawn.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <QRect>
#include <QtTest>

#include "platform/x11/docks.h"

// QTest needs the type known to Qt's meta-type system before a data column can hold it; the states
// column below does.
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)

namespace {

// A tree written as words: "A>B" B is a child of A, "B=dock" / "B=client" its kind (others
// are frames or plain windows), "A*B" B is in the client list of root A. Roots are named r...
class WordTree : public docks::Tree {
public:
    // The words may come in any order, since id() makes a window at its first mention. Children
    // and clients keep the order they are written in, and the expected results depend on that.
    explicit WordTree(const QString& words) {
        for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (w.contains(QLatin1Char('>'))) {
                const QStringList p = w.split(QLatin1Char('>'));
                m_children[id(p[0])].push_back(id(p[1]));
            } else if (w.contains(QLatin1Char('='))) {
                const QStringList p = w.split(QLatin1Char('='));
                // Any kind but "dock" counts as 2, a client. Windows given no kind stay out of the
                // map and are reported as 0.
                m_kinds[id(p[0])] = p[1] == QLatin1String("dock") ? 1 : 2;
            } else if (w.contains(QLatin1Char('*'))) {
                const QStringList p = w.split(QLatin1Char('*'));
                m_clients[id(p[0])].push_back(id(p[1]));
            }
        }
    }

    // The map is sorted by name, so r1 comes before r2 wherever they stand in the text. A window
    // that is no root must not have a name starting with r, or it would be searched as one.
    std::vector<docks::Window> roots() override {
        std::vector<docks::Window> out;
        for (const auto& [name, window] : m_ids) {
            if (name.startsWith(QLatin1Char('r')))
                out.push_back(window);
        }
        return out;
    }
    std::vector<docks::Window> clients(docks::Window root) override { return m_clients[root]; }
    // Gives one list per window asked about, in the same order and empty for a leaf, so that an
    // answer can be matched to its window by position.
    std::vector<std::vector<docks::Window>>
    children(const std::vector<docks::Window>& windows) override {
        std::vector<std::vector<docks::Window>> out;
        for (const docks::Window w : windows)
            out.push_back(m_children[w]);
        return out;
    }
    // Besides answering by position, this notes whose kind was wanted; find() uses the notes to
    // prove that the search stayed out of clients and panels.
    std::vector<int> kinds(const std::vector<docks::Window>& windows) override {
        std::vector<int> out;
        for (const docks::Window w : windows) {
            asked.insert(name(w));
            out.push_back(m_kinds.count(w) ? m_kinds[w] : 0);
        }
        return out;
    }

    QStringList names(const std::vector<docks::Window>& windows) const {
        QStringList out;
        for (const docks::Window w : windows)
            out << name(w);
        return out;
    }

    std::set<QString> asked;

private:
    // Numbers follow first mention: the first name gets 0x100, the second 0x101. No window is ever
    // 0.
    docks::Window id(const QString& name) {
        auto it = m_ids.find(name);
        if (it == m_ids.end())
            it = m_ids.emplace(name, docks::Window(0x100 + m_ids.size())).first;
        return it->second;
    }
    QString name(docks::Window w) const {
        for (const auto& [n, window] : m_ids) {
            if (window == w)
                return n;
        }
        return QString();
    }

    std::map<QString, docks::Window> m_ids;
    std::map<docks::Window, std::vector<docks::Window>> m_children, m_clients;
    std::map<docks::Window, int> m_kinds;
};

} // namespace

class TestDocks : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void liesAsBar_data();
    void liesAsBar();
    void keptAsText_data();
    void keptAsText();
};

// The second column is the exact result, order included: panels from the client list come first,
// in the list's order, then those met only in the tree.
void TestDocks::find_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("docks");
    QTest::newRow("no window manager: docks are the root's children")
        << "r>p r>app r>q p=dock app=client q=dock"
        << "p q";
    QTest::newRow("a frame around each client (openbox, xfwm4)")
        << "r>f1 f1>p p=dock r>f2 f2>deco f2>app app=client r*p r*app"
        << "p";
    // Here the panel is four levels below the root and still found by the tree alone; in the two
    // rows after the next it is five levels down, out of reach unless the client list names it.
    QTest::newRow("frame, wrapper, client") << "r>f f>wrap wrap>inner inner>p p=dock"
                                            << "p";
    QTest::newRow("too deep for the tree, but a client of the manager")
        << "r>a a>b b>c c>d d>p p=dock r*p"
        << "p";
    QTest::newRow("too deep and no client list") << "r>a a>b b>c c>d d>p p=dock"
                                                 << "";
    // The tree meets p1 first, but the list names p3 first, and the list wins. Each panel can be
    // reached both ways and must still appear once.
    QTest::newRow("several panels, each found once")
        << "r>f1 f1>p1 r>f2 f2>p2 r>f3 f3>p3 p1=dock p2=dock p3=dock r*p3 r*p1 r*p2"
        << "p3 p1 p2";
    QTest::newRow("nothing inside a client or a panel is a panel")
        << "r>f f>app app=client app>embedded embedded=dock r>p p=dock p>plug plug=dock"
        << "p";
    QTest::newRow("a panel withdrawn back to the root, another framed")
        << "r>p1 p1=dock r>f f>p2 p2=dock r*p2"
        << "p2 p1";
    QTest::newRow("two screens") << "r1>p1 p1=dock r2>f f>p2 p2=dock"
                                 << "p1 p2";
    QTest::newRow("no panel at all") << "r>f f>app app=client r*app"
                                     << "";
    // The listed window has no kind, so kinds() answers 0 for it; it must be passed over without
    // ending the search.
    QTest::newRow("a listed client that has gone") << "r*gone r>p p=dock"
                                                   << "p";
}

void TestDocks::find() {
    QFETCH(QString, tree);
    // This local does not hide the namespace docks: before "::" the compiler looks up only
    // namespaces and types, so docks::find below still resolves.
    QFETCH(QString, docks);
    WordTree words(tree);
    const QStringList found = words.names(docks::find(words));
    // Comparing the joined names checks order and duplicates too; an empty result joins to the
    // empty text of the rows without a panel.
    QCOMPARE(found.join(QLatin1Char(' ')), docks);
    // Clients keep their insides to themselves: nothing below one is even asked about.
    QVERIFY(!words.asked.count(QStringLiteral("embedded")));
    QVERIFY(!words.asked.count(QStringLiteral("plug")));
}

void TestDocks::liesAsBar_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("bar");
    // On a 1920 x 1080 screen.
    QTest::newRow("IceWM's task bar, along the bottom") << QRect(0, 1054, 1920, 26) << true;
    QTest::newRow("a bar along the top") << QRect(0, 0, 1920, 24) << true;
    // 1280 of 1920 is two thirds of the edge, and 1050 + 30 = 1080 touches the bottom.
    QTest::newRow("two thirds of the bottom, centred") << QRect(320, 1050, 1280, 30) << true;
    QTest::newRow("down the left edge") << QRect(0, 0, 48, 1080) << true;
    // 1873 + 48 = 1921, one pixel beyond the screen, so reaching past an edge must count as
    // touching it.
    QTest::newRow("down the right edge, a border past it") << QRect(1873, 0, 48, 1080) << true;
    // It touches the bottom, but 900 is less than 960, half the width.
    QTest::newRow("under half of the edge") << QRect(0, 1050, 900, 30) << false;
    // 1049 + 30 = 1079, one short of 1080: a gap of a single pixel is enough to refuse it.
    QTest::newRow("along the bottom but a pixel above it") << QRect(0, 1049, 1920, 30) << false;
    QTest::newRow("a maximized window's frame") << QRect(0, 0, 1920, 1080) << false;
    // It spans the whole bottom edge, yet its 380 pixels exceed 270, a quarter of the height.
    QTest::newRow("wide and deep: more than a quarter down") << QRect(0, 700, 1920, 380) << false;
    QTest::newRow("off the screen (a window manager's hidden helper)")
        << QRect(-100, -100, 1, 1) << false;
    QTest::newRow("a small window in the middle") << QRect(800, 500, 300, 30) << false;
    QTest::newRow("nothing") << QRect(0, 1080, 0, 0) << false;
}

void TestDocks::liesAsBar() {
    QFETCH(QRect, window);
    QFETCH(bool, bar);
    QCOMPARE(docks::liesAsBar(window.x(), window.y(), window.width(), window.height(), 1920, 1080),
             bar);
}

void TestDocks::keptAsText_data() {
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("hasDesktop");
    QTest::addColumn<quint32>("desktop");
    QTest::addColumn<std::vector<std::uint32_t>>("states");
    // All 32 bits set: the number must come back from the text unsigned and unclipped.
    QTest::newRow("on every desktop, sticky, out of the task bar and pager")
        << false << true << quint32(0xFFFFFFFF) << std::vector<std::uint32_t>{301, 302, 303};
    QTest::newRow("on desktop 0, no state")
        << false << true << quint32(0) << std::vector<std::uint32_t>{};
    // Desktop is 0 as in the row before, so only hasDesktop tells "on the first desktop" from "on
    // none".
    QTest::newRow("no desktop of its own")
        << false << false << quint32(0) << std::vector<std::uint32_t>{400};
    QTest::newRow("a window manager's bar")
        << true << false << quint32(0) << std::vector<std::uint32_t>{};
}

// What the watcher is told, and what a window records, is what it was.
void TestDocks::keptAsText() {
    QFETCH(bool, bar);
    QFETCH(bool, hasDesktop);
    QFETCH(quint32, desktop);
    QFETCH(std::vector<std::uint32_t>, states);
    const docks::Kept kept{bar, hasDesktop, desktop, states};
    const docks::Kept back = docks::decode(docks::encode(kept));
    QCOMPARE(back.bar, bar);
    QCOMPARE(back.hasDesktop, hasDesktop);
    QCOMPARE(back.desktop, desktop);
    QCOMPARE(back.states, states);
    // Nothing usable from a line cut short: no desktop and no state to set.
    const docks::Kept cut = docks::decode("0 1");
    QVERIFY(!cut.hasDesktop && cut.states.empty());
}

// Needs no display: the trees are made of words and the rest is arithmetic and text.
QTEST_GUILESS_MAIN(TestDocks)
#include "test_docks.moc"
