/*
 * Checks the member settings from stored data up to the sheet on screen. Most tests write family
 * documents straight to the server's store, make one call of the program and read the documents
 * back or wait for the sheet. A member names its user by userId, and the user lists its members in
 * avatarsMap and its families in accountsMap; the deletion tests depend on both sides being
 * stored. The last test needs no documents and only reads route arguments.
 */
#include "app/root/member_settings_routes.h"

#include "app/main/globals_provider.h"
#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/root/desktop_router.h"
#include "app/root/root_openers.h"
#include "app/routing/navigator.h"
#include "app/routing/openers.h"
#include "app/services/avatar_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The member settings over the store of a signed-in family, in the program's window.
class MemberSettingsRoutesTest : public DialogTestWindow {
protected:
    // The sign-in comes before the account document because that document lists the returned uid
    // as a manager. The global account id and manager flag are set last, when the store already
    // agrees with them.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        DialogTestWindow::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        parentUid_ = *uid;
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s, Value(ValueList{Value(*uid)})}})));
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().globalDataHolder().isManager.add(true);
    }
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // Unlike store(), this updates a document that exists, and a dotted key reaches a nested field
    // without replacing the maps around it.
    void merge(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).update(fields)));
    }
    // A failed read looks the same as a missing document: both give nullopt.
    std::optional<ValueMap> stored(const QString& path) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    // Writes the member in the form the model itself produces for a request, and returns it
    // because deleteMember takes the whole Avatar and not an id.
    Avatar member(const QString& id, const QString& name, const QString& userId) {
        const Avatar avatar = Avatar().copyWith({.id = id, .groupId = u"fam"_s, .name = name, .userId = userId});
        store(u"accounts/fam/avatars/"_s + id, *avatar.forRequest());
        return avatar;
    }
    // The id doubles as the name. With {"kid"} and {"grandma"}, the user gets avatarsMap {kid} and
    // accountsMap {fam, grandma}; "fam" is always there.
    void user(const QString& id, const QStringList& avatarIds, const QStringList& otherFamilies = {}) {
        User u = User::getInstance(id, UserType::CHILD);
        u.name = id;
        u.accountsMap.insert(u"fam"_s, Value(true));
        for (const QString& family : otherFamilies) u.accountsMap.insert(family, Value(true));
        for (const QString& avatarId : avatarIds) u.avatarsMap.insert(avatarId, Value(true));
        store(u"users/"_s + id, u.forRequest());
    }
    // Opens nothing itself: it waits for a sheet that the caller has already asked for, and gives
    // null if none appears in the window's popup overlay.
    MobileAvatarSettingsView* openSheet() {
        MobileAvatarSettingsView* sheet = nullptr;
        testing_support::processEventsUntil([&] {
            sheet = window().popupOverlay()->findChild<MobileAvatarSettingsView*>();
            return sheet != nullptr;
        });
        return sheet;
    }

    std::unique_ptr<server::Server> server_;
    QString parentUid_;
};

TEST_F(MemberSettingsRoutesTest, TheWarningIsWrittenByPathSoAnotherDaysChangeStays) {
    member(u"kid"_s, u"Kim"_s, u"u-kid"_s);
    // Changes Saturday's limit alone, behind the service's back, as another device might between a
    // read and a write.
    merge(u"accounts/fam/avatars/kid"_s, {{u"allowances.sat.limitSeconds"_s, Value(qint64(600))}});
    ASSERT_TRUE(testing_support::run(container().avatarService().updateAllowanceWarning(u"kid"_s, 1200)));
    const Avatar read = Avatar::fromDocumentSnapshot(u"kid"_s, *stored(u"accounts/fam/avatars/kid"_s));
    ASSERT_FALSE(read.isPlaceholder());
    // All seven days must carry the new warning while Saturday keeps its 600 seconds. Writing the
    // whole allowances map from an earlier copy would bring the old limit back.
    for (int weekday = 1; weekday <= 7; ++weekday) EXPECT_EQ(read.allowances.ofWeekday(weekday).warningSeconds, 1200);
    EXPECT_EQ(read.allowances.sat.limitSeconds, 600);
}

