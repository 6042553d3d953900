/*
 * Shows the avatar list screen and checks that its rows follow the data as avatars are added,
 * renamed, removed and reordered. Most tests go through the route: store() and erase() change
 * avatar documents under one account, and names() reads back what the view's model holds. The
 * store answers later, so those tests wait until the rows match. The reorder test feeds the screen
 * from a stream and reads the rows straight after the push.
 */
#include "app/ui/avatars/avatar_list_screen.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "platform/firestore/firestore.h"
#include "tests/support/screen_test.h"

#include <QListView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

Avatar listedAvatar(const QString& id, const QString& name) {
    return Avatar().copyWith({.id = id, .groupId = u"g"_s, .name = name, .userId = u"u-"_s + id});
}

class AvatarListScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // store() and erase() work under accounts/acc, so the container has to hold the same
        // account id for a screen made by the route to read those documents.
        container().globalDataHolder().accountId.add(u"acc"_s);
    }

    // ASSERT_TRUE returns only from this helper: after a failed write the failure is recorded, but
    // the calling test goes on.
    void store(const Avatar& avatar) {
        auto written = testing_support::run(
            backend().firestore()->doc(u"accounts/acc/avatars/"_s + avatar.id).set(*avatar.forRequest()));
        ASSERT_TRUE(written);
    }
    void erase(const QString& id) {
        auto erased = testing_support::run(backend().firestore()->doc(u"accounts/acc/avatars/"_s + id).remove());
        ASSERT_TRUE(erased);
    }

    // A screen with the list must be on show before this or names() is called, since the pointer
    // that find returns is dereferenced.
    QListView& list() { return *find<QListView>(u"tid_avatar_list"_s); }
    QStringList names() {
        QStringList shown;
        QAbstractItemModel& model = *list().model();
        for (int row = 0; row < model.rowCount(); ++row) shown.append(model.index(row, 0).data().toString());
        return shown;
    }
};

TEST_F(AvatarListScreenTest, RowsAppearChangeAndLeaveAsTheDocumentsDo) {
    store(listedAvatar(u"a1"_s, u"Ann"_s));
    show(ScreenRoutes::makeAvatarList(container(), nullptr));
    checkModel(list());
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{u"Ann"_s}; })) << names().join(u',').toStdString();

    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // around it.
    click(*list().viewport(), list().visualRect(list().model()->index(0, 0)).center());
    ASSERT_EQ(list().currentIndex().row(), 0);
    store(listedAvatar(u"b2"_s, u"Ben"_s));
    ASSERT_TRUE(waitUntil([&] { return names() == (QStringList{u"Ann"_s, u"Ben"_s}); }));
    // Writing under the id "a1" again replaces the first document, so this is a rename and must
    // not give a third row.
    store(listedAvatar(u"a1"_s, u"Anna"_s));
    ASSERT_TRUE(waitUntil([&] { return names() == (QStringList{u"Anna"_s, u"Ben"_s}); }));
    // The row the user chose is still chosen: the rows changed, the list was not rebuilt.
    EXPECT_EQ(list().currentIndex().data(AvatarListScreen::kAvatarIdRole).toString(), u"a1"_s);
    grab(get(u"tid_avatar_list_screen"_s), u"avatar_list_screen"_s);

    erase(u"a1"_s);
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{u"Ben"_s}; }));
}

TEST_F(AvatarListScreenTest, RowsMoveWhenTheListIsReordered) {
    // The order comes with the list (the state hub sorts its avatars).
    ValueStreamController<std::vector<Avatar>> avatars(
        std::vector<Avatar>{listedAvatar(u"a"_s, u"Ann"_s), listedAvatar(u"b"_s, u"Ben"_s)});
    auto* screen = show(new AvatarListScreen({.avatars = liveSourceOf(avatars)}));
    checkModel(*screen->view());
    QSignalSpy moved(&screen->model(), &QAbstractItemModel::rowsMoved);
    // A persistent index follows its item through a move, here from row 1 to row 0. A model reset
    // would make it invalid and row() would give -1.
    const QPersistentModelIndex ben(screen->model().index(1, 0));
    avatars.add(std::vector<Avatar>{listedAvatar(u"b"_s, u"Ben"_s), listedAvatar(u"a"_s, u"Ann"_s)});
    // There is no wait here, so the screen has to take over the new order within add().
    EXPECT_EQ(names(), (QStringList{u"Ben"_s, u"Ann"_s}));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(ben.row(), 0);
}

TEST_F(AvatarListScreenTest, ClosingTheScreenWhileTheFirstReadIsUnderWayIsSafe) {
    store(listedAvatar(u"a1"_s, u"Ann"_s));
    // The test holds the screen itself, so that it can delete it between the request and the
    // answer.
    std::unique_ptr<AvatarListScreen> screen(ScreenRoutes::makeAvatarList(container(), nullptr));
    EXPECT_TRUE(screen->model().keys().empty());  // the store answers later
    screen.reset();
    // The store's answer arrives for a screen that is gone.
    testing_support::drainEvents();
    // A second write would reach a listener that the deleted screen had left behind on the
    // collection.
    store(listedAvatar(u"b2"_s, u"Ben"_s));
    testing_support::drainEvents();

    // And a new screen shows the list at once it arrives.
    show(ScreenRoutes::makeAvatarList(container(), nullptr));
    ASSERT_TRUE(waitUntil([&] { return names() == (QStringList{u"Ann"_s, u"Ben"_s}); }));
}

}  // namespace
