#include "window/form.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWindow>

#include "keys/keys.h"
#include "platform/destroywatch.h"
#include "platform/offtaskbar.h"
#include "window/accessibility.h"
#include "window/colors.h"
#include "window/fit.h"
#include "window/lamp.h"

#include "icon.xpm"

namespace {

constexpr int TwipsPerPixel = 15;
constexpr double PanelPointSize = 14.25;
constexpr double CountdownPointSize = 90;

// At `scale`, the factor by which the window shrinks to fit a small screen.
QRect toPixels(const TwipRect& r, double scale) {
    return scaledRect(QRect(r.left / TwipsPerPixel, r.top / TwipsPerPixel, r.width / TwipsPerPixel,
                            r.height / TwipsPerPixel),
                      scale);
}

QFont captionFont(const QString& family, double pointSize) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// A control that shows text: the widest text it will show, and at which size; `text` is the
// one it shows first.
struct Caption {
    QWidget* widget;
    QString widest;
    double pointSize;
    QString text;
};

void setCaptionText(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

// Where the control draws its text, as its style lays it out.
QRect textSpace(QWidget* w) {
    QStyleOptionButton opt;
    opt.initFrom(w);
    if (qobject_cast<QCheckBox*>(w))
        return w->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, w);
    if (qobject_cast<QPushButton*>(w))
        return w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->contentsRect();
    return w->rect().adjusted(8, 0, -8, 0); // a frame's title
}

// The button's own style, but its caption may take all of the face inside the frame's edge:
// for a button shrunk so far that the style's margins leave its caption no room.
class WholeFaceStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_PushButtonContents)
            return option->rect.adjusted(2, 1, -2, -1);
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

void useWholeFace(QWidget* button) {
    auto* style = new WholeFaceStyle(QStyleFactory::create(button->style()->name()));
    style->setParent(button);
    button->setStyle(style);
}

bool fits(const QFont& font, const Caption& c) {
    const QFontMetricsF fm(font);
    const QRectF space = textSpace(c.widget);
    auto* label = qobject_cast<QLabel*>(c.widget);
    if (label && label->wordWrap()) {
        const QSizeF need =
            fm.boundingRect(QRectF(0, 0, space.width(), 1e6), Qt::TextWordWrap, c.widest).size();
        return need.width() <= space.width() && need.height() <= space.height();
    }
    if (fm.horizontalAdvance(c.widest) > space.width())
        return false;
    // A button or a check box centres the text's line in its space and clips it there: the
    // ink must lie inside, where that puts it (a "+" sits above the middle of its line).
    if (qobject_cast<QAbstractButton*>(c.widget)) {
        const double baseline = space.center().y() - fm.height() / 2 + fm.ascent();
        const QRectF ink = fm.tightBoundingRect(c.widest).translated(0, baseline);
        return ink.top() >= space.top() && ink.bottom() <= space.bottom();
    }
    return fm.tightBoundingRect(c.widest).height() <= space.height();
}

// One bold face with every Cyrillic glyph, so that no caption mixes faces, and in which
// every caption fits at its own size: the first such of the faces we know, else any; where
// none fits, the first of them there is.
QString captionFamily(const std::vector<Caption>& captions) {
    const QStringList cyrillic = QFontDatabase::families(QFontDatabase::Cyrillic);
    const QStringList known = {QStringLiteral("Comic Sans MS"), QStringLiteral("PT Sans"),
                               QStringLiteral("Liberation Sans Narrow"),
                               QStringLiteral("DejaVu Sans Condensed")};
    QStringList candidates;
    for (const QString& family : known + cyrillic) {
        if (cyrillic.contains(family) && !candidates.contains(family))
            candidates << family;
    }
    for (const QString& family : std::as_const(candidates)) {
        if (std::all_of(captions.begin(), captions.end(), [&](const Caption& c) {
                return fits(captionFont(family, c.pointSize), c);
            }))
            return family;
    }
    return candidates.isEmpty() ? QFont().family() : candidates.first();
}

