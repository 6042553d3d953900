/*
 * Lays out a page's top bar as one row: the back button, the title, which takes the spare width,
 * then the action widgets in the order given. The button closes the page passed in, which need not
 * be the bar's own parent.
 */
#include "app/automation/automation_app_bar.h"

#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

AutomationAppBar::AutomationAppBar(const QString& title, QWidget* page, const QList<QWidget*>& actions,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"tid_automation_app_bar"_s);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kPrimary);
    colours.setColor(QPalette::WindowText, KitColors::kOnColour);
    setPalette(colours);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    // The guarded pointer turns null once the page is destroyed, so a later press does nothing;
    // the same holds for a null page.
    QPointer<QWidget> closing(page);
    auto* back = new KsIconButton({.glyph = MaterialIcons::kArrowBack,
                                   .onPressed = [closing] {
                                       // The button may sit inside the page, so deletion waits for
                                       // the event loop instead of destroying it within its own
                                       // handler.
                                       if (closing) closing->deleteLater();
                                   },
                                   .tooltip = u"Back"_s,
                                   .color = KitColors::kOnColour},
                                  this);
    back->setObjectName(u"tid_automation_back"_s);
    row->addWidget(back);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(u"tid_automation_title"_s);
    heading->setFont(KitFonts::bold(20));
    row->addWidget(heading, 1);
    for (QWidget* action : actions) {
        action->setParent(this);
        row->addWidget(action);
    }
}
