/*
 * Drives the tag and checklist sheets for activities from opening to answer, as a signed-in
 * manager against a test backend. Each test starts the route as a coroutine, finds the dialog it
 * opened, acts on it through its controls and then waits for the edited activity. Events have to
 * be processed between these steps, because stored data and the answer arrive asynchronously.
 */
#include "app/root/activity_sheet_routes.h"
#include "app/services/global_data_holder.h"
#include "app/widget/tags/tags_suggest.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;

namespace {

class ActivitySheetRoutesTest : public DialogTestWindow {
protected:
    // A manager of "fam" signed in, as after the parent's sign-in.
    void signIn() {
        // Kept in the fixture so that the server outlives this function and serves the whole test.
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        // The managers list needs the uid, so it can be written only after sign-in has returned
        // one.
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s, Value(ValueList{Value(*uid)})}})));
        // The holder is filled by hand here; the sheets take the account and the manager flag from
        // it.
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().globalDataHolder().isManager.add(true);
    }

    std::unique_ptr<server::Server> server_;
};

// The tags sheet, opened as the editors open it, offers the family's stored tags and
// the built-in ones, and a manager may change them.
TEST_F(ActivitySheetRoutesTest, TheTagsSheetOffersTheFamilysTags) {
    signIn();
    // The tag's name is the document id, "garden"; the field inside doesn't carry it.
    ASSERT_TRUE(testing_support::run(
        backend().serverFirestore()->doc(u"accounts/fam/activities_tags/garden"_s).set({{u"n"_s, Value(1)}})));
    ActivityFields fields;
    fields.id = u"a1"_s;
    fields.tags = {u"chore"_s};
    // The outer optional stays empty until the sheet has answered; the inner one holds the
    // activity, if there is one. It is shared so that the coroutine still has a valid target if a
    // failed assertion ends the test early.
    auto answer = std::make_shared<std::optional<std::optional<Activity>>>();
    // The lambda captures nothing and takes all it needs as parameters, because parameters are
    // kept in the coroutine's frame while captures stay in the lambda object.
    auto keep = [](GlobalsProvider& container, QWidget* from, Activity activity, auto out) -> QCoro::Task<void> {
        auto opening = ActivitySheetRoutes::openTags(container, from, std::move(activity));
        *out = co_await std::move(opening);
    };
    // A QCoro task starts at once and runs to its first suspension, so the dialog can be looked up
    // right after this call.
    auto running = keep(container(), opener(), Activity(fields), answer);
    (void)running;
    auto* dialog = find<ManageActivityTagsDialog>(u"tid_manage_tags_dialog"_s);
    ASSERT_NE(dialog, nullptr);
    // Suggestions load after the dialog opens, so checking them without waiting could see an empty
    // list.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !dialog->suggestions().isEmpty(); }));
    for (const QString& tag : {u"garden"_s, u"chore"_s, u"housework"_s, u"health"_s})
        EXPECT_TRUE(dialog->suggestions().contains(tag)) << tag.toStdString();
    ASSERT_FALSE(dialog->readOnly());
    dialog->tagsSuggest()->submit(u"garden"_s);
    click(get(u"global::apply"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_TRUE(answer->value());
    // The submitted tag is appended after the one the activity already had.
    EXPECT_EQ(answer->value()->tags, (QStringList{u"chore"_s, u"garden"_s}));
}

// The checklist sheet keys its rows from the corrected clock and reads the manager flag.
TEST_F(ActivitySheetRoutesTest, TheChecklistSheetIsEditableForAManager) {
    signIn();
    ActivityFields fields;
    fields.id = u"a1"_s;
    fields.instance.checklist = {ChecklistItem(u"Shoes"_s, std::nullopt)};
    // Someone else created the activity, so being its author can't be what makes the sheet
    // editable.
    fields.createdBy = u"someone-else"_s;
    auto answer = std::make_shared<std::optional<std::optional<Activity>>>();
    auto keep = [](GlobalsProvider& container, QWidget* from, Activity activity, auto out) -> QCoro::Task<void> {
        auto opening = ActivitySheetRoutes::openChecklist(container, from, std::move(activity));
        *out = co_await std::move(opening);
    };
    auto running = keep(container(), opener(), Activity(fields), answer);
    (void)running;
    auto* dialog = find<ManageActivityChecklistDialog>(u"tid_manage_checklist_dialog"_s);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !dialog->readOnly(); }));
    const QUuid key(dialog->rows().at(0).rowKey());
    EXPECT_EQ(key.version(), QUuid::Time);
    // The key's instant is the fake clock's.
    const quint64 ticks = (quint64(key.data3 & 0x0FFF) << 48) | (quint64(key.data2) << 32) | key.data1;
    // Such a time counts 100-nanosecond ticks from 15 October 1582. The constant shifts it to
    // 1970, and 10'000 ticks make a millisecond.
    EXPECT_EQ(qint64((ticks - 0x01B21DD213814000ULL) / 10'000), now().toMSecsSinceEpoch());
    click(get(u"manage_checklist_view::add_item"_s));
    click(get(u"global::save"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_TRUE(answer->value());
    // The original item plus the added row, which is kept although no text was typed into it.
    EXPECT_EQ(answer->value()->instance.checklist.size(), 2u);
}

}  // namespace
