#include "window/accessibility.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "window/form.h"
#include "window/lamp.h"

namespace {

// Lamp i's place on the board and the two kinds of lamp, as readers name them.
const char* const LampPlaces[8] = {
    "верх ромба",          "правая сторона ромба", "низ ромба",          "левая сторона ромба",
    "нижняя пара, правая", "нижняя пара, левая",   "левая пара, нижняя", "левая пара, верхняя",
};
const char* const TargetKind = "лампа-цель";
const char* const DecoyKind = "лампа-помеха";

const char* const LongerName = "Увеличить интервал";
const char* const ShorterName = "Уменьшить интервал";
const char* const CountdownName = "Отсчёт";

// Marks the interfaces made here.
class Ours {
public:
    virtual ~Ours() = default;
};

Form1* formOf(QObject* object) {
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* form = dynamic_cast<Form1*>(o))
            return form;
    }
    return nullptr;
}

// A text said once, as a notification: readers speak it when it "shows". It is never on the
// screen; its text is made when a reader asks.
class Notice : public QObject {
public:
    Notice(std::function<QString()> text, QObject* parent)
        : QObject(parent), m_text(std::move(text)) {}
    QString text() const { return m_text(); }

private:
    std::function<QString()> m_text;
};

// The window's part for readers: its notices and whether the panel has been hidden since
// its counts were last said.
class Speaker : public QObject {
public:
    explicit Speaker(Form1& form) : QObject(&form) {}
    Notice* interval = nullptr;
    Notice* result = nullptr;
    bool panelWasHidden = false;
};

// Null until installAccessibility has run: until then the window's controls are being made.
Speaker* speakerOf(const Form1* form) {
    if (form) {
        for (QObject* o : form->children()) {
            if (auto* s = dynamic_cast<Speaker*>(o))
                return s;
        }
    }
    return nullptr;
}

// The push buttons and check boxes that lie over the frame; "ВЫХОД" stands below it.
bool overPanel(const Form1& form, const QWidget* w) {
    return w->parentWidget() == &form && qobject_cast<const QAbstractButton*>(w) &&
           form.Frame1->geometry().contains(w->geometry());
}

// The panel's part of the tree, top to bottom and left to right as on the screen: its labels,
// the controls over it, then its notices.
std::vector<QObject*> panelChildren(const Form1& form) {
    std::vector<QWidget*> shown;
    for (QObject* o : form.Frame1->children()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            shown.push_back(w);
    }
    for (QObject* o : form.children()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && overPanel(form, w))
            shown.push_back(w);
    }
    auto place = [&](QWidget* w) {
        const QPoint p = w->mapTo(&form, QPoint());
        return std::pair(p.y(), p.x());
    };
    std::stable_sort(shown.begin(), shown.end(),
                     [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
    std::vector<QObject*> out(shown.begin(), shown.end());
    if (Speaker* s = speakerOf(&form)) {
        out.push_back(s->interval);
        out.push_back(s->result);
    }
    return out;
}

// The window's own part: everything but the panel's controls and the media player's
// placeholder, which is never shown and means nothing to a reader.
std::vector<QObject*> windowChildren(const Form1& form) {
    std::vector<QObject*> out;
    for (QObject* o : form.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w != form.WindowsMediaPlayer1 && !overPanel(form, w))
            out.push_back(w);
    }
    return out;
}

int indexIn(const std::vector<QObject*>& list, const QAccessibleInterface* child) {
    if (!child)
        return -1;
    auto it = std::find(list.begin(), list.end(), child->object());
    return it == list.end() ? -1 : int(it - list.begin());
}

QAccessibleInterface* at(const std::vector<QObject*>& list, int index) {
    if (index < 0 || index >= int(list.size()))
        return nullptr;
    return QAccessible::queryAccessibleInterface(list[size_t(index)]);
}

