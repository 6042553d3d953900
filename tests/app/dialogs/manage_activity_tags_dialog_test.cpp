/*
 * Checks the editing of an activity's tags: how suggestions load, how tags are typed, chosen and
 * removed, what Apply and the ways of cancelling answer with, and when the dialog is read-only.
 * The suggestions wait behind a gate that the test opens, so the time before they arrive can be
 * examined; tests that are not about loading open it first. The fixture also keeps the dialog's
 * avatar listener, through which a test can change the viewer while the dialog is open.
 */
#include "app/dialogs/activity/manage_activity_tags_dialog.h"
#include "app/widget/tags/tags_suggest.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/hand_gate.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Activity tagsActivity(const QString& createdBy = u"mum"_s) {
    ActivityFields fields;
    fields.id = u"act7"_s;
    fields.instance.name = u"Water the plants"_s;
    fields.tags = {u"chore"_s};
    fields.createdBy = createdBy;
    return Activity(fields);
}

class TagsDialogTest : public DialogTestWindow {
protected:
    ManageActivityTagsDialog::Dependencies dependencies() {
        return {
            .facts = {.isSuperAdmin = {},
                      .isManager =
                          [this](std::function<void(const std::optional<bool>&)> listener) {
                              listener(manager);
                              return platform::Subscription();
                          },
                      .accountId = {},
                      .logError = {}},
            .selectedAvatar =
                [this](std::function<void(const std::optional<Avatar>&)> listener) {
                    // Kept so that a test can announce another avatar later; each newly opened
                    // dialog overwrites it. The manager answer above is given once and cannot be
                    // changed this way.
                    avatarListener = listener;
                    listener(viewer ? std::optional<Avatar>(Avatar(AvatarFields{.id = *viewer})) : std::nullopt);
                    // The dialog may outlive this fixture's own members (the window goes last).
                    return platform::Subscription();
                },
            .suggestionTags = [this]() -> QCoro::Task<QStringList> {
                // Counted before the wait, so a test can see that the request went out while the
                // gate is still closed.
                ++asked;
                co_await gate.wait();
                // Read after the wait, so the answer is the list as it stands when the gate opens.
                const QStringList found = family;
                co_return found;
            },
        };
    }
    ManageActivityTagsDialog& openTags(const Activity& activity) {
        dialog = new ManageActivityTagsDialog(dependencies(), activity);
        answer = open(dialog);
        return *dialog;
    }
    bool closed() { return answer->has_value(); }
    // Empty both while the dialog is open and after it closed without an answer; ask `closed()` to
    // tell these apart.
    std::optional<Activity> applied() {
        if (!answer->has_value() || !answer->value()) return std::nullopt;
        return answer->value()->value<Activity>();
    }
    // A missing button and a hidden one both count as not shown.
    bool applyShown() {
        QWidget* apply = find(u"global::apply"_s);
        return apply && apply->isVisible();
    }
    QLineEdit* input() { return find<QLineEdit>(u"tid_search_tag"_s); }
    // Reads the tags from the widget in its own order, which lets a test compare them with the
    // activity the dialog holds.
    QStringList chosen() {
        QStringList tags;
        for (const QVariant& tag : dialog->tagsSuggest()->tags()) tags << tag.toString();
        return tags;
    }

    bool manager = true;
    std::optional<QString> viewer;
    std::function<void(const std::optional<Avatar>&)> avatarListener;
    testing_support::HandGate gate;
    QStringList family{u"garden"_s, u"chore"_s, u"housework"_s, u"health"_s};
    int asked = 0;
    ManageActivityTagsDialog* dialog = nullptr;
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
};

// The suggestions come once, after the dialog is shown; a chosen tag is not offered.
TEST_F(TagsDialogTest, OffersTheSuggestionsWhenTheyArrive) {
    openTags(tagsActivity());
    EXPECT_EQ(asked, 1);
    // The request is out but the gate holds the answer back, so there is nothing to offer yet.
    EXPECT_TRUE(dialog->suggestions().isEmpty());
    EXPECT_TRUE(dialog->tagsSuggest()->suggestionsFor(QString()).isEmpty());
    gate.open();
    testing_support::drainEvents();
    EXPECT_EQ(dialog->suggestions(), family);
    // An empty query offers all that is not already on the activity: of the four family tags
    // "chore" drops out, and the other three keep their order.
    EXPECT_EQ(dialog->tagsSuggest()->suggestionsFor(QString()),
              (QVariantList{u"garden"_s, u"housework"_s, u"health"_s}));
    EXPECT_EQ(asked, 1);
}

// Typed tags are taken as typed (Enter takes them and keeps the dialog open); Apply
// hands back the activity with only its tags changed.
TEST_F(TagsDialogTest, ApplyReturnsTheActivityWithTheChosenTags) {
    gate.open();
    const Activity given = tagsActivity();
    openTags(given);
    input()->setFocus();
    QTest::keyClicks(input(), u"Lego Night"_s);
    press(Qt::Key_Return);
    EXPECT_FALSE(closed());
    // Submits the tag through the widget without typing, the second way a tag gets in here.
    dialog->tagsSuggest()->submit(u"garden"_s);
    click(get(u"tid_delete_chore"_s));
    testing_support::drainEvents();
    // The activity starts with "chore"; "Lego Night" and "garden" are added behind it, and
    // deleting "chore" leaves these two. Capitals and the space are kept.
    EXPECT_EQ(chosen(), (QStringList{u"Lego Night"_s, u"garden"_s}));
    // The dialog's own activity follows the chips at once, before Apply is used.
    EXPECT_EQ(dialog->activity().tags, chosen());
    input()->setFocus();
    press(Qt::Key_Return);  // an empty input: Enter applies
    ASSERT_TRUE(applied());
    EXPECT_EQ(*applied(), given.copyWith({.id = given.id, .tags = QStringList{u"Lego Night"_s, u"garden"_s}}));
}