void paint(QWidget* w, quint32 back, quint32 text) {
    w->setBackgroundRole(QPalette::Window);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(back, pal));
    pal.setColor(QPalette::WindowText, toQColor(text, pal));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

Form1::Form1(const Layout& layout, const Platform& platform, QWidget* parent)
    // The selector's timers only stir its counters between lamps: loose timing is enough.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), Timer1(platform.clock, Timing::Loose),
      Timer2(platform.clock, Timing::Loose), Timer3(platform.clock, Timing::Loose),
      Timer4(platform.clock, Timing::Loose), Timer5(platform.clock, Timing::Loose),
      Timer6(platform.clock, Timing::Loose), Timer7(platform.clock), Timer8(platform.clock),
      Timer9(platform.clock), m_platform(platform) {
    prepareAccessibility();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Лампомер 1"));
    setWindowIcon(QIcon(QPixmap(icon_xpm)));
    // All of the window in view: on a screen too small for it, every place, size and font
    // shrinks by one factor.
    const QSize size(22005 / TwipsPerPixel, 15000 / TwipsPerPixel);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Where the desktop's bar cannot be withdrawn, the window covers it: the whole screen.
    const bool cover = screen && !platform.taskBar.withdrawable();
    if (screen)
        m_scale =
            fitScale(size, cover ? screen->geometry().size() : screen->availableGeometry().size());
    setFixedSize(scaledRect(QRect(QPoint(), size), m_scale).size());
    paint(this, layout.backColor, PanelTextColor);

    createControls(layout);
    connectHandlers();
    installAccessibility(*this);

    // The selector's timers run from creation; the others wait for their owners.
    for (Timer* t : {&Timer1, &Timer2, &Timer3, &Timer4, &Timer5, &Timer6})
        t->setEnabled(true);
    Timer4.setInterval(111);
    Timer5.setInterval(479);
    Timer6.setInterval(800);
    Timer7.setInterval(1000);
    Timer9.setInterval(4000);

    if (screen) {
        // In the middle of the screen, which the hidden task bar leaves whole; a window shrunk
        // to fit sits in the middle of the area the task bar left it.
        const QRect s = m_scale == 1 ? screen->geometry() : screen->availableGeometry();
        m_placement = QPoint(std::max(s.left(), s.left() + (s.width() - width()) / 2),
                             std::max(s.top(), s.top() + (s.height() - height()) / 2));
        move(m_placement);
    }
    if (cover)
        coverScreen(screen->geometry());

    create();
    keepOffTaskBar(*this);
    keepInPlace(*this);
    // Destroyed by another program: as closed by the window system (closeEvent).
    whenDestroyedByOthers(*this, [this] { Command5_Click(); });
    installKeyPreview(nativeKeysOfPlatform());

    Form_Load();
}

Form1::~Form1() = default;

// Makes the window's controls at its scale, and keeps each control's caption: one face for
// all of them is chosen once every control stands.
class Form1::ControlMaker {
public:
    ControlMaker(const Layout& layout, double scale) : m_layout(layout), m_scale(scale) {}

    QRect place(const TwipRect& r) const { return toPixels(r, m_scale); }
    void addCaption(QWidget* w, const QString& widest, double pointSize, const QString& text) {
        m_captions.push_back({w, widest, pointSize * m_scale, text});
    }
    const std::vector<Caption>& captions() const { return m_captions; }

    QPushButton* button(QWidget* parent, const char* name, const TwipRect& r,
                        const QString& caption) {
        auto* b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place(r));
        b->setAutoDefault(false);
        addCaption(b, caption, PanelPointSize, caption);
        return b;
    }
    QCheckBox* check(QWidget* parent, const char* name, const TwipRect& r, const QString& caption) {
        auto* c = new QCheckBox(parent);
        c->setObjectName(QLatin1String(name));
        c->setGeometry(place(r));
        paint(c, m_layout.backColor, PanelTextColor);
        addCaption(c, caption, PanelPointSize, caption);
        return c;
    }
    // `fitText` is the widest text the label will show.
    QLabel* label(QWidget* parent, const char* name, const TwipRect& r, const QString& caption,
                  const QString& fitText, Qt::Alignment align) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place(r));
        l->setAlignment(align | Qt::AlignTop);
        l->setWordWrap(true);
        paint(l, m_layout.backColor, PanelTextColor);
        addCaption(l, fitText, PanelPointSize, caption);
        return l;
    }

