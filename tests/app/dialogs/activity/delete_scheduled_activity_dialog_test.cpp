/*
 * Checks the dialog that deletes an occurrence of a scheduled activity, from the choices it offers
 * to what is left after its writes. The fixture can store a schedule p1 and its rule r1 in the
 * test backend, copies an occurrence from the schedule and opens the dialog on it. A test then
 * sets a reach and runs onDelete, or presses cancel, and reads the outcome from the stored
 * documents and, in the write cases, from the children's agendas. The schedule has to be stored
 * before the delete runs.
 */
#include "app/dialogs/activity/delete_scheduled_activity_dialog.h"
#include "app/services/activity_service.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "tests/app/dialogs/activity/activity_editor_family.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds the schedule under test with the ids p1 and r1, which storeSchedule also uses in its
// document paths. The write cases expect a one-off schedule in today's agenda, so the date in its
// recurrence list has to be the fixture's current day.
Activity deleteScheduledParent(QStringList smartIds, bool oneOff) {
    Activity parent;
    parent.id = u"p1"_s;
    parent.instance.name = u"Walk"_s;
    parent.belongSmartIds = std::move(smartIds);
    parent.reward = ActivityReward(0, 0, 0, 1);
    parent.consequencesModeRuleId = u"r1"_s;
    Calendar calendar =
        Calendar::instance(oneOff ? RecurrenceType::ONE_OFF : RecurrenceType::DAILY, platform::Timestamp{0, 0});
    if (oneOff) calendar.recurrenceList = {u"01-03-2024"_s};
    parent.calendars = {calendar};
    return parent;
}

}  // namespace

class DeleteScheduledActivityDialogTest : public ActivityEditorFamilyTest {
protected:
    // Stores the schedule and its consequence rule.
    void storeSchedule(const Activity& parent) {
        // An ASSERT in a void helper returns from the helper alone. The calling test runs on with
        // the failure recorded, so the rule may then be absent.
        ASSERT_TRUE(testing_support::run(
            backend().serverFirestore()->doc(u"accounts/fam/activities/p1"_s).set(*parent.forRequest())));
        ModeRule rule = ModeRule::restrictedInstance(u"r1"_s);
        rule.modes = {u"ALL"_s};
        ASSERT_TRUE(testing_support::run(
            backend().serverFirestore()->doc(u"accounts/fam/mode_rule/r1"_s).set(rule.forRequest())));
    }
    // The copy belongs to a single child, for example avat_mia for the id mia, while the schedule
    // keeps its full list. The parentScheduleId is the link that agendaHolds looks for.
    Activity occurrenceOf(const Activity& parent, const QString& avatarId) {
        Activity occurrence = parent.copyWith({});
        occurrence.parentScheduleId = parent.id;
        occurrence.belongSmartIds = {u"avat_"_s + avatarId};
        occurrence.createdAt = platform::Timestamp::fromDateTime(now());
        return occurrence;
    }
    DeleteScheduledActivityDialog* openDialog(const Activity& occurrence, const Activity& parent,
                                              const Avatar& avatar) {
        DeleteScheduledActivityDialog* content = nullptr;
        dropShown();
        answer.reset();
        frame_ = DeleteScheduledActivityDialog::framed(ActivityEditorRoutes::deleteScheduledDialog(container()),
                                                       occurrence, parent, avatar, &content);
        QObject::connect(frame_, &DialogFrame::finished, frame_,
                         [this](const BlurredPopup::Result& result) { answer = result; });
        show(frame_.data());
        testing_support::drainEvents();
        return content;
    }
    // Whether today's agenda of `avatarId` holds an occurrence of the schedule.
    bool agendaHolds(const QString& avatarId) {
        // Declared before the subscription, because locals are destroyed in reverse order and the
        // callback writes to this variable through a reference. An unset value means nothing was
        // delivered yet, which differs from a delivered empty agenda.
        std::optional<std::vector<Activity>> agenda;
        auto listening = container().activityService().todayAgenda(avatarId, u"fam"_s, true,
                                                                   [&](const auto& items) { agenda = items; });
        if (!waitUntil([&] { return agenda.has_value(); })) return false;
        // The first delivery may be followed by newer ones. Each overwrites the last, so the check
        // below sees the latest state.
        testing_support::drainEvents();
        return std::any_of(agenda->begin(), agenda->end(),
                           [](const Activity& item) { return item.parentScheduleId == u"p1"_s; });
    }
    std::optional<Activity> storedParent() {
        auto data = storedDocument(u"activities/p1"_s);
        if (!data) return std::nullopt;
        return Activity::fromDocumentSnapshot(u"p1"_s, *data, log_);
    }
    std::optional<ModeRule> storedRule() {
        auto data = storedDocument(u"mode_rule/r1"_s);
        if (!data) return std::nullopt;
        return ModeRule::fromDocumentSnapshot(u"r1"_s, *data, log_);
    }
    // A QPointer turns null when the frame is destroyed, so waits accept either a null pointer or
    // a closed frame, testing null first.
    QPointer<BasicDialogHeadless> frame_;
    // Has two levels: unset until the frame reports that it finished, and then a result that can
    // itself be empty, as it is after cancel.
    std::optional<BlurredPopup::Result> answer;
};