// Every widget here connects its signals to the window's handlers, which Qt reports as the
// widget controlling the window: true of no control, so it is left out.
using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;
Relations withoutControl(Relations all) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const auto& r) {
                                 return r.second &
                                        (QAccessible::Controller | QAccessible::Controlled);
                             }),
              all.end());
    return all;
}

class WindowInterface : public QAccessibleWidget, public Ours {
public:
    explicit WindowInterface(Form1* form) : QAccessibleWidget(form, QAccessible::Window) {}
    int childCount() const override { return int(windowChildren(form()).size()); }
    QAccessibleInterface* child(int index) const override {
        return at(windowChildren(form()), index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return indexIn(windowChildren(form()), child);
    }
    Relations relations(QAccessible::Relation match) const override {
        return withoutControl(QAccessibleWidget::relations(match));
    }

private:
    Form1& form() const { return *static_cast<Form1*>(widget()); }
};

// "Панель управления" as a group that holds the controls lying over it, as it appears.
class PanelInterface : public QAccessibleWidget, public Ours {
public:
    PanelInterface(QGroupBox* frame, Form1* form)
        : QAccessibleWidget(frame, QAccessible::Grouping), m_form(form) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<QGroupBox*>(widget())->title();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(panelChildren(*m_form).size()); }
    QAccessibleInterface* child(int index) const override {
        return at(panelChildren(*m_form), index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return indexIn(panelChildren(*m_form), child);
    }
    Relations relations(QAccessible::Relation match) const override {
        return withoutControl(QAccessibleWidget::relations(match));
    }

private:
    Form1* m_form;
};

// A push button or check box: named by its caption unless given a name of its own, pressed
// or toggled as Qt's own do, and inside the panel when it lies over it.
class ControlInterface : public QAccessibleWidget, public Ours {
public:
    ControlInterface(QAbstractButton* button, Form1* form)
        : QAccessibleWidget(button, qobject_cast<QCheckBox*>(button) ? QAccessible::CheckBox
                                                                     : QAccessible::Button),
          m_form(form) {}

    QAccessibleInterface* parent() const override {
        if (overPanel(*m_form, widget()))
            return QAccessible::queryAccessibleInterface(m_form->Frame1);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        // "+" and "-" tell the interval they would change, as they are reached.
        Speaker* s = speakerOf(m_form);
        if (t == QAccessible::Description && s &&
            (widget() == m_form->Command1 || widget() == m_form->Command3))
            return s->interval->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        return s;
    }
    Relations relations(QAccessible::Relation match) const override {
        return withoutControl(QAccessibleWidget::relations(match));
    }
    QStringList actionNames() const override {
        if (!widget()->isEnabled())
            return {};
        return QStringList(button()->isCheckable() ? toggleAction() : pressAction()) +
               QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!widget()->isEnabled())
            return;
        if (action == pressAction() || action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    Form1* m_form;
};

// The countdown caption: spoken as a notification each time it shows a step; named even
// while it shows nothing.
class CountdownInterface : public QAccessibleWidget, public Ours {
public:
    explicit CountdownInterface(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString shown = static_cast<QLabel*>(widget())->text();
            return shown.isEmpty() ? QString::fromUtf8(CountdownName) : shown;
        }
        return QAccessibleWidget::text(t);
    }
    Relations relations(QAccessible::Relation match) const override {
        return withoutControl(QAccessibleWidget::relations(match));
    }
};

class NoticeInterface : public QAccessibleObject, public Ours {
public:
    NoticeInterface(Notice* notice, Form1* form) : QAccessibleObject(notice), m_form(form) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_form->Frame1);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<Notice*>(object())->text() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true; // never on the screen, so flat review passes it by
        return s;
    }

private:
    Form1* m_form;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    Form1* form = formOf(object);
    if (!speakerOf(form))
        return nullptr;
    if (object == form)
        return new WindowInterface(form);
    if (object == form->Frame1)
        return new PanelInterface(form->Frame1, form);
    if (object == form->Label1)
        return new CountdownInterface(form->Label1);
    if (auto* notice = dynamic_cast<Notice*>(object))
        return new NoticeInterface(notice, form);
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->parentWidget() == form)
        return new ControlInterface(button, form);
    return nullptr;
}

