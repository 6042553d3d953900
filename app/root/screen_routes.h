#pragma once

#include "app/dialogs/quit/quit_shortcut_dialog.h"
#include "app/dialogs/reset_password_dialog.h"
#include "app/dialogs/unlock_pin/unlock_pin_dialog.h"
#include "app/dialogs/vantorel_install.h"
#include "app/ui/avatars/avatar_list_screen.h"
#include "app/ui/mobile_get_started/auth_view.h"
#include "app/ui/mobile_get_started/onboarding_view.h"
#include "app/ui/mobile_login_post/desktop_post_login.h"
#include "app/ui/mobile_login_post/setup_device_view.h"
#include "app/ui/mobile_main/desktop_main_screen.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/ui/mobile_select_user/desktop_select_user_view.h"
#include "app/ui/mobile_settings/mobile_avatar_settings_view.h"
#include "app/ui/mobile_switch_user/mobile_switch_user_view.h"
#include "app/ui/open_settings_notifications/redirect_to_settings_notifications.h"
#include "app/ui/splash/desktop_splash_view.h"
#include "app/ui/switch_profile/switch_profile_view.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/due_time/due_time_widget.h"
#include "app/widget/fields/field_dependencies.h"
#include "app/widget/help_button/ai_help_floating_button.h"
#include "app/widget/language_selector/lang_selector.h"
#include "app/widget/map/widget_marker_renderer.h"
#include "app/widget/prod/offline_widget.h"
#include "app/widget/prod/qr_code_pairing_widget.h"
#include "app/widget/table/advanced_table_widget.h"

class GlobalsProvider;
class ModeRuleService;
class ProfileService;
class QWidget;
class SelectedDependenciesService;
class TimeBarService;

