/*
 * Follows a new family member from the button in the users list, through the wizard, to the stored
 * documents and back into the list. SetUp writes the account and one mode, waits until the hub has
 * read both, and only then fills the openers the pages use. The tests compare two views of the
 * same change: the documents in the store, and what the hub streams to the page. One test skips
 * the screens and calls the avatar service directly, to check that a member is written completely
 * or not at all.
 */
#include "app/root/add_user_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/family_account_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/avatar_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "platform/firestore/firestore.h"
#include "tests/app/root/family_routes_fixture.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The add-member wizard as the users list opens it, over the store of a signed-in family.
class AddUserRoutesTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before its state is used.
        if (HasFatalFailure()) return;
        store(u"accounts/fam"_s,
              {{u"accountManagers"_s, Value(ValueList{Value(uid_)})},
               {u"activityTemplatesMap"_s, ValueMap{}},
               {u"featuresEnabled"_s, ValueList{}},
               {u"googleIds"_s, ValueList{}},
               {u"groupsMap"_s, ValueMap{{u"home"_s, u"Home"_s}}},
               {u"releaseGroup"_s, ValueList{}},
               {u"verified"_s, true},
               {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
               {u"name"_s, u"The Smiths"_s}});
        // The mode starts with a link to "avat_old", which lets the tests tell adding a link from
        // replacing the list.
        store(u"accounts/fam/profiles/school"_s, *Profile(ProfileFields{.id = u"school"_s, .name = u"School"_s})
                                                      .copyWith({.linkedSmartIds = QStringList{u"avat_old"_s}})
                                                      .forRequest());
        container().globalDataHolder().isManager.add(true);
        SelectedDependenciesService& hub = container().selectedDependenciesService();
        // The hub loads in the background. Going on before it has a real account and the one mode
        // would build pages over placeholder data.
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            const auto& account = hub.currentAccount.currentValue();
            const auto& modes = hub.liveModes.currentValue();
            return account && !account->isPlaceholder() && modes && modes->size() == 1;
        }));
        fillOpeners(container());
    }

    // Several widgets can share an object name, with some of them hidden, so the first visible one
    // is taken. The result is null when none is visible.
    QWidget* inWindow(const QString& tid) {
        for (QWidget* w : window().findChildren<QWidget*>(tid))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The id may belong to the line edit itself or to a field that contains one, so both are
    // tried. Keys are typed into the existing text, which is not cleared first.
    void typeInto(const QString& tid, const QString& text) {
        QWidget* editor = inWindow(tid);
        ASSERT_NE(editor, nullptr) << tid.toStdString();
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) line = editor->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr) << tid.toStdString();
        line->setFocus();
        QTest::keyClicks(line, text);
        testing_support::drainEvents();
    }
    void pressIn(const QString& tid) {
        QWidget* button = inWindow(tid);
        ASSERT_NE(button, nullptr) << tid.toStdString();
        click(*button);
    }
    // Until the hub has sent a first list there is no value, and that counts as nobody listed.
    std::vector<Avatar> listed() {
        return container().selectedDependenciesService().liveAvatars.currentValue().value_or(std::vector<Avatar>{});
    }
};

