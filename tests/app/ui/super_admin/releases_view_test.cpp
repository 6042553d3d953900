#include "app/ui/super_admin/releases/releases_view.h"

#include "app/constants/confirmation.h"
#include "app/root/back_office_routes.h"
#include "app/root/staff_page_table.h"
#include "app/utils/loc_key.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// Only the id varies, so two notes made here have the same content and can be compared by their
// request fields. Without an id it stands for a note not yet stored.
ReleaseNote releasesViewNote(std::optional<QString> id) {
    ReleaseNote note;
    note.id = std::move(id);
    note.platformId = 3;
    note.version = u"1.2.3"_s;
    note.build = 7;
    note.items = {u"First"_s};
    return note;
}

// One recorded write. An added item has an empty id, since none exists yet, and a removal has no
// fields.
struct ReleasesWrite {
    QString kind;
    QString id;
    platform::ValueMap fields;
};

// The page over stand-in services and dialogs that answer what the test prepared.
class ReleasesViewTest : public testing_support::ScreenTest {
protected:
    ReleasesView* open(int tab = 0) {
        ReleasesView::Dependencies d;
        // The list is delivered once, during the subscription itself, and never again. A recorded
        // write therefore doesn't change what the table shows.
        d.notes = [](std::function<void(const platform::Expected<std::vector<ReleaseNote>>&)> onNotes) {
            onNotes(std::vector<ReleaseNote>{releasesViewNote(u"n1"_s)});
            return platform::Subscription();
        };
        d.notifications = [](std::function<void(const std::vector<ReleaseNotification>&)> onNotifications) {
            ReleaseNotification n;
            n.id = u"r1"_s;
            onNotifications({n});
            return platform::Subscription();
        };
        // Recorded before the answer is given, as in the other writes below, so a refused write
        // appears in the list as well.
        d.addNote = [this](platform::ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back({u"addNote"_s, QString(), fields});
            co_return stored;
        };
        d.updateNote = [this](QString id, platform::ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back({u"updateNote"_s, id, fields});
            co_return stored;
        };
        d.removeNote = [this](QString id) -> QCoro::Task<bool> {
            writes.push_back({u"removeNote"_s, id, {}});
            co_return stored;
        };
        // The page passes a whole notification here but a map of fields for a note, so it is
        // turned into its request fields to fit the same record.
        d.addNotification = [this](ReleaseNotification n) -> QCoro::Task<bool> {
            writes.push_back({u"addNotification"_s, QString(), n.forRequest()});
            co_return stored;
        };
        d.updateNotification = [this](QString id, platform::ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back({u"updateNotification"_s, id, fields});
            co_return stored;
        };
        d.removeNotification = [this](QString id) -> QCoro::Task<bool> {
            writes.push_back({u"removeNotification"_s, id, {}});
            co_return stored;
        };
        d.openNoteDialog = [this](QWidget*, ReleaseNote note) -> QCoro::Task<std::optional<ReleaseNote>> {
            // An item without an id is noted as "new", which tells adding from editing.
            opened.append(note.id.value_or(u"new"_s));
            const std::optional<ReleaseNote> answer = noteAnswer;  // a copy: the member would be moved out
            co_return answer;
        };
        d.openNotificationDialog = [this](QWidget*,
                                          ReleaseNotification n) -> QCoro::Task<std::optional<ReleaseNotification>> {
            opened.append(n.id.value_or(u"new"_s));
            // Copied for the same reason as the note, so one prepared answer serves several calls.
            const std::optional<ReleaseNotification> answer = notificationAnswer;
            co_return answer;
        };
        d.confirmDelete = [this](QWidget*, QString title, QString message) -> QCoro::Task<bool> {
            // Title and message are joined as "title | message", so one string checks both.
            asked.append(title + u" | "_s + message);
            co_return confirm;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        // Has to be set before the dependencies are moved into the page on the next line.
        d.initialTab = tab;
        view = show(new ReleasesView(std::move(d)));
        return view;
    }

    ReleasesView* view = nullptr;
    std::vector<ReleasesWrite> writes;
    QStringList opened;
    QStringList asked;
    // What every write answers; false plays a store that refuses.
    bool stored = true;
    bool confirm = true;
    // Empty means that the dialog was cancelled, which is how each test starts.
    std::optional<ReleaseNote> noteAnswer;
    std::optional<ReleaseNotification> notificationAnswer;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// The fragment's "releases_tab" chooses the first tab shown, clamped to the two tabs.
TEST(ReleasesViewTab, ReleasesTabIsClampedToTheTabs) {
    // A number outside the range goes to the nearest tab, so "5" gives 1 and "-1" gives 0. A
    // missing value and a word such as "one" both give the first tab.
    const struct {
        std::optional<QString> value;
        int tab;
    } cases[] = {{std::nullopt, 0}, {u"0"_s, 0}, {u"1"_s, 1}, {u"5"_s, 1}, {u"-1"_s, 0}, {u"one"_s, 0}};
    for (const auto& c : cases) EXPECT_EQ(ReleasesView::tabOf(c.value), c.tab) << c.value.value_or(u"none"_s).toStdString();
}

// The staff page table builds the page for "/releases", on the tab the route asks for.
TEST_F(ReleasesViewTest, TheStaffRouteBuildsThePageOnItsTab) {
    QWidget* page = show(StaffPageTable::makePage(container(), u"/releases"_s, nullptr));
    ASSERT_TRUE(qobject_cast<ReleasesView*>(page));
    EXPECT_EQ(qobject_cast<ReleasesView*>(page)->tabs()->currentIndex(), 0);
    // Closes the first page, so that the search by name below can only meet the second one.
    closeWindow();
    auto* second = show(qobject_cast<ReleasesView*>(BackOfficeRoutes::makeReleasesPage(container(), nullptr, u"1"_s)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tabs()->currentIndex(), 1);
    EXPECT_TRUE(find(u"page_super_admin::add_release_notification"_s));
}

// Cancel writes nothing; a new note is added, an edited one updated with all its fields;
// a write the store refuses is told in an error toast.
TEST_F(ReleasesViewTest, AddEditAndRefusedWrites) {
    open();
    EXPECT_TRUE(find(u"page_super_admin::add_release_note"_s));
    // No answer is prepared yet, so this first call is the cancelled one.
    run(view->editNote(ReleaseNote()));
    EXPECT_TRUE(writes.empty());
    noteAnswer = releasesViewNote(std::nullopt);
    run(view->editNote(ReleaseNote()));
    // This answer carries an id where the one before had none, and the page has to update instead
    // of adding.
    noteAnswer = releasesViewNote(u"n1"_s);
    run(view->editNote(releasesViewNote(u"n1"_s)));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].kind, u"addNote"_s);
    EXPECT_EQ(writes[0].fields, releasesViewNote(std::nullopt).forRequest());
    EXPECT_EQ(writes[1].kind, u"updateNote"_s);
    EXPECT_EQ(writes[1].id, u"n1"_s);
    // Counts the fields so that an update which leaves some out fails. A field added to the note's
    // request has to be counted here too.
    EXPECT_EQ(writes[1].fields.keys().size(), 6);
    // Three dialogs against two writes: the cancelled one was opened as well.
    EXPECT_EQ(opened, (QStringList{u"new"_s, u"new"_s, u"n1"_s}));
    EXPECT_TRUE(toasts.empty());

    // Only the id and the group are set, yet ten fields are expected below, so an update also
    // sends those left at their defaults.
    ReleaseNotification edited;
    edited.id = u"r1"_s;
    edited.releaseGroup = {u"beta"_s};
    notificationAnswer = edited;
    // Changed only after the toasts were found empty, so the single toast below belongs to this
    // write.
    stored = false;
    run(view->editNotification(edited));
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].kind, u"updateNotification"_s);
    EXPECT_EQ(writes[2].fields.keys().size(), 10);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, locText(u"global"_s, u"message_save_failed"_s));
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
}

