/*
 * Runs the writes behind a member's allowances and mode links against a signed-in family's store
 * and reads the documents back through Avatar and Profile. The tests seed accounts/fam, then call
 * the service, the route's link change or a tab, and compare what was stored. Single tasks go
 * through testing_support::run, while work that a page starts from its own events is waited for
 * with processEventsUntil. Several tests change the document between seeding and writing, which
 * shows whether a write touches its own fields and leaves the neighbours alone.
 */
#include "app/root/member_time_routes.h"

#include "app/root/child_page_routes.h"

#include "app/main/globals_provider.h"
#include "app/model/avatar.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/avatar_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/profile_service.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/root/family_routes_fixture.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The member's time and modes over the store of a signed-in family, in the program's
// window with its popups and toasts.
class MemberTimeRoutesTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        // A fatal assertion in the base set-up returns from that function but not from this one,
        // so the check stops the code below from running on a half-made sign-in.
        if (HasFatalFailure()) return;
        container().globalDataHolder().isManager.add(true);
    }
    // Changes the named fields of an existing document, so store or member has to come first. A
    // dotted key such as allowances.sat.limitSeconds reaches one nested value.
    void merge(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).update(fields)));
    }
    // Seeds an avatar in the form the model itself produces for a request. The result of
    // forRequest is dereferenced unchecked, so the id and name given must be enough to make one.
    void member(const QString& id, const QString& name) {
        store(u"accounts/fam/avatars/"_s + id, *Avatar().copyWith({.id = id, .name = name}).forRequest());
    }
    // Puts the page into the window's layout, which makes the window its parent, and keeps it in
    // page_. Events are drained so that work queued by the showing has run before the caller looks
    // for children.
    QWidget* showPage(QWidget* page) {
        page_ = page;
        window().layout()->addWidget(page);
        page->show();
        testing_support::drainEvents();
        return page;
    }
};

TEST_F(MemberTimeRoutesTest, AllowanceDaysAreWrittenByPathSoAnotherParentsChangeStays) {
    member(u"kid"_s, u"Kim"_s);
    // Another parent changes Saturday after this one opened the tab.
    merge(u"accounts/fam/avatars/kid"_s, {{u"allowances.sat.limitSeconds"_s, Value(qint64(600))},
                                          {u"allowances.tue.warningSeconds"_s, Value(qint64(300))}});
    const bool written = testing_support::run(
        container().avatarService().updateAllowanceDays(u"kid"_s, {{u"tue"_s, 1800, 7200}, {u"sun"_s, 0, 3600}}));
    ASSERT_TRUE(written);
    const Avatar read = Avatar::fromDocumentSnapshot(u"kid"_s, *stored(u"accounts/fam/avatars/kid"_s));
    ASSERT_FALSE(read.isPlaceholder());
    // The three numbers come from two writers: 1800 and 7200 from this call, 300 from the merge
    // above. Writing the whole day, or the whole allowances map, would lose the 300 here and the
    // 600 of Saturday below.
    EXPECT_EQ(read.allowances.tue, Day(1800, 7200, 300));
    EXPECT_EQ(read.allowances.sun.limitSeconds, 0);
    EXPECT_EQ(read.allowances.sun.maxSeconds, 3600);
    EXPECT_EQ(read.allowances.sat.limitSeconds, 600);
}

TEST_F(MemberTimeRoutesTest, AMemberStoredWithoutAnAllowanceGetsOneThatReadsBack) {
    ValueMap data = *Avatar().copyWith({.id = u"kid"_s, .name = u"Kim"_s}).forRequest();
    // With the map gone, a write by path has no complete week to land in. The member must still
    // read back as a real avatar and not as a placeholder.
    data.remove(u"allowances"_s);
    store(u"accounts/fam/avatars/kid"_s, data);
    ASSERT_TRUE(testing_support::run(container().avatarService().updateAllowanceDays(u"kid"_s, {{u"mon"_s, 60, 120}})));
    const Avatar read = Avatar::fromDocumentSnapshot(u"kid"_s, *stored(u"accounts/fam/avatars/kid"_s));
    ASSERT_FALSE(read.isPlaceholder());
    EXPECT_EQ(read.allowances.mon.limitSeconds, 60);
    EXPECT_EQ(read.allowances.mon.maxSeconds, 120);
    // Tuesday was not named in the call, so it reads as the default for a child.
    EXPECT_EQ(read.allowances.tue, Allowances::getInstance(UserType::CHILD).tue);
    // A negative or inverted pair is never stored.
    EXPECT_FALSE(testing_support::run(container().avatarService().updateAllowanceDays(u"kid"_s, {{u"mon"_s, 60, 30}})));
}

