#include "window/form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "platform/destroywatch.h"
#include "platform/keys.h"
#include "platform/offtaskbar.h"
#include "window/colors.h"
#include "window/fit.h"
#include "window/lamp.h"

#include "icon.xpm"

namespace {

constexpr int TwipsPerPixel = 15;
constexpr double PanelPointSize = 14.25;
constexpr double CountdownPointSize = 90;
constexpr double SmallestPointSize = 6;

// At `scale`, the factor by which the window shrinks to fit a small screen.
QRect toPixels(const TwipRect& r, double scale) {
    return scaledRect(QRect(r.left / TwipsPerPixel, r.top / TwipsPerPixel, r.width / TwipsPerPixel,
                            r.height / TwipsPerPixel),
                      scale);
}

// One bold face with every Cyrillic glyph, so that no caption mixes faces.
QString captionFamily() {
    const QStringList cyrillic = QFontDatabase::families(QFontDatabase::Cyrillic);
    for (const QString& family : {QStringLiteral("Comic Sans MS"), QStringLiteral("DejaVu Sans")}) {
        if (cyrillic.contains(family))
            return family;
    }
    return cyrillic.isEmpty() ? QFont().family() : cyrillic.first();
}

QFont captionFont(const QString& family, double pointSize) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// The largest size up to the nominal one at which the text fits the space.
QFont fittedFont(const QString& family, double pointSize, const QString& text, QSize space,
                 bool wrap) {
    for (double size = pointSize;; size -= 0.25) {
        QFont font = captionFont(family, size);
        if (size <= SmallestPointSize)
            return font;
        const QFontMetricsF fm(font);
        QSizeF need;
        if (wrap)
            need = fm.boundingRect(QRectF(0, 0, space.width(), 1e6), Qt::TextWordWrap, text).size();
        else
            need = QSizeF(fm.horizontalAdvance(text), fm.tightBoundingRect(text).height());
        if (need.width() <= space.width() && need.height() <= space.height())
            return font;
    }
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
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Лампомер 1"));
    setWindowIcon(QIcon(QPixmap(icon_xpm)));
    // All of the window in view: on a screen too small for it, every place, size and font
    // shrinks by one factor.
    const QSize size(22005 / TwipsPerPixel, 15000 / TwipsPerPixel);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        m_scale = fitScale(size, screen->availableGeometry().size());
    setFixedSize(scaledRect(QRect(QPoint(), size), m_scale).size());
    paint(this, layout.backColor, PanelTextColor);

    createControls(layout);
    connectHandlers();

    // The selector's timers run from creation; the others wait for their owners.
    for (Timer* t : {&Timer1, &Timer2, &Timer3, &Timer4, &Timer5, &Timer6})
        t->setEnabled(true);
    Timer4.setInterval(111);
    Timer5.setInterval(479);
    Timer6.setInterval(800);
    Timer7.setInterval(1000);
    Timer9.setInterval(4000);

    if (screen) {
        // Centred in the screen's available area.
        const QRect s = screen->availableGeometry();
        move(std::max(s.left(), s.left() + (s.width() - width()) / 2),
             std::max(s.top(), s.top() + (s.height() - height()) / 2));
    }

    create();
    keepOffTaskBar(*this);
    // Destroyed by another program: as closed by the window system (closeEvent).
    whenDestroyedByOthers(*this, [this] { Command5_Click(); });
    installKeyPreview(nativeKeysOfPlatform());

    Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls(const Layout& layout) {
    const QString family = captionFamily();

    auto button = [&](const TwipRect& r, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setGeometry(toPixels(r, m_scale));
        b->setFont(
            fittedFont(family, PanelPointSize * m_scale, caption, b->size() - QSize(6, 4), false));
        b->setAutoDefault(false);
        return b;
    };
    auto check = [&](const TwipRect& r, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setGeometry(toPixels(r, m_scale));
        const int box = c->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) +
                        c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c);
        c->setFont(fittedFont(family, PanelPointSize * m_scale, caption,
                              c->size() - QSize(box + 2, 0), false));
        paint(c, layout.backColor, PanelTextColor);
        return c;
    };
    // `fitText` is the widest text the label will show.
    auto label = [&](QWidget* parent, const TwipRect& r, const QString& caption,
                     const QString& fitText, Qt::Alignment align) {
        auto* l = new QLabel(caption, parent);
        l->setGeometry(toPixels(r, m_scale));
        l->setAlignment(align | Qt::AlignTop);
        l->setWordWrap(true);
        l->setFont(fittedFont(family, PanelPointSize * m_scale, fitText, l->size(), true));
        paint(l, layout.backColor, PanelTextColor);
        return l;
    };