TEST_F(MemberSettingsRoutesTest, AMemberStoredWithoutAnAllowanceGetsAWholeOneWithTheWarning) {
    // The model's request form contains allowances, so the field is taken out by hand to get a
    // member stored without it.
    ValueMap data = *Avatar().copyWith({.id = u"kid"_s, .name = u"Kim"_s}).forRequest();
    data.remove(u"allowances"_s);
    store(u"accounts/fam/avatars/kid"_s, data);
    ASSERT_TRUE(testing_support::run(container().avatarService().updateAllowanceWarning(u"kid"_s, 300)));
    const Avatar read = Avatar::fromDocumentSnapshot(u"kid"_s, *stored(u"accounts/fam/avatars/kid"_s));
    ASSERT_FALSE(read.isPlaceholder());
    // With nothing stored, the limits must come from the child defaults. Writing only the warning
    // paths would leave days without a limit; Tuesday's limit and Sunday's warning stand as
    // samples.
    EXPECT_EQ(read.allowances.tue.limitSeconds, Allowances::getInstance(UserType::CHILD).tue.limitSeconds);
    EXPECT_EQ(read.allowances.sun.warningSeconds, 300);
}

TEST_F(MemberSettingsRoutesTest, DeletingTheOnlyMemberOfAUserDeletesTheUser) {
    const Avatar kid = member(u"kid"_s, u"Kim"_s, u"u-kid"_s);
    user(u"u-kid"_s, {u"kid"_s});
    // The user has one member and one family, so after this deletion nothing refers to it any more
    // and its document must go too.
    ASSERT_TRUE(testing_support::run(MemberSettingsRoutes::deleteMember(container(), kid)));
    EXPECT_FALSE(stored(u"accounts/fam/avatars/kid"_s));
    EXPECT_FALSE(stored(u"users/u-kid"_s));
}

TEST_F(MemberSettingsRoutesTest, DeletingOneOfAUsersMembersKeepsTheUserWithTheOthers) {
    const Avatar home = member(u"home"_s, u"Kim"_s, u"u-kid"_s);
    member(u"school"_s, u"Kim at school"_s, u"u-kid"_s);
    // Two entries in avatarsMap are what keeps this user: removing "home" still leaves "school".
    user(u"u-kid"_s, {u"home"_s, u"school"_s});
    ASSERT_TRUE(testing_support::run(MemberSettingsRoutes::deleteMember(container(), home)));
    EXPECT_FALSE(stored(u"accounts/fam/avatars/home"_s));
    const auto kept = stored(u"users/u-kid"_s);
    ASSERT_TRUE(kept);
    const ValueMap* avatars = kept->find(u"avatarsMap"_s)->asMap();
    ASSERT_TRUE(avatars);
    // Both directions count: the deleted member's entry must be gone, and the other's entry and
    // document must be untouched.
    EXPECT_FALSE(avatars->find(u"home"_s));
    EXPECT_TRUE(avatars->find(u"school"_s));
    EXPECT_TRUE(stored(u"accounts/fam/avatars/school"_s));
}

TEST_F(MemberSettingsRoutesTest, AUserThatAnotherFamilyLinksIsKept) {
    const Avatar kid = member(u"kid"_s, u"Kim"_s, u"u-kid"_s);
    // Here avatarsMap would end up empty, as in the test that expects the user to be deleted. The
    // only difference is the second family in accountsMap, and that alone must keep the document.
    user(u"u-kid"_s, {u"kid"_s}, {u"grandma"_s});
    ASSERT_TRUE(testing_support::run(MemberSettingsRoutes::deleteMember(container(), kid)));
    EXPECT_FALSE(stored(u"accounts/fam/avatars/kid"_s));
    const auto kept = stored(u"users/u-kid"_s);
    ASSERT_TRUE(kept);
    // The avatarsMap field itself must remain, even when empty, since it is read here without a
    // check.
    EXPECT_FALSE(kept->find(u"avatarsMap"_s)->asMap()->find(u"kid"_s));
}

