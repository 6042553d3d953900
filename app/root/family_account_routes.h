#pragma once

#include "app/ui/avatars/avatars_screen_mobile_web.h"
#include "app/ui/mobile_account_settings/account_settings_screen_mobile_web.h"
#include "app/ui/mobile_settings/mobile_parent_settings_view.h"
#include "platform/value/value.h"

class GlobalsProvider;
class QWidget;

// The family's own pages (its members, its account), given what they use from the
// service container.
namespace FamilyAccountRoutes {

AvatarsScreenMobileWeb::Dependencies avatarsPage(GlobalsProvider& container);
// The page for a "/avatars" page request.
QWidget* makeAvatarsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

AccountSettingsScreenMobileWeb::Dependencies accountSettingsPage(GlobalsProvider& container);
// The page for an "/account_settings" page request (also the web's own route).
QWidget* makeAccountSettingsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

// The side menu's page and badge hooks completed with what it reads of the family: web
// blocking, the surveys waiting for a vote and the always-allowed apps dialog.
MobileParentSettingsView::Dependencies completeSideMenu(GlobalsProvider& container,
                                                        MobileParentSettingsView::Dependencies menu);

}  // namespace FamilyAccountRoutes