// Sends an event to the readers past our own handler.
QAccessible::UpdateHandler previousHandler = nullptr;
void handle(QAccessibleEvent* event);

void forward(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(previousHandler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handle);
}

void say(QObject* notification) {
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    forward(&shown);
}

void handle(QAccessibleEvent* event) {
    QObject* object = event->object();
    Form1* form = formOf(object);
    if (!speakerOf(form)) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::Focus:
        // While the panel hides, the focus passes from each control to the next before it
        // too hides; a reader would name the last of them. Nothing is said until the panel
        // is back and a control takes the focus anew.
        if (form->Frame1->isHidden() && object != form)
            return;
        forward(event);
        break;
    case QAccessible::NameChanged:
        forward(event);
        if (object == form->Label1 && !form->Label1->text().isEmpty())
            say(form->Label1);
        break;
    case QAccessible::ObjectHide:
        if (object == form->Frame1) {
            if (Speaker* s = speakerOf(form))
                s->panelWasHidden = true;
        }
        forward(event);
        break;
    case QAccessible::ObjectShow:
        forward(event);
        // The panel back after a run or its abort: the counts, with their captions.
        if (object == form->Frame1) {
            Speaker* s = speakerOf(form);
            if (s && s->panelWasHidden) {
                s->panelWasHidden = false;
                // Readers heard of no focus since the panel hid: tell them where it is now,
                // the window itself when no control has it.
                QWidget* focus = QApplication::focusWidget();
                QAccessibleEvent focused(focus && focus->isVisible() ? focus : form,
                                         QAccessible::Focus);
                forward(&focused);
                say(s->result);
            }
        }
        break;
    default:
        forward(event);
    }
}

} // namespace

void prepareAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        previousHandler = QAccessible::installUpdateHandler(handle);
        return true;
    }();
    Q_UNUSED(installed);
}

void installAccessibility(Form1& form) {
    auto* speaker = new Speaker(form);
    Form1* f = &form;
    speaker->result = new Notice(
        [f] {
            return QStringLiteral("%1 %2, %3 %4")
                .arg(f->Label6->text(), f->Label4->text(), f->Label7->text(), f->Label3->text());
        },
        speaker);
    // "+" and "-" are heard by the value they leave, and at the ends by which end it is.
    speaker->interval = new Notice(
        [f] {
            QString text = f->Label5->text() + QLatin1Char(' ') + f->Label2->text();
            if (f->Label2->text() == QLatin1String("1,2"))
                text += QStringLiteral(", наибольший");
            else if (f->Label2->text() == QLatin1String("0,4"))
                text += QStringLiteral(", наименьший");
            return text;
        },
        speaker);
    // Qt's own view of a control, made while the window was being built, gives way to ours.
    std::vector<QObject*> ours = {&form, form.Frame1, form.Label1};
    for (QObject* o : form.children()) {
        if (qobject_cast<QAbstractButton*>(o))
            ours.push_back(o);
    }
    for (QObject* o : ours) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
        if (iface && !dynamic_cast<Ours*>(iface))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }

    for (QPushButton* b : {form.Command1, form.Command3})
        QObject::connect(b, &QPushButton::clicked, speaker, [speaker] { say(speaker->interval); });

    form.Command1->setAccessibleName(QString::fromUtf8(LongerName));
    form.Command3->setAccessibleName(QString::fromUtf8(ShorterName));
    for (int i = 0; i < 8; ++i) {
        const QString place = QString::fromUtf8(LampPlaces[i]) + QStringLiteral(", ");
        form.Shape1[size_t(i)]->setAccessibleName(place + QString::fromUtf8(TargetKind));
        form.Shape2[size_t(i)]->setAccessibleName(place + QString::fromUtf8(DecoyKind));
    }
}
