// The window in both layouts: every control where it belongs, drawn in the right order,
// reached in the right tab order, and the panel hidden and shown one setting at a time.

#include <functional>

#include <QAccessible>
#include <QGroupBox>
#include <QStyleOptionButton>
#include <QtTest>

#include "rig.h"
#include "run/partner.h"

namespace {

// One control's expected place. The four numbers are measured from the top left corner of the
// named parent, as QWidget::geometry() is, so rows under "Frame1" are offsets inside the frame and
// not in the window.
struct Expected {
    const char* name;
    const char* parent;
    int left, top, width, height; // twips
};

// 4:3 places; rows differing in the 16:9 build are listed separately below.
const Expected controls4x3[] = {
    {"Command5", "Form1", 12000, 9960, 2055, 615},
    {"Command4", "Form1", 13440, 6240, 1335, 495},
    {"Check3", "Form1", 11400, 5160, 3375, 495},
    {"Check2", "Form1", 11400, 4560, 3375, 495},
    {"Check1", "Form1", 11400, 3960, 3375, 495},
    {"Command3", "Form1", 12120, 3360, 495, 255},
    {"Command1", "Form1", 12120, 3120, 495, 255},
    {"Command2", "Form1", 11280, 6240, 1335, 495},
    {"Frame1", "Form1", 10800, 240, 4455, 6735},
    {"Label4", "Frame1", 960, 1920, 1095, 375},
    {"Label3", "Frame1", 3000, 1920, 1095, 375},
    {"Label7", "Frame1", 2880, 840, 1095, 855},
    {"Label6", "Frame1", 480, 840, 1935, 855},
    {"Label5", "Frame1", 1920, 2880, 2175, 495},
    {"Label2", "Frame1", 480, 2880, 735, 495},
    {"WindowsMediaPlayer1", "Form1", 240, 9960, 5295, 855},
    {"Label1", "Form1", 5280, 6600, 5895, 2295},
};

// A complete table, with rows that equal the 4:3 ones (WindowsMediaPlayer1, Label4) repeated,
// because controlsAndLamps reads one table or the other and never merges them. A control added to
// the window needs a row in both.
const Expected controls16x9[] = {
    {"Command5", "Form1", 15480, 9840, 2055, 615},
    {"Command4", "Form1", 16920, 6240, 1335, 495},
    {"Check3", "Form1", 14640, 5160, 3375, 495},
    {"Check2", "Form1", 14640, 4560, 3375, 495},
    {"Check1", "Form1", 14640, 3960, 3375, 495},
    {"Command3", "Form1", 15480, 3360, 495, 255},
    {"Command1", "Form1", 15480, 3120, 495, 255},
    {"Command2", "Form1", 14640, 6240, 1335, 495},
    {"Frame1", "Form1", 13920, 240, 4935, 6735},
    {"Label4", "Frame1", 960, 1920, 1095, 375},
    {"Label3", "Frame1", 3000, 1920, 1095, 375},
    {"Label7", "Frame1", 3000, 840, 1095, 855},
    {"Label6", "Frame1", 600, 840, 1935, 855},
    {"Label5", "Frame1", 2280, 2880, 2175, 495},
    {"Label2", "Frame1", 720, 2880, 735, 495},
    {"WindowsMediaPlayer1", "Form1", 240, 9960, 5295, 855},
    {"Label1", "Form1", 6720, 6240, 5895, 2295},
};

// Lamp i: target left, top; decoy left, top (4:3).
const int lamps4x3[8][4] = {
    {8040, 3120, 8040, 2040}, {9000, 4080, 10080, 4080}, {8040, 5040, 8040, 6120},
    {7080, 4080, 6000, 4080}, {9000, 9360, 10080, 9360}, {7080, 9360, 6000, 9360},
    {2760, 5040, 2760, 6120}, {2760, 3120, 2760, 2040},
};

// Maps a data row's tag to its layout. Any name other than "16:9" gives 4:3, so a misspelt row
// would quietly test 4:3 a second time.
const Layout& layoutNamed(const QString& name) {
    return name == QLatin1String("16:9") ? layout16x9() : layout4x3();
}

// Twips to pixels at 15 to the pixel. Command5 in 4:3, {12000, 9960, 2055, 615}, becomes 800, 664,
// 137 by 41. The division drops remainders, so table values should be multiples of 15.
QRect px(int l, int t, int w, int h) {
    return QRect(l / 15, t / 15, w / 15, h / 15);
}

// Red sits in the lowest byte and blue in the third, the reverse of QRgb: 0x000000FF is pure red
// here. The top byte is ignored.
QColor rgb(quint32 bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Finds a control at any depth, so the labels inside Frame1 are found from the form too. A missing
// name ends the whole run through qFatal, since QVERIFY cannot be used in a function that returns
// a value; callers may therefore use the result unchecked.
QWidget* control(Form1& form, const char* name) {
    auto* w = form.findChild<QWidget*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Records the panel's visibility and enabled changes in the order they happen.
class SettingRecorder : public QObject {
public:
    // Grows until the test clears it; hideAndShowPanel does so before each new step, so that each
    // comparison sees that step alone.
    QStringList settings;

protected:
    // The ToParent events come when a widget's own hidden flag is switched, even if its parent is
    // out of sight, while plain Show and Hide follow what is really on screen. That is what lets
    // the test see Label2 hidden separately after Frame1 has gone. The cast holds because the
    // filter is installed on widgets only.
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::HideToParent)
            settings << o->objectName() + QLatin1String(" hidden");
        else if (e->type() == QEvent::ShowToParent)
            settings << o->objectName() + QLatin1String(" shown");
        else if (e->type() == QEvent::EnabledChange)
            settings << o->objectName() + (w->isEnabled() ? QLatin1String(" enabled")
                                                          : QLatin1String(" disabled"));
        // False lets the event go on to the widget, so recording changes nothing.
        return false;
    }
};

// Builds the 22 entries of one HidePanel or ShowPanel, in order; both go through the controls in
// the same sequence. The arguments carry their own leading space, as in " hidden". Label5 is left
// out because it has no setting of its own and vanishes with Frame1.
QStringList expectedPanelSettings(const QString& shown, const QString& enabled) {
    QStringList out;
    for (const char* n : {"Frame1", "Label2", "Label3", "Label4", "Label6", "Label7", "Command1",
                          "Command2", "Command3", "Command4", "Command5"})
        out << QLatin1String(n) + shown;
    // Command5 comes first here though it was last in the loop above: the order of enabling
    // differs from the order of showing, and the comparison is exact.
    for (const char* n : {"Command5", "Command1", "Command2", "Command3", "Command4"})
        out << QLatin1String(n) + enabled;
    for (const char* n : {"Check1", "Check2", "Check3"})
        out << QLatin1String(n) + shown;
    for (const char* n : {"Check1", "Check2", "Check3"})
        out << QLatin1String(n) + enabled;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, first calling the matching _data
// slot, if there is one, and then the test once for each row. Every test that needs a window
// builds its own Rig, so no state passes from one to the next.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void controlsAndLamps_data();
    void controlsAndLamps();
    void stackingAndTabOrder_data() { layouts(); }
    void stackingAndTabOrder();
    void colours_data() { layouts(); }
    void colours();
    void frame_data() { layouts(); }
    void frame();
    void accessibility();
    void readersTree_data() { layouts(); }
    void readersTree();
    void newWindow();
    void partnerTable();
    void hideAndShowPanel();
    void movedBack();
    void coveringWindow_data() { layouts(); }
    void coveringWindow();

private:
    // The column name and type must match QFETCH(QString, layout) in the tests, or the fetch fails
    // at run time. Tests without a _data slot run once, on one layout.
    void layouts() {
        QTest::addColumn<QString>("layout");
        QTest::newRow("4:3") << QStringLiteral("4:3");
        QTest::newRow("16:9") << QStringLiteral("16:9");
    }
};

void TestWindow::controlsAndLamps_data() {
    layouts();
}

void TestWindow::controlsAndLamps() {
    QFETCH(QString, layout);
    Rig rig(layoutNamed(layout));
    Form1& form = *rig.form;
    // The size is the same in both layouts; only the places and colours inside differ.
    QCOMPARE(form.size(), QSize(1467, 1000));
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.windowTitle(), QStringLiteral("Лампомер 1"));
    // QIcon does not enlarge its bitmaps, so a missing icon gives an empty size here and one
    // holding only smaller images gives a smaller size.
    QCOMPARE(form.windowIcon().pixmap(48, 48).size(), QSize(48, 48));