TEST_F(TagsDialogTest, CancelCloseAndEscKeepTheOldTags) {
    gate.open();
    const std::vector<std::function<void()>> closers{
        [this] { click(get(u"global::cancel"_s)); },
        [this] { click(get(u"manage_tags_close"_s)); },
        [this] {
            // The input has the focus back, its suggestion list open: Esc closes the list first.
            EXPECT_TRUE(input()->hasFocus());
            press(Qt::Key_Escape);
            if (!closed()) press(Qt::Key_Escape);
        },
    };
    for (const auto& close : closers) {
        openTags(tagsActivity());
        // Adds a tag first, so that each way of closing has a change to drop.
        dialog->tagsSuggest()->submit(u"garden"_s);
        testing_support::drainEvents();
        close();
        EXPECT_TRUE(closed());
        EXPECT_FALSE(applied());
    }
}

// The defaults describe an ordinary activity seen by someone who is no manager and has no avatar
// chosen; `readOnly` is the expected outcome.
struct TagsAccessCase {
    const char* name;
    bool approved = false;
    bool scheduledCopy = false;
    bool fromCatalogue = false;
    bool manager = false;
    std::optional<QString> viewer;
    bool readOnly = false;
};

class TagsAccessTest : public TagsDialogTest, public ::testing::WithParamInterface<TagsAccessCase> {};

// Read-only: the chips only, none removable, no input and no Apply (Enter applies nothing).
TEST_P(TagsAccessTest, ShowsTheTagsReadOnlyAsTheRuleSays) {
    const TagsAccessCase& c = GetParam();
    gate.open();
    // Made by "kid", so of the viewers used below "kid" is the owner and "other" is not.
    ActivityFields fields = tagsActivity(u"kid"_s);
    if (c.approved) fields.status = ActivityStatusEnum::approved;
    if (c.scheduledCopy) fields.parentScheduleId = u"series"_s;
    fields.copyFromActivityTemplate = c.fromCatalogue;
    manager = c.manager;
    viewer = c.viewer;
    openTags(Activity(fields));
    EXPECT_EQ(dialog->readOnly(), c.readOnly);
    EXPECT_EQ(input() != nullptr, !c.readOnly);
    EXPECT_EQ(find(u"tid_delete_chore"_s) != nullptr, !c.readOnly);
    EXPECT_NE(find(u"tid_chore"_s), nullptr) << "the chip is shown either way";
    EXPECT_EQ(applyShown(), !c.readOnly);
    // The dialog itself takes the focus, because a read-only one has no input to hold it. Enter
    // then applies if Apply is there and does nothing otherwise.
    dialog->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(closed(), !c.readOnly);
    // Nothing was edited, yet applying still answers with an activity; an empty answer is kept for
    // cancelling.
    if (!c.readOnly) EXPECT_TRUE(applied());
}

// Being a manager does not help with an approved activity or one from a schedule, but it does open
// a catalogue copy that stays read-only for the child who made it. No avatar chosen leaves the
// tags editable.
INSTANTIATE_TEST_SUITE_P(
    TagsDialog, TagsAccessTest,
    ::testing::Values(TagsAccessCase{.name = "Approved", .approved = true, .manager = true, .readOnly = true},
                      TagsAccessCase{.name = "ScheduledCopy", .scheduledCopy = true, .manager = true, .readOnly = true},
                      TagsAccessCase{.name = "ChildOnItsOwn", .viewer = u"kid"_s, .readOnly = false},
                      TagsAccessCase{
                          .name = "ChildOnACatalogueCopy", .fromCatalogue = true, .viewer = u"kid"_s, .readOnly = true},
                      TagsAccessCase{.name = "ChildOnAnotherOnes", .viewer = u"other"_s, .readOnly = true},
                      TagsAccessCase{.name = "NoAvatarChosen", .readOnly = false},
                      TagsAccessCase{.name = "ManagerOnACatalogueCopy",
                                     .fromCatalogue = true,
                                     .manager = true,
                                     .viewer = u"mum"_s,
                                     .readOnly = false}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule is asked again when the viewer changes: tags chosen so far stay.
TEST_F(TagsDialogTest, FollowsTheSelectedAvatar) {
    gate.open();
    // Without manager rights the avatar decides. None is chosen at first, so the dialog opens
    // editable.
    manager = false;
    openTags(tagsActivity(u"kid"_s));
    EXPECT_FALSE(dialog->readOnly());
    dialog->tagsSuggest()->submit(u"garden"_s);
    // "other" did not make the activity, so the input and Apply must go while the dialog stays
    // open, and "garden", chosen but not yet applied, must survive.
    avatarListener(Avatar(AvatarFields{.id = u"other"_s}));
    testing_support::drainEvents();
    EXPECT_TRUE(dialog->readOnly());
    EXPECT_EQ(input(), nullptr);
    EXPECT_FALSE(applyShown());
    EXPECT_EQ(chosen(), (QStringList{u"chore"_s, u"garden"_s}));
    // Back to the maker: editing returns, and Apply hands over the tag that was chosen before the
    // lock.
    avatarListener(Avatar(AvatarFields{.id = u"kid"_s}));
    testing_support::drainEvents();
    EXPECT_NE(input(), nullptr);
    EXPECT_TRUE(applyShown());
    click(get(u"global::apply"_s));
    ASSERT_TRUE(applied());
    EXPECT_EQ(applied()->tags, (QStringList{u"chore"_s, u"garden"_s}));
}

}  // namespace