    Command5 = button(layout.Command5, QStringLiteral("ВЫХОД"));
    Command4 = button(layout.Command4, QStringLiteral("СБРОС"));
    Check3 = check(layout.Check3, QStringLiteral("Перестройка навыка"));
    Check2 = check(layout.Check2, QStringLiteral("Звуковые помехи"));
    Check1 = check(layout.Check1, QStringLiteral("Световые помехи"));
    Command3 = button(layout.Command3, QStringLiteral("-"));
    Command1 = button(layout.Command1, QStringLiteral("+"));
    Command2 = button(layout.Command2, QStringLiteral("ПУСК"));

    Frame1 = new QGroupBox(QStringLiteral("Панель управления"), this);
    Frame1->setGeometry(toPixels(layout.Frame1, m_scale));
    Frame1->setFont(captionFont(family, PanelPointSize * m_scale));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    paint(Frame1, layout.backColor, PanelTextColor);
    const auto left = Qt::AlignLeft;
    Label4 = label(Frame1, layout.Label4, QStringLiteral("0"), QStringLiteral("50"), left);
    Label3 = label(Frame1, layout.Label3, QStringLiteral("0"), QStringLiteral("50"), left);
    Label7 = label(Frame1, layout.Label7, QStringLiteral("ВСЕГО ЛАМП"),
                   QStringLiteral("ВСЕГО ЛАМП"), Qt::AlignHCenter);
    Label6 = label(Frame1, layout.Label6, QStringLiteral("ПОГАШЕНО ЛАМП"),
                   QStringLiteral("ПОГАШЕНО ЛАМП"), Qt::AlignHCenter);
    Label5 = label(Frame1, layout.Label5, QStringLiteral("Интервал, сек"),
                   QStringLiteral("Интервал, сек"), left);
    Label2 = label(Frame1, layout.Label2, QStringLiteral("0,8"), QStringLiteral("0,85"), left);

    // Stands in for the media player's place on the window; never shown.
    WindowsMediaPlayer1 = new QWidget(this);
    WindowsMediaPlayer1->setGeometry(toPixels(layout.WindowsMediaPlayer1, m_scale));
    WindowsMediaPlayer1->setFocusPolicy(Qt::NoFocus);
    WindowsMediaPlayer1->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    WindowsMediaPlayer1->hide();

    Label1 = new QLabel(this);
    Label1->setGeometry(toPixels(layout.Label1, m_scale));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(fittedFont(family, CountdownPointSize * m_scale, QStringLiteral("СТАРТ"),
                               Label1->size(), false));
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, toQColor(CountdownColor, pal));
    Label1->setPalette(pal);

    for (int i = 7; i >= 0; --i) {
        Shape2[i] = new Lamp(UnlitColor, layout.lampBorderColor, this);
        Shape2[i]->setObjectName(QStringLiteral("Shape2(%1)").arg(i));
        Shape2[i]->setGeometry(
            toPixels({layout.Shape2[i].left, layout.Shape2[i].top, LampSize, LampSize}, m_scale));
    }
    for (int i = 7; i >= 0; --i) {
        Shape1[i] = new Lamp(UnlitColor, layout.lampBorderColor, this);
        Shape1[i]->setObjectName(QStringLiteral("Shape1(%1)").arg(i));
        Shape1[i]->setGeometry(
            toPixels({layout.Shape1[i].left, layout.Shape1[i].top, LampSize, LampSize}, m_scale));
    }

    const std::pair<QWidget*, const char*> names[] = {
        {Command5, "Command5"}, {Command4, "Command4"}, {Check3, "Check3"},
        {Check2, "Check2"},     {Check1, "Check1"},     {Command3, "Command3"},
        {Command1, "Command1"}, {Command2, "Command2"}, {Label4, "Label4"},
        {Label3, "Label3"},     {Label7, "Label7"},     {Label6, "Label6"},
        {Label5, "Label5"},     {Label2, "Label2"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    // Each control lies above every control made after it.
    for (QWidget* parent : {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1)}) {
        const QObjectList made = parent->children();
        for (QObject* child : made) {
            if (auto* w = qobject_cast<QWidget*>(child))
                w->lower();
        }
    }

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
        kind, [this](int code) { Form_KeyDown(qint16(code), 0); }, this);
    windowHandle()->installEventFilter(m_keyPreview);
}

void Form1::Form_Load() {
    ApplicationBar(false);
    counterA = 0;
    counterB = 0;
    counterC = 0;
}

void Form1::HidePanel() {
    SetPanel(false);
}

void Form1::ShowPanel() {
    SetPanel(true);
}

void Form1::SetPanel(bool shown) {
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
}

void Form1::PutOutAllLamps() {
    for (Lamp* lamp : Shape1)
        lamp->setFillColor(UnlitColor);
    for (Lamp* lamp : Shape2)
        lamp->setFillColor(UnlitColor);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closed by the window system: give the task bar back and end as the exit button does.
    event->accept();
    Command5_Click();
}