// Which reaches are offered depends on whether the schedule repeats and whom it is for.
struct DeleteScheduledOptionsCase {
    const char* name;
    QStringList smartIds;
    bool oneOff;
    // Compared as a vector with getOptions(), so the order counts as well as the contents.
    std::vector<DeleteScheduledReach> offered;
};

class DeleteScheduledOptionsTest : public DeleteScheduledActivityDialogTest,
                                   public testing::WithParamInterface<DeleteScheduledOptionsCase> {};

TEST_P(DeleteScheduledOptionsTest, TheOffersFollowTheSchedule) {
    const DeleteScheduledOptionsCase& c = GetParam();
    const Activity parent = deleteScheduledParent(c.smartIds, c.oneOff);
    DeleteScheduledActivityDialog* dialog = openDialog(occurrenceOf(parent, u"mia"_s), parent, family[1]);
    EXPECT_EQ(dialog->getOptions(), c.offered);
    // A lone option shows the plain question instead of radios.
    EXPECT_EQ(find(u"tid_delete_scheduled_message"_s) != nullptr, c.offered.size() == 1);
    if (c.offered.size() > 1) {
        for (DeleteScheduledReach reach : c.offered) {
            const QString label = DeleteScheduledActivityDialog::optionLabel(reach, family[1]);
            EXPECT_NE(find(u"tid_radio_click_"_s + label), nullptr) << label.toStdString();
        }
    }
}

// In these cases ONLY_THIS is offered throughout, ALL_FOR_AVATAR just for the daily schedules, and
// ALL when more than one child is reached. WholeFamily has a single entry in smartIds, acc_fam,
// and still gets ALL, so counting the entries would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Schedules, DeleteScheduledOptionsTest,
    testing::Values(
        DeleteScheduledOptionsCase{
            "DailyTwoChildren",
            {u"avat_mia"_s, u"avat_leo"_s},
            false,
            {DeleteScheduledReach::ONLY_THIS, DeleteScheduledReach::ALL_FOR_AVATAR, DeleteScheduledReach::ALL}},
        DeleteScheduledOptionsCase{"DailyOneChild",
                                   {u"avat_mia"_s},
                                   false,
                                   {DeleteScheduledReach::ONLY_THIS, DeleteScheduledReach::ALL_FOR_AVATAR}},
        DeleteScheduledOptionsCase{"OneOffTwoChildren",
                                   {u"avat_mia"_s, u"avat_leo"_s},
                                   true,
                                   {DeleteScheduledReach::ONLY_THIS, DeleteScheduledReach::ALL}},
        DeleteScheduledOptionsCase{"OneOffOneChild", {u"avat_mia"_s}, true, {DeleteScheduledReach::ONLY_THIS}},
        DeleteScheduledOptionsCase{
            "WholeFamily", {u"acc_fam"_s}, true, {DeleteScheduledReach::ONLY_THIS, DeleteScheduledReach::ALL}}),
    [](const testing::TestParamInfo<DeleteScheduledOptionsCase>& info) { return info.param.name; });

// The three write sets, checked against the children's agendas after the writes.
struct DeleteScheduledWritesCase {
    const char* name;
    bool oneOff;
    DeleteScheduledReach reach;
    // Expected of the rule too: schedule and rule are kept or deleted together.
    bool parentKept;
    std::optional<QString> excludedDay;  // "today" or none for every day, when kept
    bool miaSeesIt;
    bool leoSeesIt;
};

class DeleteScheduledWritesTest : public DeleteScheduledActivityDialogTest,
                                  public testing::WithParamInterface<DeleteScheduledWritesCase> {};