TEST_F(MemberTimeRoutesTest, LinksChangeOnlyTheLinkedIdsAndTheAccountGivesWayToEveryMember) {
    store(u"accounts/fam/profiles/m"_s,
          *Profile().copyWith({.name = u"Family"_s, .linkedSmartIds = QStringList{u"acc_fam"_s}}).forRequest());
    // Renamed meanwhile by another parent: a links change keeps it.
    merge(u"accounts/fam/profiles/m"_s, {{u"name"_s, Value(u"Everyone"_s)}});
    // The first list is linked and the second unlinked: acc_fam plus avat_a and avat_b, less
    // acc_fam, leaves avat_a and avat_b. The comparison below is between lists, so their order
    // counts too.
    ASSERT_TRUE(testing_support::run(MemberTimeRoutes::changeModeLinks(container().profileService(), u"m"_s,
                                                                       {u"avat_a"_s, u"avat_b"_s}, {u"acc_fam"_s})));
    const Profile read = Profile::fromDocumentSnapshot(u"m"_s, *stored(u"accounts/fam/profiles/m"_s));
    EXPECT_EQ(read.linkedSmartIds, (QStringList{u"avat_a"_s, u"avat_b"_s}));
    EXPECT_EQ(read.name, u"Everyone"_s);
    ASSERT_TRUE(testing_support::run(
        MemberTimeRoutes::changeModeLinks(container().profileService(), u"m"_s, {}, {u"avat_a"_s})));
    EXPECT_EQ(Profile::fromDocumentSnapshot(u"m"_s, *stored(u"accounts/fam/profiles/m"_s)).linkedSmartIds,
              QStringList{u"avat_b"_s});
    // A mode that is not there: refused, reported.
    EXPECT_FALSE(testing_support::run(
        MemberTimeRoutes::changeModeLinks(container().profileService(), u"gone"_s, {u"avat_a"_s}, {})));
}

TEST_F(MemberTimeRoutesTest, TheChildPagesModesTabLinksTheChildInTheStoreAndThenSaysSaved) {
    member(u"kid"_s, u"Kim"_s);
    member(u"dad"_s, u"Dad"_s);
    store(u"accounts/fam/profiles/m"_s,
          *Profile().copyWith({.name = u"Family"_s, .linkedSmartIds = QStringList{u"acc_fam"_s}}).forRequest());
    const Value filter(ValueList{Value(u"kid"_s), Value(u"DATA_GRID"_s)});
    auto* tab = qobject_cast<AvatarProfilesTab*>(
        showPage(MemberTimeRoutes::makeAvatarProfilesTab(container(), filter, nullptr)));
    ASSERT_NE(tab, nullptr);
    // The row is looked up by the mode's name, Family, and exists once the tab has received the
    // stored modes, hence the repeated search.
    SwitchTextField* row = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        row = window().findChild<SwitchTextField*>(u"tid_allow_mode_Family"_s);
        return row != nullptr;
    }));
    // The mode is linked through the account id and not through the child's own, and the switch
    // reads off for that.
    EXPECT_FALSE(row->value());
    click(*row->switchField());
    // The list grows from one id to two. Two would also fit acc_fam plus a single child, so the
    // checks below settle which ids they are.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto mode = stored(u"accounts/fam/profiles/m"_s);
        return mode && Profile::fromDocumentSnapshot(u"m"_s, *mode).linkedSmartIds.size() == 2;
    }));
    const QStringList linked =
        Profile::fromDocumentSnapshot(u"m"_s, *stored(u"accounts/fam/profiles/m"_s)).linkedSmartIds;
    EXPECT_TRUE(linked.contains(u"avat_kid"_s));
    EXPECT_TRUE(linked.contains(u"avat_dad"_s));
    EXPECT_FALSE(linked.contains(u"acc_fam"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return row->value(); }));
    // Waiting for a toast first also keeps front() below from being called on an empty list.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !window().toastOverlay()->findChildren<DismissibleToast*>().isEmpty(); }));
    EXPECT_EQ(window().toastOverlay()->findChildren<DismissibleToast*>().front()->type(), ToastType::SUCCESS);
}

TEST_F(MemberTimeRoutesTest, ThePerChildPagesFourthTabIsTheChildsModes) {
    member(u"kid"_s, u"Kim"_s);
    const auto tabs = ChildPageRoutes::avatarDetailsTabs(container(), false);
    ASSERT_TRUE(tabs.makeTabPage);
    // Tabs are counted from zero, so 3 is the fourth.
    auto* tab = qobject_cast<AvatarProfilesTab*>(showPage(tabs.makeTabPage(3, u"kid"_s, nullptr)));
    ASSERT_NE(tab, nullptr);
}

}  // namespace
