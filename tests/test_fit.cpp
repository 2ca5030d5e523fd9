// A screen too small for the window: the whole window shrinks alike until it fits, and only
// then. CTest runs this on small screens; the behaviour tests show the window at its own
// size on a screen where it fits.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QtTest>

#include "rig.h"
#include "window/fit.h"

namespace {

constexpr QSize Window(1467, 1000);

QRect px(const TwipRect& r) {
    return QRect(r.left / 15, r.top / 15, r.width / 15, r.height / 15);
}

// Whether the text a control shows lies whole in the space its style draws it in.
bool captionWhole(QWidget* w) {
    QString text;
    QRect space;
    QStyleOptionButton opt;
    opt.initFrom(w);
    bool wrap = false;
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        text = c->text();
        space = w->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, w);
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        text = b->text();
        space = w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        text = l->text();
        space = l->contentsRect();
        wrap = l->wordWrap();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        text = g->title();
        space = w->rect().adjusted(8, 0, -8, 0);
    }
    if (text.isEmpty())
        return true;
    const QFontMetricsF fm(w->font());
    if (qobject_cast<QAbstractButton*>(w)) {
        // Its line centred in the space, and clipped there.
        const QRectF line(space);
        const double baseline = line.center().y() - fm.height() / 2 + fm.ascent();
        const QRectF ink = fm.tightBoundingRect(text).translated(0, baseline);
        if (ink.top() < line.top() || ink.bottom() > line.bottom())
            return false;
    }
    const QSizeF need =
        wrap ? fm.boundingRect(QRectF(0, 0, space.width(), 1e6), Qt::TextWordWrap, text).size()
             : QSizeF(fm.horizontalAdvance(text), fm.tightBoundingRect(text).height());
    return need.width() <= space.width() && need.height() <= space.height();
}

} // namespace

class TestFit : public QObject {
    Q_OBJECT

private slots:
    // The available area as the platform reports it, in logical pixels: a device pixel
    // ratio of 2 halves the screen's pixels, a panel takes its height off.
    void scale_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("shown");
        const auto row = [](const char* name, QSize available, QSize shown) {
            QTest::newRow(name) << available << shown;
        };
        row("1920x1080, panel of 40", {1920, 1040}, Window);
        row("1920x1080 at ratio 2 of 3840x2160", {1920, 1080}, Window);
        row("exactly the window", Window, Window);
        row("1600x1200", {1600, 1200}, Window);
        row("800x600", {800, 600}, {800, 545});
        row("800x600, panel of 40: still the width", {800, 560}, {800, 545});
        row("1920x1080 at ratio 2", {960, 540}, {792, 540});
        row("1366x768", {1366, 768}, {1127, 768});
        row("1366x768, task bar of 40", {1366, 728}, {1068, 728});
        row("1366x768 at 125 %, task bar of 48", {1093, 576}, {845, 576});
        row("1280x1024, panel of 30", {1280, 994}, {1280, 873});
        row("2560x1440 at ratio 1.5", {1707, 960}, {1408, 960});
        row("one pixel short in height", {1920, 999}, {1466, 999});
        row("one pixel short in width", {1466, 1200}, {1466, 999});
        row("no screen known", {0, 0}, Window);
    }
    void scale() {
        QFETCH(QSize, available);
        QFETCH(QSize, shown);
        const double s = fitScale(Window, available);
        QVERIFY(s > 0 && s <= 1);
        // Where the window fits it keeps its own size exactly, not a rounded one.
        if (shown == Window)
            QCOMPARE(s, 1.0);
        QCOMPARE(scaledRect(QRect(QPoint(), Window), s).size(), shown);
    }

    // Edge by edge: controls that touch still touch, and a control inside another stays in.
    void rectangles_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("0.545") << 800.0 / 1467;
        QTest::newRow("0.54") << 0.54;
        QTest::newRow("0.9") << 0.9;
    }
    void rectangles() {
        QFETCH(double, scale);
        const QRect a(10, 20, 33, 33), b(43, 20, 33, 33), frame(720, 16, 297, 449);
        const QRect sa = scaledRect(a, scale), sb = scaledRect(b, scale);
        QCOMPARE(sa.right() + 1, sb.left());
        QCOMPARE(sa.top(), sb.top());
        QVERIFY(scaledRect(frame, scale).contains(scaledRect(frame.adjusted(5, 5, -5, -5), scale)));
        QCOMPARE(scaledRect(a, 1), a);
    }

    // The real window on this process's screen: all of it in view, each control shrunk by
    // the window's factor, and ВЫХОД still ends the program.
    void windowOnThisScreen_data() {
        QTest::addColumn<QString>("layout");
        QTest::newRow("4:3") << QStringLiteral("4:3");
        QTest::newRow("16:9") << QStringLiteral("16:9");
    }
    void windowOnThisScreen() {
        QFETCH(QString, layout);
        const Layout& l = layout == QLatin1String("16:9") ? layout16x9() : layout4x3();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        if (available.width() >= Window.width() && available.height() >= Window.height())
            QSKIP("this screen holds the whole window");
        Rig rig(l);
        Form1& form = *rig.form;
        form.show();
        const double s = fitScale(Window, available.size());
        QVERIFY(s < 1);
        QCOMPARE(form.size(), scaledRect(QRect(QPoint(), Window), s).size());
        QVERIFY2(available.contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                                .arg(form.x())
                                .arg(form.y())
                                .arg(form.width())
                                .arg(form.height())));

        const std::pair<QWidget*, TwipRect> placed[] = {
            {form.Command5, l.Command5}, {form.Command4, l.Command4}, {form.Command2, l.Command2},
            {form.Command1, l.Command1}, {form.Command3, l.Command3}, {form.Check3, l.Check3},
            {form.Frame1, l.Frame1},     {form.Label3, l.Label3},     {form.Label4, l.Label4},
            {form.Label1, l.Label1}};
        for (const auto& [w, twips] : placed)
            QCOMPARE(w->geometry(), scaledRect(px(twips), s));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(form.Shape1[i]->geometry(),
                     scaledRect(px({l.Shape1[i].left, l.Shape1[i].top, LampSize, LampSize}), s));
            QCOMPARE(form.Shape2[i]->geometry(),
                     scaledRect(px({l.Shape2[i].left, l.Shape2[i].top, LampSize, LampSize}), s));
        }
        // Everything the subject or the operator must see lies inside the window.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&form))
                continue;
            const QRect inWindow(w->mapTo(&form, QPoint()), w->size());
            QVERIFY2(form.rect().contains(inWindow), qPrintable(w->objectName()));
        }
        // Every caption whole in the space its control's style gives it.
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (w->isVisibleTo(&form))
                QVERIFY2(captionWhole(w), qPrintable(w->objectName()));
        }
        // The captions shrink with their controls.
        for (QWidget* w : std::initializer_list<QWidget*>{form.Command5, form.Label3, form.Check1})
            QVERIFY2(w->font().pointSizeF() <= 14.25 * s + 1e-9, qPrintable(w->objectName()));
        QVERIFY(form.Label1->font().pointSizeF() <= 90 * s + 1e-9);

        QTest::mouseClick(form.Command5, Qt::LeftButton);
        QCOMPARE(rig.log.calls.mid(rig.log.calls.size() - 4),
                 QStringList({"find", QStringLiteral("show %1 5").arg(rig.taskBar.handle),
                              QStringLiteral("enable %1 1").arg(rig.taskBar.handle), "end"}));
    }
};

QTEST_MAIN(TestFit)
#include "test_fit.moc"
