/*
 * Turns layout entries in twips into widget geometry, and makes push buttons that belong to their
 * parent and already answer Enter when the caller receives them.
 */
#include "common/form_parts.h"

#include "common/enter_key.h"
#include "common/look.h"

#include <QPushButton>

namespace vellox {

void place(QWidget* widget, const Place& p, const QWidget* window)
{
    widget->setGeometry(twipsRect(p.left, p.top, p.width, p.height, window));
}

QPushButton* newButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    pressOnEnter(button);
    return button;
}

} // namespace vellox