private:
    const Layout& m_layout;
    double m_scale;
    std::vector<Caption> m_captions;
};

namespace {

// The decoy lamps, then the target lamps; each set from lamp 7 down.
struct LampSet {
    const char* name;
    std::array<Lamp*, 8> Form1::*lamps;
    std::array<TwipPoint, 8> Layout::*places;
};
const LampSet LampSets[] = {{"Shape2", &Form1::Shape2, &Layout::Shape2},
                            {"Shape1", &Form1::Shape1, &Layout::Shape1}};

} // namespace

void Form1::createControls(const Layout& layout) {
    // Every caption at its own size in one face, chosen once all controls stand. The texts
    // and the readers' names come after the faces: the first of them wakes the desktop's
    // accessibility bridge, which needs the session bus; until then that bus connects on a
    // thread of its own (platform/buswarmup.h).
    ControlMaker maker(layout, m_scale);
    createButtonsAndCheckBoxes(layout, maker);
    createFrame(layout, maker);
    createPlaceholder(layout);
    createCountdown(layout, maker);
    createLamps(layout);
    setCaptions(maker);
    nameForReaders();
    stackControls();
    orderTabs();
}

// Made in the order they stack (topmost first), so they interleave.
void Form1::createButtonsAndCheckBoxes(const Layout& layout, ControlMaker& maker) {
    Command5 = maker.button(this, "Command5", layout.Command5, QStringLiteral("ВЫХОД"));
    Command4 = maker.button(this, "Command4", layout.Command4, QStringLiteral("СБРОС"));
    Check3 = maker.check(this, "Check3", layout.Check3, QStringLiteral("Перестройка навыка"));
    Check2 = maker.check(this, "Check2", layout.Check2, QStringLiteral("Звуковые помехи"));
    Check1 = maker.check(this, "Check1", layout.Check1, QStringLiteral("Световые помехи"));
    Command3 = maker.button(this, "Command3", layout.Command3, QStringLiteral("-"));
    Command1 = maker.button(this, "Command1", layout.Command1, QStringLiteral("+"));
    Command2 = maker.button(this, "Command2", layout.Command2, QStringLiteral("ПУСК"));
}

// The control panel's frame and the counts and captions inside it.
void Form1::createFrame(const Layout& layout, ControlMaker& maker) {
    Frame1 = new QGroupBox(this);
    Frame1->setGeometry(maker.place(layout.Frame1));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // The Windows style draws the caption on the frame's top line and leaves the inside to
    // the background colour; Fusion puts it above the line and shades the inside.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
        style->setParent(Frame1);
        Frame1->setStyle(style);
    }
    paint(Frame1, layout.backColor, PanelTextColor);
    const QString frameTitle = QStringLiteral("Панель управления");
    maker.addCaption(Frame1, frameTitle, PanelPointSize, frameTitle);
    const auto left = Qt::AlignLeft;
    Label4 = maker.label(Frame1, "Label4", layout.Label4, QStringLiteral("0"), QStringLiteral("50"),
                         left);
    Label3 = maker.label(Frame1, "Label3", layout.Label3, QStringLiteral("0"), QStringLiteral("50"),
                         left);
    Label7 = maker.label(Frame1, "Label7", layout.Label7, QStringLiteral("ВСЕГО ЛАМП"),
                         QStringLiteral("ВСЕГО ЛАМП"), Qt::AlignHCenter);
    Label6 = maker.label(Frame1, "Label6", layout.Label6, QStringLiteral("ПОГАШЕНО ЛАМП"),
                         QStringLiteral("ПОГАШЕНО ЛАМП"), Qt::AlignHCenter);
    Label5 = maker.label(Frame1, "Label5", layout.Label5, QStringLiteral("Интервал, сек"),
                         QStringLiteral("Интервал, сек"), left);
    Label2 = maker.label(Frame1, "Label2", layout.Label2, QStringLiteral("0,8"),
                         QStringLiteral("0,85"), left);
}