TEST_F(MemberSettingsRoutesTest, TheOpenerSlotShowsTheSheetOnTheAskedTabAndEscClosesIt) {
    member(u"kid"_s, u"Kim"_s, u"u-kid"_s);
    user(u"u-kid"_s, {u"kid"_s});
    // Openers::current() is shared by the whole program, and the avatarSettings slot must be
    // filled before it is called.
    fillOpeners(container());
    ASSERT_TRUE(Openers::current().avatarSettings);
    Openers::current().avatarSettings(opener(), u"kid"_s, 2);
    MobileAvatarSettingsView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // The tabs may be created or switched after the sheet appears, so their presence and the index
    // are both part of the wait.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        auto* tabs = sheet->findChild<MaterialTabsNew*>(u"tid_avatar_settings_tabs"_s);
        return tabs && tabs->currentIndex() == 2;
    }));
    // The key goes to the widget with the focus, as real typing would, and to the sheet if nothing
    // has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    EXPECT_TRUE(testing_support::processEventsUntil(
        [&] { return !window().popupOverlay()->findChild<MobileAvatarSettingsView*>(); }));
}

TEST_F(MemberSettingsRoutesTest, TheRouteOpensTheSheetOverThePageOnTopWithoutPushingOne) {
    member(u"kid"_s, u"Kim"_s, u"u-kid"_s);
    user(u"u-kid"_s, {u"kid"_s});
    // Only "/home" is answered here, with a blank page; every other name goes to the program's own
    // router, which is what the test is about.
    auto* navigator = new Navigator([this](const RouteSettings& settings) -> std::optional<Navigator::Route> {
        if (settings.name == u"/home") return Navigator::Route{settings, [] { return new QWidget(); }};
        return DesktopRouter::generateRoute(settings, container());
    });
    // Adding the navigator to the layout gives it a parent widget, which then owns and deletes it.
    opener()->parentWidget()->layout()->addWidget(navigator);
    ASSERT_TRUE(navigator->pushNamed(u"/home"_s));
    // The push counts as handled although no page is added: the depth stays 1 and "/home" stays
    // current, with the sheet lying over it.
    ASSERT_TRUE(
        navigator->pushNamed(u"/mobile_avatar_settings"_s, Value(ValueMap{{u"avatarId"_s, u"kid"_s}, {u"tab"_s, 3}})));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentSettings()->name, u"/home"_s);
    MobileAvatarSettingsView* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(testing_support::processEventsUntil([&] {
        auto* tabs = sheet->findChild<MaterialTabsNew*>(u"tid_avatar_settings_tabs"_s);
        return tabs && tabs->currentIndex() == 3;
    }));
}

TEST_F(MemberSettingsRoutesTest, RouteArgumentsOfAnyShapeOpenTheDetailsOfTheSelectedMemberAtWorst) {
    // A bare string is not a map, so even a valid member id given this way is ignored and the
    // defaults apply: tab 0 and no member.
    EXPECT_EQ(MemberSettingsRoutes::argsFromRoute(Value(u"kid"_s)).initialTab, 0);
    EXPECT_FALSE(MemberSettingsRoutes::argsFromRoute(Value(u"kid"_s)).avatarId);
    // Values of the wrong range or type are dropped instead of passed on: 9 comes back as tab 0,
    // and the number 5 is not taken as an id.
    const auto args = MemberSettingsRoutes::argsFromRoute(Value(ValueMap{{u"initialTab"_s, 9}, {u"avatarId"_s, 5}}));
    EXPECT_EQ(args.initialTab, 0);
    EXPECT_FALSE(args.avatarId);
    // A tab within range is accepted without a member id beside it.
    EXPECT_EQ(MemberSettingsRoutes::argsFromRoute(Value(ValueMap{{u"tab"_s, 3}})).initialTab, 3);
}

}  // namespace