    const bool wide = layout == QLatin1String("16:9");
    for (const Expected& e : wide ? controls16x9 : controls4x3) {
        QWidget* w = control(form, e.name);
        // Checked before the geometry, because the same numbers under another parent would mean
        // another place in the window.
        QCOMPARE(w->parentWidget()->objectName(), QLatin1String(e.parent));
        QCOMPARE(w->geometry(), px(e.left, e.top, e.width, e.height));
    }
    // The lamps keep their pattern in 16:9 and move right by 1800 twips, 120 pixels: lamp 0's
    // target goes from x = 536 to x = 656, with its top unchanged at 208.
    const int shift = wide ? 1800 : 0;
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(form.Shape1[i]->geometry(), px(lamps4x3[i][0] + shift, lamps4x3[i][1], 495, 495));
        QCOMPARE(form.Shape2[i]->geometry(), px(lamps4x3[i][2] + shift, lamps4x3[i][3], 495, 495));
        QCOMPARE(form.Shape1[i]->borderColor(), wide ? 0x80000015u : 0x00555555u);
        QCOMPARE(form.Shape2[i]->borderColor(), wide ? 0x80000015u : 0x00555555u);
    }

    // Every caption in one bold face at one size, 90 points for the countdown, and fitting
    // its control: nothing is shrunk to fit.
    const QString family = form.Command2->font().family();
    // The search goes through all levels, so the labels in the frame are covered too. The family
    // is compared with that of Command2, which asks for one common face without naming it.
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
            qobject_cast<QGroupBox*>(w)) {
            QCOMPARE(w->font().family(), family);
            QVERIFY(w->font().bold());
            QCOMPARE(w->font().pointSizeF(), w == form.Label1 ? 90 : 14.25);
            // A font that is not installed is silently replaced by another; exactMatch fails then,
            // and the width checks below would be measuring the wrong face.
            QVERIFY2(QFontInfo(w->font()).exactMatch(), qPrintable(family));
        }
    }
    // The size hint counts the tick box and its gap as well as the text, so comparing the text
    // width alone would pass captions that are cut off.
    for (QCheckBox* c : {form.Check1, form.Check2, form.Check3})
        QVERIFY2(c->sizeHint().width() <= c->width(), qPrintable(c->text()));
    for (QPushButton* b :
         {form.Command1, form.Command2, form.Command3, form.Command4, form.Command5}) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        // The style says how much room is left inside the button's border; the full button size
        // would be too generous.
        const QRect space = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const QFontMetrics fm(b->font());
        // Height is measured on the ink of the letters and not on the line height, which includes
        // blank room above and below. Command1 and Command3 are only 17 pixels high (255 / 15), so
        // a whole line need not fit where "+" and "-" do.
        QVERIFY2(fm.horizontalAdvance(b->text()) <= space.width() &&
                     fm.tightBoundingRect(b->text()).height() <= space.height(),
                 qPrintable(b->text()));
    }
    // The widest text each label shows; the two headings break into their two words.
    const std::pair<QLabel*, const char*> widest[] = {{form.Label2, "0,85"},
                                                      {form.Label3, "50"},
                                                      {form.Label4, "50"},
                                                      {form.Label5, "Интервал, сек"},
                                                      {form.Label6, "ПОГАШЕНО ЛАМП"},
                                                      {form.Label7, "ВСЕГО ЛАМП"}};
    // boundingRect wraps at spaces only, and a single word wider than the label makes the result
    // wider than the label, which the width check catches.
    for (const auto& [l, text] : widest) {
        const QFontMetrics fm(l->font());
        const QRect need =
            fm.boundingRect(l->contentsRect(), Qt::TextWordWrap, QString::fromUtf8(text));
        QVERIFY2(need.width() <= l->width() && need.height() <= l->height(), text);
        // Height divided by line spacing gives the number of lines. A heading that stayed on one
        // line would fit and still be wrong, so the count is checked as well as the size.
        const int lines = need.height() / fm.lineSpacing();
        QCOMPARE(lines, l == form.Label6 || l == form.Label7 ? 2 : 1);
    }
    const QFontMetrics countdown(form.Label1->font());
    QVERIFY(countdown.horizontalAdvance(QStringLiteral("СТАРТ")) <= form.Label1->width());
    QVERIFY(countdown.tightBoundingRect(QStringLiteral("СТАРТ")).height() <= form.Label1->height());
    // alignment() also holds the vertical flags, so they are masked off before comparing.
    QCOMPARE(form.Label6->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(form.Label7->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(form.Label5->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

void TestWindow::stackingAndTabOrder() {
    QFETCH(QString, layout);
    Rig rig(layoutNamed(layout));
    Form1& form = *rig.form;

    // Topmost first.
    QStringList expected = {"Command5", "Command4", "Check3",   "Check2", "Check1",
                            "Command3", "Command1", "Command2", "Frame1", "WindowsMediaPlayer1",
                            "Label1"};
    // The lamps follow the controls, from number 7 down to 0, with the whole Shape2 group above
    // the whole Shape1 group.
    for (int i = 7; i >= 0; --i)
        expected << QStringLiteral("Shape2(%1)").arg(i);
    for (int i = 7; i >= 0; --i)
        expected << QStringLiteral("Shape1(%1)").arg(i);
    // Qt keeps child widgets from bottom to top in children(), and raise() moves one to the end;
    // prepending turns the list round. Every child widget is listed, so an extra unnamed one would
    // also break the comparison.
    auto topmostFirst = [](QWidget* parent) {
        QStringList names;
        for (QObject* o : parent->children()) {
            if (o->isWidgetType())
                names.prepend(o->objectName());
        }
        return names;
    };
    QCOMPARE(topmostFirst(&form), expected);
    QCOMPARE(topmostFirst(form.Frame1),
             QStringList({"Label4", "Label3", "Label7", "Label6", "Label5", "Label2"}));

    // Only buttons and check boxes take the focus, in this order, starting with ПУСК.
    QCOMPARE(form.focusWidget(), form.Command2);
    QStringList chain;
    QWidget* w = form.Command2;
    // The focus chain is a ring through all the widgets of the window, labels and lamps included.
    // The walk starts at Command2 and ends when it comes round to it, keeping only those that Tab
    // can stop at.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form.Command2);
    QCOMPARE(chain, QStringList({"Command2", "Command1", "Command3", "Check1", "Check2", "Check3",
                                 "Command4", "Command5"}));

    // With nothing focused (the panel back after a run) Tab starts from the window itself:
    // the first control after it must be ПУСК, not ВЫХОД.
    w = form.nextInFocusChain();
    // This loop has no other exit, but it is reached only after the chain comparison above has
    // shown that the ring holds widgets that take Tab.
    while (!(w->focusPolicy() & Qt::TabFocus))
        w = w->nextInFocusChain();
    QCOMPARE(w, form.Command2);
}

void TestWindow::colours() {
    QFETCH(QString, layout);
    Rig rig(layoutNamed(layout));
    Form1& form = *rig.form;
    const QColor back = rgb(layout == QLatin1String("16:9") ? 0x00404040 : 0x00363636);
    const QColor green(0, 255, 0);

    QCOMPARE(form.palette().color(QPalette::Window), back);
    QWidget* panelParts[] = {form.Frame1, form.Label2, form.Label3, form.Label4, form.Label5,
                             form.Label6, form.Label7, form.Check1, form.Check2, form.Check3};
    // Each colour is read through the role the widget paints with, since setting another palette
    // entry would leave the drawn colour unchanged.
    for (QWidget* w : panelParts) {
        QCOMPARE(w->palette().color(w->backgroundRole()), back);
        QCOMPARE(w->palette().color(w->foregroundRole()), green);
        // Without auto fill the background colour is set but never painted.
        QVERIFY(w->autoFillBackground());
    }
    QCOMPARE(form.Label1->palette().color(form.Label1->foregroundRole()), QColor(255, 0, 0));
    QVERIFY(!form.Label1->autoFillBackground()); // the lamps show through
    QCOMPARE(form.Label1->font().bold(), true);
    // Buttons keep the platform's own face.
    QCOMPARE(form.Command2->palette().color(QPalette::Button),
             QApplication::palette().color(QPalette::Button));
}

// The frame as drawn: its caption on its top line, its inside the window's own colour, so
// that the labels on it show no rectangles of their own.
void TestWindow::frame() {
    QFETCH(QString, layout);
    Rig rig(layoutNamed(layout));
    QGroupBox* frame = rig.form->Frame1;
    // grab() draws the frame and its children without showing the window. The buttons and check
    // boxes lie over the frame but are children of Form1, so they are absent from the picture and
    // cannot upset the pixel counts.
    const QImage image = frame->grab().toImage();
    const QRgb back = rgb(layoutNamed(layout).backColor).rgb();
    // Separates background shades from text: the smoothed edges of green letters are mixed with
    // green and so are not grey.
    auto grey = [](QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); };
    // The margin of 60 takes in letter edges. Half green over 0x363636 is about (27, 154, 27) and
    // counts; a faint edge close to the background does not.
    auto green = [&](QRgb p) { return qGreen(p) > qRed(p) + 60 && qRed(p) == qBlue(p); };

    // The top line, right of the caption.
    int line = -1;
    // Goes down one column 20 pixels from the right edge, clear of the caption, and stops at the
    // first pixel that is not background. If there is none, line stays -1 and the check below
    // fails.
    for (int y = 0; y < 40 && line < 0; ++y) {
        if (image.pixel(image.width() - 20, y) != back)
            line = y;
    }
    QVERIFY(line >= 0);

    // Inside the line, every grey is the background: no shade of the frame's own.
    int odd = 0;
    // Starts 4 pixels below the line and keeps 4 from the other edges, so that the frame's own
    // border is not counted.
    for (int y = line + 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() - 4; ++x) {
            const QRgb p = image.pixel(x, y);
            if (grey(p) && p != back)
                ++odd;
        }
    }
    QCOMPARE(odd, 0);

    // The caption's rows, left of the frame's middle, and the line through them.
    int captionTop = -1, captionBottom = -1;
    // Forty rows are enough for the caption and stop short of Label6 and Label7, whose tops are at
    // 840 / 15 = 56; their green text would otherwise be taken for part of the caption.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < image.width() / 2; ++x) {
            if (green(image.pixel(x, y))) {
                captionTop = captionTop < 0 ? y : captionTop;
                captionBottom = y;
                break;
            }
        }
    }
    QVERIFY(captionTop >= 0);
    // Both comparisons are strict: the line must cross the letters, not touch their top or bottom
    // row.
    QVERIFY2(captionTop < line && line < captionBottom,
             qPrintable(QStringLiteral("line at %1, caption from %2 to %3")
                            .arg(line)
                            .arg(captionTop)
                            .arg(captionBottom)));
}