// Kept on purpose: a placeholder in the media player's place on the window; never shown.
void Form1::createPlaceholder(const Layout& layout) {
    WindowsMediaPlayer1 = new QWidget(this);
    WindowsMediaPlayer1->setGeometry(toPixels(layout.WindowsMediaPlayer1, m_scale));
    WindowsMediaPlayer1->setFocusPolicy(Qt::NoFocus);
    WindowsMediaPlayer1->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    WindowsMediaPlayer1->hide();
}

void Form1::createCountdown(const Layout& layout, ControlMaker& maker) {
    Label1 = new QLabel(this);
    Label1->setGeometry(maker.place(layout.Label1));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    maker.addCaption(Label1, QStringLiteral("СТАРТ"), CountdownPointSize, QString());
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, toQColor(CountdownColor, pal));
    Label1->setPalette(pal);
}

void Form1::createLamps(const Layout& layout) {
    for (const LampSet& set : LampSets) {
        const std::array<TwipPoint, 8>& places = layout.*set.places;
        for (int i = 7; i >= 0; --i) {
            auto* lamp = new Lamp(UnlitColor, layout.lampBorderColor, this);
            lamp->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(set.name)).arg(i));
            lamp->setGeometry(
                toPixels({places[i].left, places[i].top, LampSize, LampSize}, m_scale));
            (this->*set.lamps)[i] = lamp;
        }
    }
}

void Form1::setCaptions(const ControlMaker& maker) {
    const std::vector<Caption>& captions = maker.captions();
    const QString family = captionFamily(captions);
    for (const Caption& c : captions) {
        // A control shrunk to fit a small screen keeps its style's margins whole. A button
        // whose caption no longer fits between them may use all of its face; a caption that
        // still does not fit gets smaller, until it is whole.
        QFont font = captionFont(family, c.pointSize);
        if (!fits(font, c) && qobject_cast<QPushButton*>(c.widget))
            useWholeFace(c.widget);
        while (!fits(font, c) && font.pointSizeF() > 2)
            font.setPointSizeF(font.pointSizeF() * 0.95);
        c.widget->setFont(font);
    }

    for (const Caption& c : captions) {
        if (!c.text.isEmpty())
            setCaptionText(c.widget, c.text);
    }
}

void Form1::nameForReaders() {
    // Readers say which count is which: each is labelled by its caption, and has the
    // caption as its description; its name stays the number it shows.
    for (auto [value, caption] : {std::pair{Label4, Label6}, {Label3, Label7}, {Label2, Label5}}) {
        caption->setBuddy(value);
        value->setAccessibleDescription(caption->text());
    }
}

// Each control lies above every control made after it.
void Form1::stackControls() {
    for (QWidget* parent : {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1)}) {
        const QObjectList made = parent->children();
        for (QObject* child : made) {
            if (auto* w = qobject_cast<QWidget*>(child))
                w->lower();
        }
    }
}

void Form1::orderTabs() {
    // Qt skips a pair that already follows in the cycle of focusable controls, so the last
    // pair would leave the window itself between Command4 and Command5, and Tab with nothing
    // focused (after a run) would go to "ВЫХОД". Frame1 can take the focus while the order is
    // made, so that every pair really moves and the window comes right before Command2.
    Frame1->setFocusPolicy(Qt::TabFocus);
    QWidget* tabOrder[] = {Command2, Command1, Command3, Check1,
                           Check2,   Check3,   Command4, Command5};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    Frame1->setFocusPolicy(Qt::NoFocus);
    Command2->setFocus();
}

