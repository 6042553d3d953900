#pragma once

#include "app/ui/avatar_session/avatar_profiles_tab.h"
#include "app/ui/mobile_settings/mobile_avatar_base_time_settings_tab.h"
#include "app/ui/mobile_settings/mobile_avatar_modes_settings_tab.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class GlobalsProvider;
class ProfileService;
class QWidget;

// A member's time and modes, built from the service container: the member settings'
// allowance and modes tabs, and the modes tab of the per-child page. The writes go
// through the avatar and mode services; links open the mode editor, the last-mode check,
// the modes page and the learning card through the opener registry and the navigation.
namespace MemberTimeRoutes {

MobileAvatarBaseTimeSettingsTab::Dependencies baseTimeTab(GlobalsProvider& container);
QWidget* makeBaseTimeTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

MobileAvatarModesSettingsTab::Dependencies modesTab(GlobalsProvider& container);
QWidget* makeModesTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent);

AvatarProfilesTab::Dependencies avatarProfilesTab(GlobalsProvider& container);
// `avatarFilter` is the page's filter pair (the child's avatar id, the filter kind).
QWidget* makeAvatarProfilesTab(GlobalsProvider& container, const platform::Value& avatarFilter, QWidget* parent);

// Adds `add` to the mode's linked smart ids, then removes `remove` (in that order, so a
// mode never links nobody on the way); true once both are stored.
QCoro::Task<bool> changeModeLinks(ProfileService& profiles, QString modeId, QStringList add, QStringList remove);

}  // namespace MemberTimeRoutes