// What readers and test robots see: the window as a window, each count tied to its caption
// and named by the number it shows, each lamp named by its place and telling whether it is
// lit, and a reader told when it goes on or off.
void TestWindow::accessibility() {
    Rig rig;
    Form1& form = *rig.form;
    // Qt owns the interfaces it returns and keeps one for each object, so they are not deleted
    // here, and comparing pointers, as with head below, compares objects.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Лампомер 1"));

    const std::pair<QLabel*, QLabel*> counts[] = {
        {form.Label4, form.Label6}, {form.Label3, form.Label7}, {form.Label2, form.Label5}};
    for (const auto& [value, caption] : counts) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(value);
        QCOMPARE(a->text(QAccessible::Name), value->text());
        QCOMPARE(a->text(QAccessible::Description), caption->text());
        QAccessibleInterface* head = QAccessible::queryAccessibleInterface(caption);
        bool labelled = false;
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            labelled = labelled || (other == head && relation == QAccessible::Label);
        QVERIFY2(labelled, qPrintable(caption->text()));
    }
    // The name must follow the text as it changes, not be a copy taken when the label was made.
    form.Label3->setText(QStringLiteral("12"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Label3)->text(QAccessible::Name),
             QStringLiteral("12"));

    // Indexed like the lamp arrays and matching their positions: lamps 0 to 3 run clockwise round
    // the diamond from the top, 4 and 5 are the lower pair, 6 and 7 the left pair.
    const char* places[] = {"верх ромба",          "правая сторона ромба", "низ ромба",
                            "левая сторона ромба", "нижняя пара, правая",  "нижняя пара, левая",
                            "левая пара, нижняя",  "левая пара, верхняя"};
    for (int i = 0; i < 8; ++i) {
        for (Lamp* lamp : {form.Shape1[i], form.Shape2[i]}) {
            const QString kind = lamp == form.Shape1[i] ? ", лампа-цель" : ", лампа-помеха";
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(lamp);
            QCOMPARE(a->role(), QAccessible::Graphic);
            QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(places[i]) + kind);
            QCOMPARE(a->text(QAccessible::Description), QStringLiteral("погашена"));
            QVERIFY(!a->state().checked);
        }
    }

    // Lit and put out (the events a reader hears are read over AT-SPI, tests/desktop).
    QAccessibleInterface* lamp = QAccessible::queryAccessibleInterface(form.Shape2[5]);
    // The interface was fetched before the colour changed, so this shows that the state is worked
    // out from the fill colour at each question.
    form.Shape2[5]->setFillColor(LitColor);
    QVERIFY(lamp->state().checked);
    QCOMPARE(lamp->text(QAccessible::Description), QStringLiteral("горит"));
    form.Shape2[5]->setFillColor(0x00FF00FF); // any other colour is unlit
    QVERIFY(!lamp->state().checked);
    QCOMPARE(lamp->text(QAccessible::Description), QStringLiteral("погашена"));
}