// The routes: each builds its screen or widget with the small set of services and
// streams that its feature uses, taken from the service container. Screens never look
// services up themselves, so a test builds the same set over its own back end.
namespace ScreenRoutes {

// The signed-in person's facts that every BaseState screen and BaseStore follows.
AccountFacts accountFacts(GlobalsProvider& container);
OfflineWidget::Dependencies offlineWidget(GlobalsProvider& container);
AvatarListScreen::Dependencies avatarList(GlobalsProvider& container);
DesktopSplashView::Dependencies desktopSplashView(GlobalsProvider& container);
DesktopPostLogin::Dependencies desktopPostLogin(GlobalsProvider& container);
// The set-up page stores this computer's record through the device service, awaited, and
// sets off or stops the monitoring process through the state hub.
SetupDeviceView::Dependencies setupDeviceView(GlobalsProvider& container);
AuthView::Dependencies authView(GlobalsProvider& container);
FamilyServerForm::Dependencies familyServerForm(GlobalsProvider& container);
// The wizard keeps its record in the preferences and submits it through the
// authentication service; a submitted family goes on to `finishedRoute`.
OnboardingView::Dependencies onboardingView(GlobalsProvider& container, QString finishedRoute);
OnboardingView* makeOnboardingView(GlobalsProvider& container, QString finishedRoute, QWidget* parent);
RedirectToSettingsNotifications::Dependencies redirectToSettingsNotifications(GlobalsProvider& container);
// The quit PIN is this computer's device PIN; wrong tries are counted by the PIN service.
UnlockPinDialog::Dependencies unlockPinDialog(GlobalsProvider& container);
// The day's quit code, whose wrong tries count as wrong PINs; `onQuit` is the exit.
QuitShortcutDialog::Dependencies quitShortcutDialog(GlobalsProvider& container, std::function<void()> onQuit);
// The due-time badge reads the family's corrected clock.
DueTimeWidget::Dependencies dueTimeWidget(GlobalsProvider& container);
// The date and time fields read the family's corrected clock.
FieldDependencies fieldDependencies(GlobalsProvider& container);
// What every data table of a screen needs: the corrected clock in the family's zone and
// the native save dialog. The screen adds its toast for a failed save.
AdvancedTableWidget::Dependencies dataTable(GlobalsProvider& container);
// The help button speaks to the desktop's support chat.
AIHelpFloatingButton::Dependencies aiHelpButton(GlobalsProvider& container);
// The language switch selects, stores and loads through the language service.
LangSelector::Dependencies langSelector(GlobalsProvider& container);
// The pairing QR code follows the pairing-code service: each subscription to its code
// counts one view that shows it.
QrCodePairingWidget::Dependencies qrCodePairingWidget(GlobalsProvider& container);

// The extension's install action reads this computer's device record.
VantorelInstall::Dependencies vantorelInstall(GlobalsProvider& container);
// A reset code's lookup and the reset go through the authentication service.
MobileResetPasswordDialog::Dependencies resetPasswordDialog(GlobalsProvider& container);
// The map's marker pictures: refused while the App is in the background.
WidgetMarkerRenderer::Dependencies markerRenderer(GlobalsProvider& container);

// The PIN pad: the computer's wrong-PIN record and clock, the family's PINs and
// addresses, the parents' notice and the new PIN's write.
MobilePinVerifyView::Dependencies mobilePinVerify(GlobalsProvider& container);
// The forgot-PIN view speaks to the back end's code functions for the selected account.
ForgotPinView::Dependencies forgotPin(GlobalsProvider& container);

// The mode choice: the family's live data, the modes an avatar may use and the written
// change-mode command.
SwitchProfileView::Dependencies switchProfile(GlobalsProvider& container);

// The modes an avatar may use, as the mode choice and the select-user screen list them.
decltype(SwitchProfileView::Dependencies::allowedModes) allowedModesBy(ProfileService& profiles,
                                                                       ModeRuleService& modeRules);
// The member's time left today, with its tokens.
decltype(SwitchProfileView::Dependencies::timeLeftToday) timeLeftTodayBy(TimeBarService& timeBar);
// The members in the select-user order: newest session on the selected computer first.
decltype(DesktopSelectUserView::Dependencies::sortAvatars) sortAvatarsOnSelectedDevice(
    SelectedDependenciesService& hub);
// A mode row's figures on the select-user screen, which shows no session in use.
decltype(DesktopSelectUserView::Dependencies::modeFigures) selectUserModeFigures();

// The select-user screen: the family's live data, this computer's lock, the PIN pad, the
// mode choice as the switch-mode panel makes it, and the command followed once written.
DesktopSelectUserView::Dependencies desktopSelectUser(GlobalsProvider& container);

// The switch-user panel hands over behind the PIN pad and opens the mode choice.
MobileSwitchUserView::Dependencies mobileSwitchUser(GlobalsProvider& container);

// The mode choice in a bottom panel over `opener`'s window.
void openSwitchProfile(GlobalsProvider& container, QWidget* opener, MobileSwitchProfileArgs args);
// The switch-user panel in a bottom panel over `opener`'s window.
void openMobileSwitchUser(GlobalsProvider& container, QWidget* opener);
// One member's settings sheet in the modal bottom sheet over `opener`'s window.
void openAvatarSettings(GlobalsProvider& container, QWidget* opener, MobileAvatarSettingsArgs args);

OfflineWidget* makeOfflineWidget(GlobalsProvider& container, QWidget* parent);
AvatarListScreen* makeAvatarList(GlobalsProvider& container, QWidget* parent);
RedirectToSettingsNotifications* makeRedirectToSettingsNotifications(GlobalsProvider& container, QWidget* parent);
AIHelpFloatingButton* makeAiHelpButton(GlobalsProvider& container, HelpTargetScreen screen, QWidget* parent);
LangSelector* makeLangSelector(GlobalsProvider& container, std::function<void(LangEnum)> onLanguageApplied,
                               QWidget* parent);

}  // namespace ScreenRoutes