// A delete asks first, with the item's title and message; only a confirmed one deletes.
TEST_F(ReleasesViewTest, DeletesOnlyWhenConfirmed) {
    open();
    // The declined delete comes first, while the list of writes is still empty, so any write at
    // all would show up.
    confirm = false;
    run(view->deleteNote(u"n1"_s));
    EXPECT_TRUE(writes.empty());
    confirm = true;
    run(view->deleteNote(u"n1"_s));
    run(view->deleteNotification(u"r1"_s));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].kind, u"removeNote"_s);
    EXPECT_EQ(writes[1].kind, u"removeNotification"_s);
    EXPECT_EQ(writes[1].id, u"r1"_s);
    // The declined question counts too, so the entries are the note twice and then the
    // notification, which is why the last one is at index 2.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], ConfirmationTitle::RELEASE_NOTE() + u" | "_s + ConfirmationMessage::RELEASE_NOTE());
    EXPECT_EQ(asked[2],
              ConfirmationTitle::RELEASE_NOTIFICATION() + u" | "_s + ConfirmationMessage::RELEASE_NOTIFICATION());
}

// Each table shows its live list; a row's delete icon is named for it.
TEST_F(ReleasesViewTest, TablesShowTheirLists) {
    open();
    // The table is tested for null first, because this condition may run before the page has built
    // one.
    ASSERT_TRUE(waitUntil([&] { return view->table() && view->table()->engine().allCount() == 1; }));
    checkModel(view->table()->rowsView());
    EXPECT_TRUE(find(u"tid_release_notes_table"_s));
    view->tabs()->changeTab();
    // Both lists hold one item, so the count alone would already be true for the notes table. The
    // name makes sure that the second table is in place.
    ASSERT_TRUE(waitUntil([&] {
        return find(u"tid_release_notifications_table"_s) && view->table()->engine().allCount() == 1;
    }));
    // The add button has changed with the tab and now offers a notification.
    EXPECT_TRUE(find(u"page_super_admin::add_release_notification"_s));
}

}  // namespace