// The tree a reader walks: the panel's buttons and check boxes inside "Панель управления",
// where they lie, "ВЫХОД" below it beside the lamps; every object named, no placeholder,
// no control said to control the window, "+" and "-" named for what they do.
void TestWindow::readersTree() {
    QFETCH(QString, layout);
    Rig rig(layoutNamed(layout));
    Form1& form = *rig.form;
    auto iface = [](QObject* o) { return QAccessible::queryAccessibleInterface(o); };
    QAccessibleInterface* window = iface(&form);
    QAccessibleInterface* panel = iface(form.Frame1);
    QCOMPARE(panel->role(), QAccessible::Grouping);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Панель управления"));
    QCOMPARE(panel->parent(), window);

    QStringList inPanel, inWindow, unnamed;
    // A std::function because the lambda calls itself. A QVERIFY or QCOMPARE that fails inside
    // leaves only the current call; the failure is recorded, but the outer levels and the rest of
    // the test go on.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* c = a->child(i);
            QVERIFY(c);
            // Parent, child and index must agree in both directions, or a reader moving up and
            // down the tree would lose its place.
            QCOMPARE(c->parent(), a);
            QCOMPARE(a->indexOfChild(c), i);
            if (c->text(QAccessible::Name).isEmpty())
                unnamed << c->object()->objectName();
            for (const auto& [other, relation] : c->relations())
                QVERIFY2(!(relation & (QAccessible::Controller | QAccessible::Controlled)),
                         qPrintable(c->text(QAccessible::Name)));
            // Sorted by the parent in the accessible tree, which differs from the widget tree:
            // Command2 is a child of Form1 as a widget but must be found directly under the panel
            // here.
            if (c->role() == QAccessible::Button || c->role() == QAccessible::CheckBox)
                (a == panel ? inPanel : inWindow) << c->text(QAccessible::Name);
            walk(c);
        }
    };
    walk(window);
    QCOMPARE(unnamed, QStringList());
    QStringList overFrame = {"ПУСК",
                             "СБРОС",
                             "Увеличить интервал",
                             "Уменьшить интервал",
                             "Световые помехи",
                             "Звуковые помехи",
                             "Перестройка навыка"};
    // Both lists are sorted because this check is about which controls are in the panel, not their
    // order.
    inPanel.sort();
    overFrame.sort();
    QCOMPARE(inPanel, overFrame);
    QCOMPARE(inWindow, QStringList({"ВЫХОД"}));
    // An index of -1 means it is no child of the window: the hidden player must not appear to
    // readers.
    QCOMPARE(window->indexOfChild(iface(form.WindowsMediaPlayer1)), -1);
    QCOMPARE(form.Command1->text(), QStringLiteral("+")); // the captions stay
    QCOMPARE(form.Command3->text(), QStringLiteral("-"));

    // The countdown caption speaks as a notification, and is named while it shows nothing.
    QAccessibleInterface* countdown = iface(form.Label1);
    QCOMPARE(countdown->role(), QAccessible::Notification);
    QCOMPARE(countdown->text(QAccessible::Name), QStringLiteral("Отсчёт"));
    form.Label1->setText(QStringLiteral("3"));
    QCOMPARE(countdown->text(QAccessible::Name), QStringLiteral("3"));

    // The panel's notices say the counts and the interval as they are when read.
    QStringList notices;
    // Only direct children of the panel are looked at, in tree order, so the interval notice must
    // come before the counts.
    for (int i = 0; i < panel->childCount(); ++i) {
        if (panel->child(i)->role() == QAccessible::Notification)
            notices << panel->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(notices, QStringList({"Интервал, сек 0,8", "ПОГАШЕНО ЛАМП 0, ВСЕГО ЛАМП 0"}));
    form.Label3->setText(QStringLiteral("50"));
    form.Label4->setText(QStringLiteral("7"));
    // Eight presses of "-" bring the interval from 0,8 to 0,4, where the notice must add that this
    // is the least. The counts are set by hand, so no run is needed.
    for (int i = 0; i < 8; ++i)
        form.Command3->click();
    QStringList after;
    for (int i = 0; i < panel->childCount(); ++i) {
        if (panel->child(i)->role() == QAccessible::Notification)
            after << panel->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(after,
             QStringList({"Интервал, сек 0,4, наименьший", "ПОГАШЕНО ЛАМП 7, ВСЕГО ЛАМП 50"}));
    // The "+" button repeats the interval notice as its description, so the value can be heard
    // from the button itself.
    QCOMPARE(iface(form.Command1)->text(QAccessible::Description),
             QStringLiteral("Интервал, сек 0,4, наименьший"));
}

void TestWindow::newWindow() {
    Rig rig;
    Form1& form = *rig.form;
    QCOMPARE(rig.lit(), QStringList());
    for (int i = 0; i < 8; ++i) {
        // 8421504 is 0x808080, a middle grey; its three bytes are equal, so the byte order does
        // not matter.
        QCOMPARE(form.Shape1[i]->fillColor(), 8421504u);
        QCOMPARE(form.Shape2[i]->fillColor(), 8421504u);
    }
    QCOMPARE(form.Label1->text(), QString());
    QCOMPARE(form.Label2->text(), QStringLiteral("0,8"));
    QCOMPARE(form.Label3->text(), QStringLiteral("0"));
    QCOMPARE(form.Label4->text(), QStringLiteral("0"));
    QCOMPARE(form.Label5->text(), QStringLiteral("Интервал, сек"));
    QCOMPARE(form.Label6->text(), QStringLiteral("ПОГАШЕНО ЛАМП"));
    QCOMPARE(form.Label7->text(), QStringLiteral("ВСЕГО ЛАМП"));
    QCOMPARE(form.Frame1->title(), QStringLiteral("Панель управления"));
    QCOMPARE(form.Command1->text(), QStringLiteral("+"));
    QCOMPARE(form.Command2->text(), QStringLiteral("ПУСК"));
    QCOMPARE(form.Command3->text(), QStringLiteral("-"));
    QCOMPARE(form.Command4->text(), QStringLiteral("СБРОС"));
    QCOMPARE(form.Command5->text(), QStringLiteral("ВЫХОД"));
    QCOMPARE(form.Check1->text(), QStringLiteral("Световые помехи"));
    QCOMPARE(form.Check2->text(), QStringLiteral("Звуковые помехи"));
    QCOMPARE(form.Check3->text(), QStringLiteral("Перестройка навыка"));
    // isHidden() reads the control's own flag. isVisible() would also depend on the window being
    // on screen.
    for (QCheckBox* c : {form.Check1, form.Check2, form.Check3})
        QVERIFY(!c->isChecked() && !c->isHidden() && c->isEnabled());
    // A default or auto-default button can be pressed by Enter without having the focus, so both
    // flags must be off.
    for (QPushButton* b :
         {form.Command1, form.Command2, form.Command3, form.Command4, form.Command5})
        QVERIFY(!b->isHidden() && b->isEnabled() && !b->isDefault() && !b->autoDefault());
    QVERIFY(form.WindowsMediaPlayer1->isHidden());

    // Timers: enabled flag and period at creation.
    const Timer* timers[] = {&form.Timer1, &form.Timer2, &form.Timer3, &form.Timer4, &form.Timer5,
                             &form.Timer6, &form.Timer7, &form.Timer8, &form.Timer9};
    const bool enabled[] = {true, true, true, true, true, true, false, false, false};
    const int period[] = {0, 0, 0, 111, 479, 800, 1000, 0, 4000};
    // The three arrays go by the same index: Timer4 is enabled with 111, Timer7 is disabled with
    // 1000. A disabled timer has its period set all the same.
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(timers[i]->enabled(), enabled[i]);
        QCOMPARE(timers[i]->interval(), period[i]);
    }
    const qint16 state[] = {form.counterA,     form.counterB,  form.counterC, form.currentLamp,
                            form.previousLamp, form.tickCount, form.noiseStep};
    for (qint16 v : state)
        QCOMPARE(v, qint16(0));

    // Start-up touches the task bar first: hide, then disable.
    QCOMPARE(rig.log.calls, QStringList({"find", "show 4660 0", "enable 4660 0"}));
}

