/*
 * Shows one fixed text centred in the widget and keeps no state; Qt's parent links delete the
 * layout and label together with the page.
 */
#include "app/ui/settings/account_settings_screen_mobile_web.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AccountSettingsScreenMobileWeb::AccountSettingsScreenMobileWeb(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_account_settings_screen_mobile_web"_s);
    setAccessibleName(u"AccountSettingsScreenMobileWeb"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"AccountSettingsScreenMobileWeb"_s, this), 0, Qt::AlignCenter);
}
