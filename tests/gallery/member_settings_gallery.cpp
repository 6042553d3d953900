/*
 * Builds four gallery pages for one member's settings: the details tab, the notifications tab, the
 * sheet around the tabs and the e-mail block. Each builder fills a Dependencies struct with
 * constant sources and small callbacks, makes the widget and puts it into a frame of fixed size.
 * Avatars and users are made separately and belong together through the user id, which both
 * helpers form from the same short id. The variants come from who is looking, what type of member
 * is shown and which optional fields are set.
 */
#include "app/ui/mobile_settings/member_email_block.h"
#include "app/ui/mobile_settings/mobile_avatar_details_settings_tab.h"
#include "app/ui/mobile_settings/mobile_avatar_settings_view.h"
#include "app/ui/mobile_settings/settings_notifications_mobile_web.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Takes a plain value, so the listener always receives a filled optional. It is called once during
// subscription, and the empty Subscription returned has nothing to cancel.
template <typename T>
LiveSource<T> memberSettingsGallerySource(T value) {
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

// A fixed moment in UTC keeps texts that depend on the current time the same on every run and in
// every time zone.
QDateTime memberSettingsGalleryNow() { return QDateTime(QDate(2026, 3, 4), QTime(14, 20), QTimeZone::utc()); }

QWidget* memberSettingsGalleryFrame(QWidget* content, int width, int height) {
    return gallery::surfaceFrame(content, QSize(width, height));
}

// Starts from a default Avatar and replaces the fields listed. The user id must match the one in
// memberSettingsGalleryUser(): "kim" becomes "u-kim" in both. The lock timeout is in seconds, so
// 1800 is half an hour.
Avatar memberSettingsGalleryAvatar(const QString& id, const QString& name, UserType type) {
    return Avatar().copyWith({.id = id,
                              .debitMoney = -5,
                              .debitTokens = 0,
                              .groupId = u"g"_s,
                              .name = name,
                              .trustLevel = 40,
                              .userId = u"u-"_s + id,
                              .userType = type,
                              .tokenTimeRate = 5,
                              .autoLockOnDevice = true,
                              .autoLockTimeoutSeconds = 1800,
                              .allowCreateCustomActivities = true});
}

User memberSettingsGalleryUser(const QString& id, const QString& name, UserType type) {
    User user = User::getInstance(u"u-"_s + id, type);
    user.name = name;
    // The field holds the encoded form, so the digits go through User::encode() first.
    user.pin = User::encode(u"1234"_s);
    return user;
}

// The manager flag describes the person looking and type the member shown. They vary
// independently, so a child can be shown both as a parent sees it and in its own view.
QWidget* memberSettingsGalleryDetails(bool manager, UserType type, bool advancedOpen) {
    const Avatar avatar = memberSettingsGalleryAvatar(u"kim"_s, u"Kim"_s, type);
    MobileAvatarDetailsSettingsTab::Dependencies d;
    d.avatars = memberSettingsGallerySource(std::vector<Avatar>{avatar});
    // The user has a longer name than the avatar, which makes it visible on the tab which of the
    // two is displayed.
    d.users = memberSettingsGallerySource(std::vector<User>{memberSettingsGalleryUser(u"kim"_s, u"Kim Berg"_s, type)});
    d.isManager = memberSettingsGallerySource(manager);
    d.makePicture = [](QWidget* parent, const Avatar& member, std::function<void(const Avatar&)>) -> QWidget* {
        auto* picture = new QLabel(member.name.left(1), parent);
        picture->setAlignment(Qt::AlignCenter);
        picture->setFixedSize(72, 72);
        return picture;
    };
    auto* tab = new MobileAvatarDetailsSettingsTab(std::move(d), avatar.id);
    if (advancedOpen)
        if (auto* panel = tab->findChild<StyledExpandablePanel*>()) panel->toggle();
    return memberSettingsGalleryFrame(tab, 420, advancedOpen ? 1500 : 1100);
}

QWidget* buildMemberDetailsGalleryPage() {
    return gallery::page({gallery::section(
        u"Member details tab"_s,
        {{u"parent view of a child"_s, memberSettingsGalleryDetails(true, UserType::CHILD, false)},
         {u"trusted child, advanced open"_s, memberSettingsGalleryDetails(true, UserType::TRUSTED_CHILD, true)},
         {u"child's own view"_s, memberSettingsGalleryDetails(false, UserType::CHILD, false)}})});
}

QWidget* memberSettingsGalleryNotices(UserType type) {
    // The allowances are taken from the defaults for the same type as the avatar, so the parent
    // and child variants differ in more than their type.
    const Avatar avatar =
        memberSettingsGalleryAvatar(u"max"_s, u"Max"_s, type).copyWith({.allowances = Allowances::getInstance(type)});
    SettingsNotificationsMobileWeb::Dependencies d;
    d.avatars = memberSettingsGallerySource(std::vector<Avatar>{avatar});
    d.users = memberSettingsGallerySource(std::vector<User>{memberSettingsGalleryUser(u"max"_s, u"Max"_s, type)});
    d.hasBox = memberSettingsGallerySource(true);
    // The tab and its fields have separate clocks of different types. Both are fed from the same
    // moment, so times worked out from either one agree.
    d.now = [] { return platform::Timestamp::fromDateTime(memberSettingsGalleryNow()); };
    d.fields.now = [] { return memberSettingsGalleryNow(); };
    return memberSettingsGalleryFrame(new SettingsNotificationsMobileWeb(std::move(d), avatar.id), 440, 1100);
}

QWidget* buildMemberNotificationsGalleryPage() {
    return gallery::page({gallery::section(u"Notifications tab"_s,
                                           {{u"parent"_s, memberSettingsGalleryNotices(UserType::ACCOUNT_MANAGER)},
                                            {u"child"_s, memberSettingsGalleryNotices(UserType::CHILD)}})});
}

QWidget* memberSettingsGallerySheet(bool manager) {
    // The order matters, because the selected avatar is picked by position below: the parent
    // first, the child second. The child's long name shows how the sheet copes with little room.
    const std::vector<Avatar> family{
        memberSettingsGalleryAvatar(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER),
        memberSettingsGalleryAvatar(u"kim"_s, u"Kimberly Alexandra Montgomery-Smith"_s, UserType::CHILD)};
    MobileAvatarSettingsView::Dependencies d;
    // Copied, not moved, since the next line still reads from family.
    d.avatars = memberSettingsGallerySource(family);
    d.selectedAvatar = memberSettingsGallerySource(manager ? family[0] : family[1]);
    d.isManager = memberSettingsGallerySource(manager);
    d.appVersion = u"4.12.0"_s;
    d.openSummary = [](const QString&) {};
    d.makeTab = [](int tab, const QString&, QWidget* parent) -> QWidget* {
        auto* page = new QLabel(u"(tab %1)"_s.arg(tab), parent);
        page->setAlignment(Qt::AlignCenter);
        page->setMinimumHeight(200);
        return page;
    };
    // The sheet is opened for kim in both variants. The parent therefore looks at another member,
    // while the child is the selected avatar and looks at itself.
    return memberSettingsGalleryFrame(
        new MobileAvatarSettingsView(std::move(d), {.initialTab = manager ? 1 : 3, .avatarId = u"kim"_s}), 560, 340);
}

QWidget* buildMemberSheetGalleryPage() {
    return gallery::page(
        {gallery::section(u"Member settings sheet"_s, {{u"parents"_s, memberSettingsGallerySheet(true)},
                                                       {u"kids"_s, memberSettingsGallerySheet(false)}})});
}

// The arguments are independent: login fills in the googleId, verified adds the confirmation entry
// to the metadata, and an empty e-mail leaves the user without an address.
QWidget* memberSettingsGalleryEmail(std::optional<QString> email, bool login, bool verified) {
    MemberEmailBlock::Dependencies d;
    d.validateEmail = [](QString address) -> QCoro::Task<bool> { co_return !address.endsWith(u"@throwaway.test"_s); };
    d.changeEmail = [](QWidget*, std::optional<QString>, QString) {};
    d.resendInvitation = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    auto* block = new MemberEmailBlock(std::move(d));
    User user = User::getInstance(u"u-kim"_s, UserType::CHILD);
    user.email = std::move(email);
    if (login) user.googleId = u"g1"_s;
    // Without the flag the metadata stays as getInstance() made it, so the entry is absent rather
    // than false.
    if (verified) user.metadata = platform::ValueMap{{u"emailConfirmed"_s, true}};
    block->setUser(user, false);
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->addWidget(block);
    // The actions are a widget of their own that the block does not place here, so they are added
    // below it. Adding both to the layout also makes frame their parent.
    column->addWidget(block->actions());
    // Takes up the spare height, so the block and its actions stay together at the top of the
    // frame.
    column->addStretch(1);
    return memberSettingsGalleryFrame(frame, 380, 260);
}

QWidget* buildMemberEmailGalleryPage() {
    // The first three cases go from no address to a confirmed one; the last uses the domain that
    // validateEmail turns down.
    return gallery::page({gallery::section(
        u"E-mail block"_s,
        {{u"none"_s, memberSettingsGalleryEmail(std::nullopt, false, false)},
         {u"unverified"_s, memberSettingsGalleryEmail(u"kim@family.test"_s, true, false)},
         {u"verified"_s, memberSettingsGalleryEmail(u"kim@family.test"_s, true, true)},
         {u"cannot receive mail"_s, memberSettingsGalleryEmail(u"kim@throwaway.test"_s, false, false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(member_email_block, buildMemberEmailGalleryPage)
KESTROVA_GALLERY_PAGE(member_details_tab, buildMemberDetailsGalleryPage)
KESTROVA_GALLERY_PAGE(member_notifications_tab, buildMemberNotificationsGalleryPage)
KESTROVA_GALLERY_PAGE(member_settings_sheet, buildMemberSheetGalleryPage)