// Besides matching partnerOf, the table must be made of pairs: if one lamp leads to another, that
// one leads back, and no lamp is its own partner. The first check also keeps the inner index
// within range, as long as partnerOf is.
void TestWindow::partnerTable() {
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(Partner[i], partnerOf[i]);
        QCOMPARE(Partner[Partner[i]], i);
        QVERIFY(Partner[i] != i);
    }
}

void TestWindow::hideAndShowPanel() {
    Rig rig;
    Form1& form = *rig.form;
    // A ticked box, a lit lamp and a caption are set first, so that a panel call that reset any of
    // them would show in the snapshot.
    form.Check2->setChecked(true);
    form.Shape1[3]->setFillColor(LitColor);
    form.Label1->setText(QStringLiteral("2"));

    SettingRecorder recorder;
    // Installed after the set-up above, so that only the panel calls are recorded.
    for (QWidget* w : form.findChildren<QWidget*>())
        w->installEventFilter(&recorder);

    // Takes what the user would see kept: label texts, button captions and ticks, and the lit
    // lamps. Visibility and enabling are left to the recorder.
    auto snapshot = [&] {
        QStringList s;
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (auto* l = qobject_cast<QLabel*>(w))
                s << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                s << b->text() << QString::number(b->isChecked());
        }
        s << rig.lit();
        return s;
    };
    const QStringList before = snapshot();
    QWidget* focus = form.focusWidget();

    form.HidePanel();
    QCOMPARE(recorder.settings, expectedPanelSettings(" hidden", " disabled"));
    QVERIFY(!form.Label5->isHidden()); // gone with the frame, its own flag still on
    // The frame is hidden but never disabled; disabling it would also disable its labels and add
    // entries to the record.
    QVERIFY(form.Frame1->isEnabled());
    QCOMPARE(snapshot(), before);

    recorder.settings.clear();
    form.HidePanel(); // hidden already: nothing changes
    QCOMPARE(recorder.settings, QStringList());

    form.ShowPanel();
    // The exact list also shows that each control gets its setting once, with no hiding or
    // disabling in between.
    QCOMPARE(recorder.settings, expectedPanelSettings(" shown", " enabled"));
    QCOMPARE(snapshot(), before);
    // The casts give the list one element type, which the compiler cannot work out from different
    // widget classes.
    for (QWidget* w : {static_cast<QWidget*>(form.Frame1), static_cast<QWidget*>(form.Command5),
                       static_cast<QWidget*>(form.Check3), static_cast<QWidget*>(form.Label7)})
        QVERIFY(!w->isHidden() && w->isEnabled());
    Q_UNUSED(focus);

    recorder.settings.clear();
    form.ShowPanel();
    QCOMPARE(recorder.settings, QStringList());
}