TEST_F(AddUserRoutesTest, TheUsersListButtonOpensTheWizardAndTheSavedMemberIsListed) {
    // The cast is not checked at run time: it relies on makeAvatarsPage() building exactly this
    // screen, whose modesText() and table() are used below.
    auto* page =
        static_cast<AvatarsScreenMobileWeb*>(FamilyAccountRoutes::makeAvatarsPage(container(), Value(), nullptr));
    page_ = page;
    window().layout()->addWidget(page);
    page->show();
    testing_support::drainEvents();

    pressIn(u"global::add_user"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return find<AddUserDialog>(u"tid_user_dialog"_s); }));
    auto* wizard = find<AddUserDialog>(u"tid_user_dialog"_s);
    typeInto(u"page_group_view::name"_s, u"Ann Smith"_s);
    typeInto(u"page_group_view::avatar_name"_s, u"Annie"_s);
    pressIn(u"user_dialog_dialog_submit"_s);
    ASSERT_EQ(wizard->step(), 1);
    // The picture step holds the family's picture editor.
    pressIn(u"user_dialog_dialog_submit"_s);
    // The mode is picked by its name, "School", while the document written later is found by its
    // id, "school".
    pressIn(u"select_mode_School"_s);
    pressIn(u"user_dialog_dialog_submit"_s);
    // Three submits have been pressed by now, one each for the names, the picture and the modes,
    // which takes step() from 0 to 3.
    ASSERT_EQ(wizard->step(), 3);
    // The ids are read while the wizard is still open. The next submit leads to the success
    // dialog, and the wizard pointer is not used after it.
    const QString avatarId = wizard->avatar().id;
    const QString userId = wizard->user().id;
    pressIn(u"user_dialog_dialog_submit"_s);

    ASSERT_TRUE(testing_support::processEventsUntil([&] { return find<QWidget>(u"tid_user_dialog_success"_s); }));
    const auto user = stored(u"users/"_s + userId);
    ASSERT_TRUE(user);
    // The user and the avatar point at each other: the user maps the avatar id to "Annie" and the
    // account id to its name, and the avatar below carries the user id.
    EXPECT_EQ(*user->find(u"avatarsMap"_s), Value(ValueMap{{avatarId, u"Annie"_s}}));
    EXPECT_EQ(*user->find(u"accountsMap"_s), Value(ValueMap{{u"fam"_s, u"The Smiths"_s}}));
    const auto avatar = stored(u"accounts/fam/avatars/"_s + avatarId);
    ASSERT_TRUE(avatar);
    const Avatar read = Avatar::fromDocumentSnapshot(avatarId, *avatar);
    EXPECT_FALSE(read.isPlaceholder());
    EXPECT_EQ(read.userId, userId);
    EXPECT_EQ(read.groupId, u"home"_s);
    // Added to the mode's links, the link already there kept.
    const auto mode = stored(u"accounts/fam/profiles/school"_s);
    ASSERT_TRUE(mode);
    EXPECT_EQ(*mode->find(u"linkedSmartIds"_s), Value(ValueList{Value(u"avat_old"_s), Value(u"avat_"_s + avatarId)}));

    // The store being right is not enough: the hub must also have streamed the member and its mode
    // to the page. The two can arrive in separate updates, so the check is repeated until both are
    // there.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        for (const Avatar& member : listed())
            if (member.id == avatarId) return page->modesText(avatarId).contains(u"School"_s);
        return false;
    }));
    // The table is searched row by row in its first column, since the position of the new member
    // is not part of what is tested.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const QAbstractItemModel& model = page->table()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, 0).data().toString().contains(u"Annie"_s)) return true;
        return false;
    }));
    pressIn(u"tid_dialog_submit"_s);
    // Closing the success dialog must leave no layer behind, the wizard's included.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
}

TEST_F(AddUserRoutesTest, AMemberWhoseModeIsGoneIsNotStoredAtAll) {
    AvatarService& avatars = container().avatarService();
    User user = User::getInstance(u"u-new"_s, UserType::CHILD);
    user.accountsMap = ValueMap{{u"fam"_s, u"The Smiths"_s}};
    user.avatarsMap = ValueMap{{u"a-new"_s, u"Kim"_s}};
    const Avatar avatar(AvatarFields{.id = u"a-new"_s, .groupId = u"home"_s, .name = u"Kim"_s, .userId = u"u-new"_s});
    // One of the two modes exists and the other does not. The missing one must refuse the whole
    // call, so neither the user, the avatar nor the link to the existing mode may be written.
    const auto refused =
        testing_support::run(avatars.addMember(user, avatar, QStringList{u"school"_s, u"deleted-meanwhile"_s}));
    EXPECT_FALSE(refused);
    EXPECT_FALSE(stored(u"users/u-new"_s));
    EXPECT_FALSE(stored(u"accounts/fam/avatars/a-new"_s));
    EXPECT_EQ(*stored(u"accounts/fam/profiles/school"_s)->find(u"linkedSmartIds"_s),
              Value(ValueList{Value(u"avat_old"_s)}));
    // Written twice, the same member is stored once and linked once.
    for (int attempt = 0; attempt < 2; ++attempt)
        ASSERT_TRUE(testing_support::run(avatars.addMember(user, avatar, QStringList{u"school"_s})));
    EXPECT_TRUE(stored(u"users/u-new"_s));
    // After two identical calls the list holds two entries, the old link and one new one; a plain
    // append would have made three.
    EXPECT_EQ(*stored(u"accounts/fam/profiles/school"_s)->find(u"linkedSmartIds"_s),
              Value(ValueList{Value(u"avat_old"_s), Value(u"avat_a-new"_s)}));
}

TEST_F(AddUserRoutesTest, TheAddButtonIsHiddenWithoutTheWizard) {
    // The slot is emptied after SetUp has filled it and before the page is built, so the page is
    // made without a wizard to open.
    Openers::current().addUser = nullptr;
    auto* page = FamilyAccountRoutes::makeAvatarsPage(container(), Value(), nullptr);
    page_ = page;
    window().layout()->addWidget(page);
    page->show();
    testing_support::drainEvents();
    // inWindow() only returns visible widgets, so null covers both a hidden button and one that
    // was not created.
    EXPECT_EQ(inWindow(u"global::add_user"_s), nullptr);
}

}  // namespace