TEST_P(DeleteScheduledWritesTest, TheAgendasShowWhatIsLeft) {
    const DeleteScheduledWritesCase& c = GetParam();
    signInFamily();
    const Activity parent = deleteScheduledParent({u"avat_mia"_s, u"avat_leo"_s}, c.oneOff);
    storeSchedule(parent);
    // Both agendas must hold the schedule beforehand, otherwise a false after the delete would
    // prove nothing.
    ASSERT_TRUE(agendaHolds(u"mia"_s));
    ASSERT_TRUE(agendaHolds(u"leo"_s));
    // Mia's occurrence was completed, so it has a document of its own.
    Activity occurrence = occurrenceOf(parent, u"mia"_s);
    // With an id of its own the occurrence is a second document beside p1, and the dialog has to
    // delete it whatever the reach.
    occurrence.id = u"done-today"_s;
    ASSERT_TRUE(testing_support::run(
        backend().serverFirestore()->doc(u"accounts/fam/activities/done-today"_s).set(*occurrence.forRequest())));

    DeleteScheduledActivityDialog* dialog = openDialog(occurrence, parent, family[1]);
    dialog->setDeleteType(c.reach);
    ASSERT_TRUE(testing_support::run(dialog->onDelete()));
    ASSERT_TRUE(waitUntil([this] { return frame_ == nullptr || frame_->closed(); }));
    EXPECT_EQ(answer, BlurredPopup::Result(QVariant(true)));
    EXPECT_FALSE(storedDocument(u"activities/done-today"_s));

    const std::optional<Activity> kept = storedParent();
    // Has to be an ASSERT: a schedule missing against expectation would leave kept empty, and it
    // is dereferenced below.
    ASSERT_EQ(kept.has_value(), c.parentKept);
    const std::optional<ModeRule> rule = storedRule();
    ASSERT_EQ(rule.has_value(), c.parentKept);
    if (c.parentKept) {
        // The text in excludedDay only serves as a flag. ThisOccurrence has one, so the current
        // date is expected, written like 2024-12-31; AllForTheChild has none, so the exclusion
        // must carry no date and covers every day.
        const std::optional<QString> day =
            c.excludedDay ? std::optional<QString>(now().date().toString(u"yyyy-MM-dd"_s)) : std::nullopt;
        ASSERT_EQ(kept->excludeCalendars.size(), 1u);
        EXPECT_EQ(kept->excludeCalendars.front().avatarId, u"mia"_s);
        EXPECT_EQ(kept->excludeCalendars.front().dateString, day);
        // The rule must exempt the same child for the same day as the schedule excludes, or the
        // two would disagree about when the activity applies.
        ASSERT_EQ(rule->excludeCalendars.size(), 1u);
        EXPECT_EQ(rule->excludeCalendars.front(), ModeRuleExemption(u"mia"_s, day));
    }
    EXPECT_EQ(agendaHolds(u"mia"_s), c.miaSeesIt);
    EXPECT_EQ(agendaHolds(u"leo"_s), c.leoSeesIt);
}

// leo keeps the activity whenever the schedule is kept, since the exclusion names mia alone. With
// ALL both children lose it because schedule and rule are deleted. The schedule has two children
// here; the test below has one, and there ALL_FOR_AVATAR deletes instead of excluding.
INSTANTIATE_TEST_SUITE_P(
    Reaches, DeleteScheduledWritesTest,
    testing::Values(DeleteScheduledWritesCase{"ThisOccurrence", false, DeleteScheduledReach::ONLY_THIS, true,
                                              u"today"_s, false, true},
                    DeleteScheduledWritesCase{"AllForTheChild", false, DeleteScheduledReach::ALL_FOR_AVATAR, true,
                                              std::nullopt, false, true},
                    DeleteScheduledWritesCase{"Everyone", false, DeleteScheduledReach::ALL, false, std::nullopt, false,
                                              false},
                    // Shared one-off: this child's day only, the other child keeps it.
                    DeleteScheduledWritesCase{"OneOffThisOccurrence", true, DeleteScheduledReach::ONLY_THIS, true,
                                              u"today"_s, false, true},
                    DeleteScheduledWritesCase{"OneOffEveryone", true, DeleteScheduledReach::ALL, false, std::nullopt,
                                              false, false}),
    [](const testing::TestParamInfo<DeleteScheduledWritesCase>& info) { return info.param.name; });

// A daily activity of one child: all for this child deletes the rule and the parent.
TEST_F(DeleteScheduledActivityDialogTest, AllForTheOnlyChildDeletesTheSchedule) {
    signInFamily();
    const Activity parent = deleteScheduledParent({u"avat_mia"_s}, false);
    storeSchedule(parent);
    // No separate document is stored for this occurrence, unlike in the write cases, and onDelete
    // still has to return true.
    DeleteScheduledActivityDialog* dialog = openDialog(occurrenceOf(parent, u"mia"_s), parent, family[1]);
    dialog->setDeleteType(DeleteScheduledReach::ALL_FOR_AVATAR);
    ASSERT_TRUE(testing_support::run(dialog->onDelete()));
    EXPECT_FALSE(storedParent());
    EXPECT_FALSE(storedRule());
}

// Cancel writes nothing; a failed write keeps the dialog open.
TEST_F(DeleteScheduledActivityDialogTest, CancelWritesNothingAndAFailureKeepsTheDialog) {
    signInFamily();
    const Activity parent = deleteScheduledParent({u"avat_mia"_s, u"avat_leo"_s}, false);
    storeSchedule(parent);
    openDialog(occurrenceOf(parent, u"mia"_s), parent, family[1]);
    auto* cancel = find<QWidget>(u"tid_dialog_cancel"_s);
    ASSERT_NE(cancel, nullptr);
    click(*cancel);
    ASSERT_TRUE(waitUntil([this] { return frame_ == nullptr || frame_->closed(); }));
    // The frame did report a result, but an empty one; a completed delete reports true instead.
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(storedParent());
    EXPECT_TRUE(storedParent()->excludeCalendars.empty());

    // Without an account the parent cannot be written: the dialog says so and stays.
    container().globalDataHolder().accountId.add(std::nullopt);
    testing_support::drainEvents();
    DeleteScheduledActivityDialog* dialog = openDialog(occurrenceOf(parent, u"mia"_s), parent, family[1]);
    EXPECT_FALSE(testing_support::run(dialog->onDelete()));
    EXPECT_FALSE(frame_->closed());
}