// The window is not movable: moved anyway (a window manager that ignores the hint), it goes
// back to where the program put it, once the move is over.
void TestWindow::movedBack() {
    Rig rig;
    Form1& form = *rig.form;
    form.show();
    // The position is read only once the window is on screen, because the window manager may still
    // place it before that.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint placed = form.pos();
    form.move(placed + QPoint(150, 100));
    // The move holds at first: the return is not made inside move() but later, from the event
    // loop.
    QCOMPARE(form.pos(), placed + QPoint(150, 100));
    // Two passes, because work queued while the first one handles the move may be left for the
    // second.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(form.pos(), placed);
}

// Where the desktop's bar cannot be withdrawn, the window asks to be full screen and covers
// the whole screen; the board sits in its middle, every pixel as the ordinary window draws
// it, with the panel shown and hidden, and the rest is black.
void TestWindow::coveringWindow() {
    QFETCH(QString, layout);
    Rig ordinary(layoutNamed(layout));
    // Passing false makes the Rig act as a desktop whose bar cannot be withdrawn; the other Rig is
    // the ordinary window to compare with.
    Rig covering(layoutNamed(layout), false);
    Form1& board = *ordinary.form;
    Form1& form = *covering.form;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(!(board.windowState() & Qt::WindowFullScreen));
    QVERIFY(form.windowState() & Qt::WindowFullScreen);
    QCOMPARE(form.size(), screen.size());
    // Equal limits fix the size, so the window cannot be resized away from the screen.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    board.show();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.geometry(), screen);

    // The board's place on the screen, with halves rounded down. On 1920 by 1080 it starts at
    // (1920 - 1467) / 2 = 226 and (1080 - 1000) / 2 = 40, which leaves one more pixel on the right
    // than on the left.
    const QRect middle(
        QPoint((screen.width() - board.width()) / 2, (screen.height() - board.height()) / 2),
        board.size());
    // The shown panel has to come first, since nothing in the loop brings it back after HidePanel.
    for (bool run : {false, true}) {
        if (run) {
            board.HidePanel();
            form.HidePanel();
        }
        // Both pictures are brought to one format, because images in different formats do not
        // compare as equal.
        const QImage all = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(all.copy(middle), board.grab().toImage().convertToFormat(QImage::Format_RGB32));
        // Two opposite screen corners, and points one pixel outside the board, where an offset of
        // a single pixel would show. The screen must be larger than the board on every side for
        // these points to exist.
        for (const QPoint p : {QPoint(0, 0), QPoint(all.width() - 1, all.height() - 1),
                               middle.topLeft() - QPoint(1, 1), middle.bottomRight() + QPoint(1, 1),
                               QPoint(middle.left() - 1, middle.center().y())})
            QCOMPARE(all.pixelColor(p), QColor(Qt::black));
    }
    // The covering window takes the keyboard once in its whole life here; showing it and hiding
    // the panel must not take it again.
    QCOMPARE(covering.keyboard.grabs, 1);
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because a Q_OBJECT class is defined in this .cpp, and its generated code has to be compiled
// here.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
