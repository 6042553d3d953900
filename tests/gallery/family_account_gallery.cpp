/*
 * Shows the family account screens: the members' list, the account settings for a parent and for
 * staff, the side menu, and the two dialogs that guard quitting. The larger pages run over
 * in-memory streams that live as long as the page, and the rest get stub callbacks with fixed
 * answers. The dialogs are driven by code, by filling in a field and in one case pressing save, to
 * reach states a user would have to produce. The members' table is settled before its page is
 * returned.
 */
#include "app/dialogs/quit/quit_shortcut_dialog.h"
#include "app/dialogs/unlock_pin/unlock_pin_dialog.h"
#include "app/enum/user_type.h"
#include "app/ui/avatars/avatars_screen_mobile_web.h"
#include "app/ui/mobile_account_settings/account_settings_screen_mobile_web.h"
#include "app/ui/mobile_settings/mobile_parent_settings_view.h"
#include "app/widget/fields/input_field.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Avatar familyGalleryAvatar(const QString& id, const QString& name, UserType type) {
    return Avatar().copyWith({.id = id, .name = name, .userType = type});
}

// The members' page over streams it keeps, its table settled.
AvatarsScreenMobileWeb* familyGalleryAvatarsPage() {
    // The ids "p", "a" and "b" are the keys for the data below: balances use them as they are, and
    // modes use them behind a prefix.
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(
        std::vector<Avatar>{familyGalleryAvatar(u"p"_s, u"Pat"_s, UserType::ACCOUNT_MANAGER),
                            familyGalleryAvatar(u"a"_s, u"Ann"_s, UserType::TRUSTED_CHILD),
                            familyGalleryAvatar(u"b"_s, u"Ben"_s, UserType::CHILD)});
    // Balances exist for Ann and Ben but not for Pat, so the list also has a member without one.
    auto balances = std::make_shared<ValueStreamController<std::vector<std::pair<QString, ActivityReward>>>>(
        std::vector<std::pair<QString, ActivityReward>>{{u"a"_s, ActivityReward(0, 12, 4.5, 320)},
                                                        {u"b"_s, ActivityReward(0, 3, 0, 1250)}});
    // Links are written as a prefix and an id. "acc_acc" points to the account "acc" as a whole,
    // while "avat_a" and "avat_b" point to Ann and Ben.
    auto modes = std::make_shared<ValueStreamController<std::vector<Profile>>>(std::vector<Profile>{
        Profile().copyWith({.id = u"m1"_s, .name = u"Everyday"_s, .linkedSmartIds = QStringList{u"acc_acc"_s}}),
        Profile().copyWith(
            {.id = u"m2"_s, .name = u"School"_s, .linkedSmartIds = QStringList{u"avat_a"_s, u"avat_b"_s}})});
    // The rates are cast to qint64 so that the document holds 64-bit integers instead of plain
    // ints. By their keys, 3 tokens make one gem and 10 gems one unit of money, so 30 tokens make
    // one unit.
    auto account = std::make_shared<ValueStreamController<Account>>(Account::fromDocumentSnapshot(
        u"acc"_s, {{u"accountManagers"_s, platform::ValueList{}},
                   {u"activityTemplatesMap"_s, platform::ValueMap{}},
                   {u"featuresEnabled"_s, platform::ValueList{}},
                   {u"googleIds"_s, platform::ValueList{}},
                   {u"groupsMap"_s, platform::ValueMap{}},
                   {u"releaseGroup"_s, platform::ValueList{}},
                   {u"verified"_s, true},
                   {u"rateOptions"_s,
                    platform::ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
                   {u"name"_s, u"Family"_s},
                   {u"currency"_s, u"EUR"_s}}));
    auto* page = new AvatarsScreenMobileWeb({.avatars = liveSourceOf(*avatars),
                                             .balances = liveSourceOf(*balances),
                                             .modes = liveSourceOf(*modes),
                                             .account = liveSourceOf(*account),
                                             .table = {.dateTimeNow = [] { return QDateTime::currentDateTimeUtc(); }},
                                             .openMember = {},
                                             .addUser = [](QWidget*) {}});
    // The page gets sources made from the streams by reference. These captures keep all four
    // streams in place until the page is gone.
    QObject::connect(page, &QObject::destroyed, [avatars, balances, modes, account] {});
    // The size is set before the wait below, which runs the event loop until the table's pass has
    // ended.
    page->setFixedSize(1000, 340);
    while (page->table()->engine().isPassRunning()) QCoreApplication::processEvents();
    return page;
}

// Returns a new map on each call, so the parent and staff pages do not share a document. It
// differs from the members' page document by its name, its referral code and two enabled features.
platform::ValueMap familyGalleryAccountDocument() {
    return {
        {u"accountManagers"_s, platform::ValueList{}},
        {u"activityTemplatesMap"_s, platform::ValueMap{}},
        {u"googleIds"_s, platform::ValueList{}},
        {u"groupsMap"_s, platform::ValueMap{}},
        {u"releaseGroup"_s, platform::ValueList{}},
        {u"verified"_s, true},
        {u"rateOptions"_s, platform::ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
        {u"name"_s, u"The Parkers"_s},
        {u"referralCode"_s, u"PARK42"_s},
        {u"featuresEnabled"_s, platform::ValueList{platform::Value(u"pm"_s), platform::Value(u"quizzes"_s)}},
        {u"currency"_s, u"EUR"_s}};
}

// The account settings over streams they keep, for a parent or for staff.
QWidget* familyGalleryAccountSettings(bool staff) {
    auto account = std::make_shared<ValueStreamController<Account>>(
        Account::fromDocumentSnapshot(u"acc"_s, familyGalleryAccountDocument()));
    // Pat has a user id and Quinn has none, so the page gets one manager with a login and one
    // without. Ben is there as a member who is not a manager.
    auto avatars = std::make_shared<ValueStreamController<std::vector<Avatar>>>(std::vector<Avatar>{
        Avatar().copyWith({.id = u"p"_s, .name = u"Pat"_s, .userId = u"up"_s, .userType = UserType::ACCOUNT_MANAGER}),
        Avatar().copyWith({.id = u"q"_s, .name = u"Quinn"_s, .userType = UserType::ACCOUNT_MANAGER}),
        Avatar().copyWith({.id = u"b"_s, .name = u"Ben"_s, .userType = UserType::CHILD})});
    // The id "up" has to equal Pat's userId, as it is the link between the member and the e-mail
    // address.
    auto users = std::make_shared<ValueStreamController<std::vector<User>>>(std::vector<User>{
        User(u"up"_s, {}, {}, {}).copyWith({.email = std::optional<QString>(u"pat@parkers.example"_s)})});
    // The staff flag is wrapped in a stream because the page takes it as a live source like the
    // other data. It keeps its first value here.
    auto isStaff = std::make_shared<ValueStreamController<bool>>(staff);
    // The update, suspend and sign-out stubs finish at once, and update drops the map it is given.
    // The document shown therefore stays the same after a change.
    auto* page = new AccountSettingsScreenMobileWeb(
        {.account = liveSourceOf(*account),
         .avatars = liveSourceOf(*avatars),
         .users = liveSourceOf(*users),
         .isSuperAdmin = liveSourceOf(*isStaff),
         .update = [](platform::ValueMap) -> QCoro::Task<bool> { co_return true; },
         .suspendAccount = []() -> QCoro::Task<bool> { co_return true; },
         .signOut = []() -> QCoro::Task<void> { co_return; },
         .showToast = {},
         .openAllUsers = [](QWidget*) {},
         .openMember = {},
         .websiteUrl = u"https://kestrova.example"_s,
         .friendlyDate = [](const platform::Timestamp&) { return u"Mar 3, 2024"_s; }});
    QObject::connect(page, &QObject::destroyed, [account, avatars, users, isStaff] {});
    // The staff page is made 900 high instead of 640, which leaves room for more content than the
    // parent page has.
    page->setFixedSize(900, staff ? 900 : 640);
    return page;
}

// The staff flag is used twice, for isSuperAdmin and for the webBlocking answer, so both switch
// together in the staff menu.
QWidget* familyGallerySideMenu(bool collapsed, bool staff) {
    auto* menu = new MobileParentSettingsView(
        {.openPage = {},
         .makeBadge = [](const QString&, QWidget* parent) -> QWidget* {
             // The badge ignores the name it is asked for and shows 3 each time. It is created
             // with the given parent, which then owns it.
             auto* badge = new QLabel(u"3"_s, parent);
             badge->setAlignment(Qt::AlignCenter);
             // The 11 pixel radius below is half of this side length, which makes the badge a
             // circle. Change the two together.
             badge->setFixedSize(22, 22);
             badge->setStyleSheet(u"background: #D42208; color: white; border-radius: 11px;"_s);
             return badge;
         },
         .webBlocking = [staff] { return staff; },
         .watchSurveysToVote = {},
         .openAlwaysAllowedApps = [](QWidget*) {}},
        {.accountId = u"acc"_s, .isSuperAdmin = staff, .collapsed = collapsed, .selectedRoute = u"/avatars"_s});
    menu->setFixedHeight(900);
    return menu;
}

// The unlock PIN dialog after a wrong try, locked when `left` is given.
QWidget* familyGalleryUnlockPin(std::optional<std::chrono::milliseconds> left) {
    // The comparison answers false for any PIN, so each try is a wrong one. Whether the dialog is
    // also locked depends on left alone, where null means no lockout.
    auto* dialog = new UnlockPinDialog({.comparePin = [](QString) -> QCoro::Task<bool> { co_return false; },
                                        .lockoutLeft = [left] { return left; },
                                        .logWarning = [](const QString&) {}});
    // The PIN is entered before the press, so that the try is made with "1111" and not with an
    // empty field.
    dialog->field()->setText(u"1111"_s);
    dialog->pressSave();
    // Work queued by the press needs the event loop to run before its result shows. The fixed five
    // rounds keep this from waiting forever, unlike a loop on a condition.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The width comes from the dialog's own limit, so the gallery follows if that limit changes.
    dialog->setFixedWidth(UnlockPinDialog::kMaxWidth);
    return dialog;
}

// Fills in a code but does not submit it, so the dialog is shown as it looks while someone types.
// An empty locked text stands for no lockout.
QWidget* familyGalleryQuitCode() {
    auto* dialog = new QuitShortcutDialog({.checkCode = [](QString) -> QCoro::Task<bool> { co_return false; },
                                           .lockedText = [] { return QString(); },
                                           .onQuit = [] {}});
    // The input is found by its object name. If the name no longer matches, the dialog is still
    // shown but its field stays empty, so rename both together.
    if (auto* code = dialog->findChild<QLineEdit*>(u"tid_quit_shortcut_code"_s)) code->setText(u"2024121"_s);
    dialog->setFixedWidth(360);
    return dialog;
}

QWidget* buildFamilyAccountGalleryPage() {
    using namespace std::chrono_literals;
    // The locked case passes 110s, which turns into 110000 milliseconds without loss, or 1 minute
    // 50 seconds left. The "wrong" case passes null and differs in nothing else.
    return gallery::page({
        gallery::section(u"Members"_s, {{u"users list"_s, familyGalleryAvatarsPage()}}),
        gallery::section(u"Account settings"_s, {{u"parent"_s, familyGalleryAccountSettings(false)},
                                                 {u"staff"_s, familyGalleryAccountSettings(true)}}),
        gallery::section(u"Side menu"_s, {{u"expanded"_s, familyGallerySideMenu(false, false)},
                                          {u"collapsed"_s, familyGallerySideMenu(true, false)},
                                          {u"staff"_s, familyGallerySideMenu(false, true)}}),
        gallery::section(u"Quit guards"_s, {{u"unlock PIN: wrong"_s, familyGalleryUnlockPin(std::nullopt)},
                                            {u"unlock PIN: locked"_s, familyGalleryUnlockPin(110s)},
                                            {u"quit code"_s, familyGalleryQuitCode()}}),
    });
}

}  // namespace

// The page is built by calling the function named here, so its widgets and streams are not created
// when the file is loaded.
KESTROVA_GALLERY_PAGE(family_account, buildFamilyAccountGalleryPage)
