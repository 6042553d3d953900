/*
 * Sets up a flat button with a glyph font character as its text, so the translated word goes into
 * the accessible name and tool tip.
 */
#include "app/widget/buttons/panel_close_button.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"

using namespace Qt::StringLiterals;

PanelCloseButton::PanelCloseButton(const QString& objectName, QWidget* parent)
    : QPushButton(MaterialIcons::glyph(0xe5cd), parent) {  // close
    setObjectName(objectName);
    setFont(MaterialIcons::font(22));
    setFlat(true);
    setAccessibleName(locText(u"global"_s, u"close"_s));
    setToolTip(accessibleName());
}
