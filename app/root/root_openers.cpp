/*
 * Gives the slots of the current opener registry their closures, so that a widget can open a
 * dialog, sheet or panel with just itself and a few arguments, without knowing the services behind
 * it. Slots that need a single call are filled in place; the others are left to the route
 * namespaces, which get the registry and the container, or the container alone. The closures set
 * here hold the container by reference and ask it for services when a slot is called, so the
 * container must outlive the calls made through them.
 */
#include "app/root/root_openers.h"

#include "app/main/globals_provider.h"
#include "app/root/activity_editor_routes.h"
#include "app/root/activity_schedule_routes.h"
#include "app/root/add_activity_routes.h"
#include "app/root/add_user_routes.h"
#include "app/root/app_categories_routes.h"
#include "app/root/balance_routes.h"
#include "app/root/bonuses_rewards_routes.h"
#include "app/root/calendar_dialog_routes.h"
#include "app/root/choose_bonuses_routes.h"
#include "app/root/device_health_routes.h"
#include "app/root/device_pairing_routes.h"
#include "app/root/device_screen_routes.h"
#include "app/root/icon_routes.h"
#include "app/root/learning_cards_routes.h"
#include "app/root/location_routes.h"
#include "app/root/member_settings_routes.h"
#include "app/root/mode_editor_routes.h"
#include "app/root/mode_rule_dialog_routes.h"
#include "app/root/modes_list_routes.h"
#include "app/root/pass_block_routes.h"
#include "app/root/picture_routes.h"
#include "app/root/preview_activity_routes.h"
#include "app/root/report_issue_routes.h"
#include "app/root/screen_routes.h"
#include "app/root/sessions_overlay_routes.h"
#include "app/root/sessions_routes.h"
#include "app/root/transactions_routes.h"
#include "app/routing/openers.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"

void fillOpeners(GlobalsProvider& container) {
    Openers& openers = Openers::current();
    // This slot needs nothing from the container and so captures nothing; the completion callback
    // is a by-value parameter and is moved on instead of copied.
    openers.dashboardCoachMark = [](QWidget* from, std::function<void()> onCompleted) {
        HomeCardsRoutes::showDashboardCoachMark(from, std::move(onCompleted));
    };
    // The target device and the current device are separate arguments of the sheet. When the
    // caller names no current device the target stands in for it: deviceId d1 without a
    // currentDeviceId opens the sheet with d1 for both.
    openers.switchMode = [&container](QWidget* from, const Openers::SwitchMode& args) {
        ScreenRoutes::openSwitchProfile(container, from,
                                        {.avatarId = args.avatarId,
                                         .viewerAvatarId = args.viewerAvatarId,
                                         .targetDeviceId = args.deviceId,
                                         .currentDeviceId = args.currentDeviceId ? args.currentDeviceId : args.deviceId,
                                         .closable = args.closable,
                                         .viewOnly = args.viewOnly});
    };
    openers.switchUser = [&container](QWidget* from) { ScreenRoutes::openMobileSwitchUser(container, from); };
    // The result of the popup is returned to the caller, unlike in the two switch slots above,
    // which give nothing back. The dependencies are built anew for each pad.
    openers.pinPad = [&container](QWidget* from, const Openers::PinPad& args) {
        MobilePinVerifyView::Options options;
        options.pins = args.pins;
        options.currentAvatar = args.currentAvatar;
        options.avatar = args.avatar;
        options.type = PinViewType::POPUP;
        return MobilePinVerifyView::showPopup(from, ScreenRoutes::mobilePinVerify(container), std::move(options));
    };
    PictureRoutes::fillOpeners(openers, container);
    ModeEditorRoutes::fillOpeners(openers, container);
    IconRoutes::fillOpeners(container);
    openers.sessionsOverlay = [&container](QWidget* from, const QString& avatarId) {
        SessionsOverlayRoutes::openSessionsOverlay(container, from, avatarId);
    };
    openers.previewActivity = [&container](QWidget* from, const Activity& activity, bool showAssignees) {
        PreviewActivityRoutes::openPreviewActivity(container, from, activity, showAssignees);
    };
    AppCategoriesRoutes::fillOpeners(openers, container);
    ModesListRoutes::fillOpeners(openers, container);
    ChooseBonusesRoutes::fillOpeners(container);
    // Returns what openBonusDialog returns, so the caller can use the outcome of the dialog; the
    // sessions and preview slots above return nothing.
    openers.bonusDialog = [&container](QWidget* from, const Bonus& bonus) {
        return BonusesRewardsRoutes::openBonusDialog(container, from, bonus);
    };
    CalendarDialogRoutes::fillOpeners(openers, container);
    ModeRuleDialogRoutes::fillOpeners(openers, container);
    PassBlockRoutes::fillOpeners(openers, container);
    ActivityScheduleRoutes::fillOpeners(openers, container);
    AddActivityRoutes::fillOpeners(openers, container);
    BalanceRoutes::fillOpeners(openers, container);
    TransactionsRoutes::fillOpeners(openers, container);
    ActivityEditorRoutes::fillOpeners(openers, container);
    SessionsRoutes::fillOpeners(openers, container);
    MemberSettingsRoutes::fillOpeners(openers, container);
    ReportIssueRoutes::fillOpeners(openers, container);
    DeviceScreenRoutes::fillOpeners(openers, container);
    AddUserRoutes::fillOpeners(openers, container);
    DevicePairingRoutes::fillOpeners(openers, container);
    DeviceHealthRoutes::fillOpeners(openers, container);
    LocationRoutes::fillOpeners(openers, container);
}
