#include "common/accessibility.h"

#include "common/text_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace vellox::accessibility {

namespace {

constexpr QStringView kInputError = u"入力エラー";

// Keeps the description of a box in step with its error highlight.  Every
// write of the back colour reaches the box as a palette change, whoever made
// it, so the description follows the colour wherever it is set.
class HighlightDescription : public QObject {
    Q_OBJECT

public:
    HighlightDescription(QWidget* box, const QString& plain)
        : QObject(box), box_(box), plain_(plain)
    {
        box->installEventFilter(this);
        update();
    }

    void noteFault(const QString& message) { message_ = message; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == box_ && event->type() == QEvent::PaletteChange)
            update();
        return false;
    }

private:
    void update()
    {
        QString wanted;
        if (box_->property("BackColor").value<QColor>() == errorColor()) {
            wanted = kInputError.toString();
            if (!message_.isEmpty())
                wanted += QStringLiteral(": ") + message_;
        } else {
            message_.clear();
            wanted = plain_;
        }
        // QWidget announces every write as a description change: write only
        // a change, so that a repeated colour says nothing again.
        if (box_->accessibleDescription() != wanted)
            box_->setAccessibleDescription(wanted);
    }

    QWidget* const box_;
    const QString plain_;
    QString message_;
};

HighlightDescription* highlightOf(QWidget* box)
{
    return box->findChild<HighlightDescription*>(QString(), Qt::FindDirectChildrenOnly);
}

// A label beside `control`, whose buddy the control is.  It is hidden and has
// no text of its own, only the accessible name: nothing of it can show.
void addInvisibleLabel(QWidget* control, const QString& name)
{
    auto* label = new QLabel(control->parentWidget());
    label->setAccessibleName(name);
    label->setObjectName(QStringLiteral("Lbl") + control->objectName());
    label->setGeometry(control->geometry());
    label->setBuddy(control);
    label->hide();
}

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    // Asked for each class of the object from the most derived one on: answer
    // only there, for a window class made directly on QWidget, which Qt
    // itself would report as a plain client area.
    if (!object || !object->isWidgetType())
        return nullptr;
    const QMetaObject* meta = object->metaObject();
    if (className != QLatin1String(meta->className())
        || meta->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->windowType() != Qt::Window)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void installWindowRole()
{
    // The factories are a process-wide list; one entry is enough.
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void describeControls(QWidget* window, std::span<const ControlTexts> controls)
{
    installWindowRole();
    for (const ControlTexts& texts : controls) {
        auto* control = window->findChild<QWidget*>(QLatin1String(texts.objectName));
        if (!control)
            continue;
        const QString name = texts.name.toString();
        if (!name.isEmpty())
            control->setAccessibleName(name);
        if (texts.label) {
            if (auto* label = window->findChild<QLabel*>(QLatin1String(texts.label)))
                label->setBuddy(control);
        }
        if (texts.invisibleLabel)
            addInvisibleLabel(control, name);

        const QString description = texts.description.toString();
        if (control->property("BackColor").isValid())
            new HighlightDescription(control, description);
        else if (!description.isEmpty())
            control->setAccessibleDescription(description);
    }
}

void noteInputFault(QWidget* box, const QString& message)
{
    if (HighlightDescription* highlight = highlightOf(box))
        highlight->noteFault(message);
}

} // namespace vellox::accessibility

// The role is in place before the first window is built, so that no plain
// interface of a window is made and kept before it.
static void installWindowRoleAtStart() { vellox::accessibility::installWindowRole(); }
Q_COREAPP_STARTUP_FUNCTION(installWindowRoleAtStart)

#include "accessibility.moc"
