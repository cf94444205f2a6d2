#include "common/accessibility.h"

#include "common/text_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace vellox::accessibility {

namespace {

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

void describeControls(std::span<const ControlTexts> controls)
{
    installWindowRole();
    for (const ControlTexts& texts : controls) {
        Q_ASSERT(texts.control);
        QWidget* control = texts.control;
        const QString name = texts.name.toString();
        if (!name.isEmpty())
            control->setAccessibleName(name);
        if (texts.label)
            texts.label->setBuddy(control);
        if (texts.invisibleLabel)
            addInvisibleLabel(control, name);

        const QString description = texts.description.toString();
        if (auto* box = qobject_cast<TextBox*>(control))
            box->setPlainDescription(description);
        else if (!description.isEmpty())
            control->setAccessibleDescription(description);
    }
}

void describeControls(std::initializer_list<ControlTexts> controls)
{
    describeControls(std::span<const ControlTexts>(controls.begin(), controls.size()));
}

} // namespace vellox::accessibility

// The role is in place before the first window is built, so that no plain
// interface of a window is made and kept before it.
static void installWindowRoleAtStart() { vellox::accessibility::installWindowRole(); }
Q_COREAPP_STARTUP_FUNCTION(installWindowRoleAtStart)