void Form1::connectHandlers() {
    Timer1.onTick([this] { Timer1_Timer(); });
    Timer2.onTick([this] { Timer2_Timer(); });
    Timer3.onTick([this] { Timer3_Timer(); });
    Timer4.onTick([this] { Timer4_Timer(); });
    Timer5.onTick([this] { Timer5_Timer(); });
    Timer6.onTick([this] { Timer6_Timer(); });
    Timer7.onTick([this] { Timer7_Timer(); });
    Timer8.onTick([this] { Timer8_Timer(); });
    Timer9.onTick([this] { Timer9_Timer(); });
    QObject::connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    QObject::connect(Command2, &QPushButton::clicked, this, [this] { StartRun(); });
    QObject::connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    QObject::connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    QObject::connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
}

void Form1::installKeyPreview(NativeKeys kind) {
    delete m_keyPreview;
    m_keyPreview = new KeyPreview(
        kind, [this](int code) { Form_KeyDown(qint16(code), 0); }, m_platform.clock,
        m_platform.keyboard.repeat(), this);
    windowHandle()->installEventFilter(m_keyPreview);
}

void Form1::Form_Load() {
    ApplicationBar(false);
    counterA = 0;
    counterB = 0;
    counterC = 0;
}

// While the panel is hidden the subject's keys must not leave the window: Alt and Tab are
// keys of the test, and Alt+Tab would otherwise switch windows in the middle of a run.
void Form1::HidePanel() {
    SetPanel(false);
    m_platform.keyboard.grab(*windowHandle());
    // From here to the panel's return the window's thread does only short work: lamps,
    // captions, keys.
    m_platform.priority.raise();
}

void Form1::ShowPanel() {
    SetPanel(true);
    m_platform.keyboard.release();
    m_platform.priority.lower();
}

void Form1::SetPanel(bool shown) {
    // Each control shown under the resting mouse pointer makes Qt ask the window system where
    // the pointer is, a round trip per control, and the frame that ends a run waits for them.
    // Qt asks nothing while another widget holds the grab, and a grab held by a widget without
    // a window of its own asks the window system nothing either. Not while a button is held:
    // that press keeps its own grab.
    const bool hold = shown && !QWidget::mouseGrabber();
    if (hold)
        m_pointerHold.grabMouse();
    Frame1->setVisible(shown);
    for (QLabel* l : {Label2, Label3, Label4, Label6, Label7})
        l->setVisible(shown);
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5})
        b->setVisible(shown);
    for (QPushButton* b : {Command5, Command1, Command2, Command3, Command4})
        b->setEnabled(shown);
    for (QCheckBox* c : {Check1, Check2, Check3})
        c->setVisible(shown);
    for (QCheckBox* c : {Check1, Check2, Check3})
        c->setEnabled(shown);
    if (hold)
        m_pointerHold.releaseMouse();
}

void Form1::coverScreen(const QRect& screen) {
    m_board =
        QRect(QPoint((screen.width() - width()) / 2, (screen.height() - height()) / 2), size());
    for (QObject* child : children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            w->move(w->pos() + m_board.topLeft());
    }
    setFixedSize(screen.size());
    m_placement = screen.topLeft();
    move(m_placement);
    setWindowState(Qt::WindowFullScreen);
}

void Form1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_board.isNull())
        return;
    QPainter painter(this);
    const QColor surround = toQColor(SurroundColor, palette());
    for (const QRect& r : QRegion(rect()).subtracted(m_board))
        painter.fillRect(r, surround);
}

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Full screen until the program ends, as the bar stays hidden: asked again if the
    // compositor or the user took it away.
    if (event->type() == QEvent::WindowStateChange && !m_board.isNull() &&
        !(windowState() & Qt::WindowFullScreen))
        QTimer::singleShot(0, this, [this] { setWindowState(Qt::WindowFullScreen); });
}

void Form1::PutOutAllLamps() {
    for (Lamp* lamp : Shape1)
        lamp->setFillColor(UnlitColor);
    for (Lamp* lamp : Shape2)
        lamp->setFillColor(UnlitColor);
}

void Form1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager moved it anyway (one that ignores the hint): back, once the move is over.
    if (isVisible() && pos() != m_placement) {
        QTimer::singleShot(0, this, [this] {
            if (pos() != m_placement)
                move(m_placement);
        });
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closed by the window system: give the task bar back and end as the exit button does.
    event->accept();
    Command5_Click();
}
