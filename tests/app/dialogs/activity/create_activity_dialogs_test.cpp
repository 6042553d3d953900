/*
 * Tests CreateActivityDialog and CreateActivityChildStyleDialog side by side, as both are fed with
 * the same avatars, templates, past use and activities of today. The fixture holds those inputs
 * and stubs the callbacks so that they record each request and answer from plain flags. A test
 * usually sets the flags, adds the family and the templates, opens a dialog and then clicks
 * widgets by object name. The dialogs end differently: the first passes the new activity to an
 * editor and closes after it, while the child style one stores the activity itself, leaves that to
 * the bonus chooser, or stays open when nothing was saved.
 */
#include "app/dialogs/activity/create_activity_child_style_dialog.h"
#include "app/dialogs/activity/create_activity_dialog.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/activity_cards/activity_card_grid.h"
#include "app/widget/activity_cards/general_template_card.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fixed clock in UTC, so that ages in days come out the same on any machine and on any date.
QDateTime addActivityNow() { return QDateTime(QDate(2026, 3, 20), QTime(12, 0), QTimeZone::utc()); }

// Leaving out the links makes a template open to anyone. The default reward is 1 gem and 2 tokens.
ActivityTemplate addActivityTemplate(const QString& id, const QString& name, QStringList linked = {},
                                     ActivityReward reward = ActivityReward(0, 1, 0, 2)) {
    ActivityTemplate item;
    item.id = id;
    item.templateContent.name = name;
    item.linkedSmartIds = std::move(linked);
    item.reward = reward;
    return item;
}

// By default a child who may not create activities of their own.
Avatar addActivityAvatar(const QString& id, const QString& name, bool ownActivities = false,
                         UserType type = UserType::CHILD) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = name;
    avatar.userType = type;
    avatar.allowCreateCustomActivities = ownActivities;
    return avatar;
}

// An activity the creator made from a template `days` ago.
Activity addActivityUse(const QString& templateId, int days) {
    // The use is tied to its template through parentActivityTemplate. With the clock at 20 March,
    // 5 days ago gives 15 March at noon.
    Activity activity;
    activity.id = u"use_"_s + templateId;
    activity.parentActivityTemplate = templateId;
    activity.createdAt = platform::Timestamp::fromDateTime(addActivityNow().addDays(-days));
    return activity;
}

// Only the name matters here: these activities stand for names already taken today.
Activity addActivityToday(const QString& name) {
    Activity activity;
    activity.id = name;
    activity.instance.name = name;
    return activity;
}

// What both dialogs are fed, and what they asked for.
class AddActivityDialogsTest : public DialogTestWindow {
protected:
    AccountFacts facts() {
        return {.isSuperAdmin = {},
                .isManager = liveSourceOf(manager),
                .accountId = liveSourceOf(accountId),
                .logError = {}};
    }
    // Plays the query for a member's past activities. It answers once, before it returns, so a
    // dialog must cope with its callback running while it is still subscribing.
    platform::Subscription recentQuery(const QString& creator, std::function<void(const std::vector<Activity>&)> on) {
        // Recorded even when the query does not run, so a test can see whose use was asked for.
        queriedCreators.append(creator);
        // An empty subscription with no callback is how a query that cannot run shows itself.
        if (!queryRuns) return {};
        on(recent);
        // A live subscription whose cancelling has nothing to undo, unlike the empty one above.
        return platform::Subscription([] {});
    }
    // The callbacks read the fixture's fields when they are called, so a flag changed while the
    // dialog is open affects the next click.
    CreateActivityDialog::Dependencies parentDependencies() {
        return {.facts = facts(),
                .avatars = liveSourceOf(avatars),
                .templates = liveSourceOf(templates),
                .selectedAvatarId = [this] { return selected; },
                .activitiesCreatedBy = [this](const QString& c, auto on) { return recentQuery(c, std::move(on)); },
                .currentActivities = [this](const std::optional<QString>&) { return today; },
                .now = [] { return addActivityNow(); },
                .newTimeBasedId = [] { return u"uuid-1"_s; },
                .openEditor = [this](QWidget*, const Activity& activity) -> QCoro::Task<bool> {
                    // Records the activity as it was handed to the editor, then reports whether
                    // the editor saved it.
                    edited.push_back(activity);
                    co_return editorSaves;
                }};
    }
    // Differs from the other dialog's set in that this one can write an activity, show toasts,
    // build a preview and open the bonus chooser by itself.
    CreateActivityChildStyleDialog::Dependencies childDependencies() {
        return {.facts = facts(),
                .avatars = liveSourceOf(avatars),
                .templates = liveSourceOf(templates),
                .activitiesCreatedBy = [this](const QString& c, auto on) { return recentQuery(c, std::move(on)); },
                .currentActivities = [this](const std::optional<QString>&) { return today; },
                .now = [] { return addActivityNow(); },
                .newTimeBasedId = [] { return u"uuid-1"_s; },
                .addActivity = [this](Activity activity) -> QCoro::Task<std::optional<QString>> {
                    // Recorded before the answer is given, so a refused write appears here as
                    // well.
                    stored.push_back(activity);
                    std::optional<QString> answer = writeFailure;
                    co_return answer;
                },
                .showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); },
                .makePreview = [](const Activity& activity, QWidget* actions, QWidget* parent) -> QWidget* {
                    // A bare widget in place of the real preview; it only has to carry the action
                    // buttons so they can be clicked.
                    auto* preview = new QWidget(parent);
                    preview->setObjectName(u"tid_preview_stand_in_"_s + activity.instance.name);
                    auto* column = new QVBoxLayout(preview);
                    // The buttons come from the dialog and must become children of the preview, so
                    // that they are shown and destroyed with it.
                    actions->setParent(preview);
                    column->addWidget(actions);
                    preview->resize(400, 200);
                    return preview;
                },
                .chooseBonuses = [this](QWidget*, const Activity& activity,
                                        bool save) -> QCoro::Task<std::optional<Activity>> {
                    // Copied at once, so the record and the answer do not depend on the caller's
                    // reference.
                    const Activity shown = activity;
                    // The dialog must ask the chooser to do the storing, which is why it does not
                    // write the activity itself on this path.
                    EXPECT_TRUE(save);
                    chosen.push_back(shown);
                    std::optional<Activity> answer;
                    // No answer stands for a chooser that was closed without confirming.
                    if (bonusesStore) answer = shown;
                    co_return answer;
                },
                .openEditor = [this](QWidget*, const Activity& activity) -> QCoro::Task<bool> {
                    edited.push_back(activity);
                    co_return editorSaves;
                }};
    }

    // Without an avatar id the dialog falls back on the selected one, which is "k1" unless a test
    // changes it.
    std::shared_ptr<std::optional<BlurredPopup::Result>> openParent(std::optional<QString> avatarId = std::nullopt) {
        parent = new CreateActivityDialog(parentDependencies(), std::move(avatarId));
        return open(parent);
    }
    // Replaces the stored pointer, so child refers to the dialog opened last.
    std::shared_ptr<std::optional<BlurredPopup::Result>> openChild(const QString& avatarId = u"k1"_s) {
        child = new CreateActivityChildStyleDialog(childDependencies(), avatarId);
        return open(child);
    }
    // One manager and two children; only Ann, "k1", may create her own activities, which decides
    // whether the add tile is shown.
    void family() {
        avatars.add(std::vector<Avatar>{addActivityAvatar(u"mom"_s, u"Mom"_s, false, UserType::ACCOUNT_MANAGER),
                                        addActivityAvatar(u"k1"_s, u"Ann"_s, true),
                                        addActivityAvatar(u"k2"_s, u"Ben"_s)});
    }
    // Before the lists have arrived shown() has no value, which reads here as no names. An
    // expected list with entries therefore also proves that the dialog has left its waiting state.
    static QStringList parentNames(const CreateActivityDialog& dialog) {
        QStringList names;
        for (const ActivityTemplate& item : dialog.shown().value_or(std::vector<ActivityTemplate>()))
            names.append(item.templateContent.name);
        return names;
    }
    static QStringList childNames(const CreateActivityChildStyleDialog& dialog) {
        QStringList names;
        for (const Activity& activity : dialog.shown().value_or(std::vector<Activity>()))
            names.append(activity.instance.name);
        return names;
    }
    // An ASSERT here only leaves this helper and not the test that called it, so a missing field
    // is reported while the test runs on.
    void typeSearch(const QString& text) {
        auto* field = find<QWidget>(u"global::search"_s);
        ASSERT_NE(field, nullptr);
        // The named widget may be the line edit itself or a wrapper around one; both are accepted.
        auto* line = qobject_cast<QLineEdit*>(field) ? qobject_cast<QLineEdit*>(field) : field->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        // Typing adds to what is there, so the previous search has to be cleared first.
        line->clear();
        QTest::keyClicks(line, text);
        testing_support::drainEvents();
    }

    // Starts as a non-manager, so a test has to ask for the manager's view.
    ValueStreamController<bool> manager{false};
    ValueStreamController<QString> accountId{u"fam"_s};
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<ActivityTemplate>> templates;
    std::optional<QString> selected = u"k1"_s;
    // Set to false, the query for past use gives neither a callback nor a live subscription.
    bool queryRuns = true;
    std::vector<Activity> recent;
    std::vector<Activity> today;
    QStringList queriedCreators;
    // What the editor reports on closing; false by default, as if the user had backed out.
    bool editorSaves = false;
    std::vector<Activity> edited;
    std::vector<Activity> stored;
    std::vector<Activity> chosen;
    bool bonusesStore = true;
    std::optional<QString> writeFailure;
    std::vector<std::pair<QString, ToastType>> toasts;
    // Plain pointers to the dialogs opened last, null until a test opens one.
    CreateActivityDialog* parent = nullptr;
    CreateActivityChildStyleDialog* child = nullptr;
};

// One template for each kind of link: the member's own, another member's, the whole account's and
// none. The prefixes "avat_" and "acc_" tell member links from account links.
std::vector<ActivityTemplate> addActivityVisibilityTemplates() {
    return {addActivityTemplate(u"t1"_s, u"Mine"_s, {u"avat_k1"_s}),
            addActivityTemplate(u"t2"_s, u"Brothers"_s, {u"avat_k2"_s}),
            addActivityTemplate(u"t3"_s, u"Family"_s, {u"acc_fam"_s}), addActivityTemplate(u"t4"_s, u"Anyone"_s, {})};
}

struct AddActivityVisibilityCase {
    const char* name;
    bool manager;
    QStringList shown;
};

// Runs each role through both dialogs, so the two cannot drift apart in what they show.
class AddActivityVisibilityTest : public AddActivityDialogsTest,
                                  public ::testing::WithParamInterface<AddActivityVisibilityCase> {};

// The dialogs are opened for the same child each time; only the manager stream changes between the
// cases.
TEST_P(AddActivityVisibilityTest, BothDialogsShowWhatTheRoleMaySee) {
    const AddActivityVisibilityCase& c = GetParam();
    manager.add(c.manager);
    family();
    templates.add(addActivityVisibilityTemplates());
    openParent();
    EXPECT_EQ(parentNames(*parent), c.shown);
    openChild();
    EXPECT_EQ(childNames(*child), c.shown);
}

// The child loses only "Brothers", which is linked to the other child. The manager sees all four,
// and the templates keep their order.
INSTANTIATE_TEST_SUITE_P(
    AddActivityDialogs, AddActivityVisibilityTest,
    ::testing::Values(AddActivityVisibilityCase{"Child", false, {u"Mine"_s, u"Family"_s, u"Anyone"_s}},
                      AddActivityVisibilityCase{"Manager", true, {u"Mine"_s, u"Brothers"_s, u"Family"_s, u"Anyone"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sort offers first what has not been done for longest, with templates never used behind the
// used ones.
TEST_F(AddActivityDialogsTest, TheUseSortPutsTheOneUsedLongestAgoFirstAndTheUnusedLast) {
    family();
    templates.add(std::vector<ActivityTemplate>{
        addActivityTemplate(u"never1"_s, u"Never 1"_s), addActivityTemplate(u"d1"_s, u"One day"_s),
        addActivityTemplate(u"d5"_s, u"Five days"_s), addActivityTemplate(u"never2"_s, u"Never 2"_s),
        addActivityTemplate(u"d20"_s, u"Twenty days"_s)});
    // Given out of order, and the templates too, so that neither input already has the expected
    // order.
    recent = {addActivityUse(u"d5"_s, 5), addActivityUse(u"d1"_s, 1), addActivityUse(u"d20"_s, 20)};
    openParent();
    const QStringList parentOrder = parentNames(*parent);
    ASSERT_EQ(parentOrder.size(), 5);
    EXPECT_EQ(parentOrder.mid(0, 3), (QStringList{u"Twenty days"_s, u"Five days"_s, u"One day"_s}));
    // The order among the unused ones is not promised, so they are compared as a set.
    EXPECT_EQ(QSet<QString>(parentOrder.begin() + 3, parentOrder.end()), (QSet<QString>{u"Never 1"_s, u"Never 2"_s}));
    // Checked before the child dialog opens, as that one would add its own query to the list.
    EXPECT_EQ(queriedCreators, QStringList{u"k1"_s}) << "the acting member's own use";
    openChild();
    const QStringList childOrder = childNames(*child);
    ASSERT_EQ(childOrder.size(), 5);
    EXPECT_EQ(childOrder.mid(0, 3), (QStringList{u"Twenty days"_s, u"Five days"_s, u"One day"_s}));
}

// If the query for past use cannot run, the dialogs must treat it as no use at all; waiting for an
// answer would leave them on the waiting screen for good.
TEST_F(AddActivityDialogsTest, AQueryThatCannotRunGivesAnEmptyUseMap) {
    queryRuns = false;
    family();
    templates.add(std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"Read"_s)});
    openChild();
    EXPECT_EQ(childNames(*child), QStringList{u"Read"_s}) << "the grid, not the waiting screen";
    openParent();
    EXPECT_EQ(parentNames(*parent), QStringList{u"Read"_s});
}

// The lists are supplied before the dialogs open, so an id missing from them really is unknown and
// not just late.
TEST_F(AddActivityDialogsTest, AnUnknownMemberIsSaidNotFoundOnceTheListsCame) {
    family();
    templates.add(std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"Read"_s)});
    auto parentResult = openParent(u"ghost"_s);
    EXPECT_TRUE(parent->memberNotFound());
    auto* parentText = find<QLabel>(u"page_activity::member_not_found"_s);
    ASSERT_NE(parentText, nullptr);
    EXPECT_TRUE(parentText->isVisible());
    // The message must not trap the user: closing still has to work.
    click(*find<QWidget>(u"tid_close"_s));
    EXPECT_TRUE(parentResult->has_value()) << "the close button still closes it";
    auto childResult = openChild(u"ghost"_s);
    EXPECT_TRUE(child->memberNotFound());
    // Searched inside the child dialog, because both dialogs give this label the same object name.
    EXPECT_TRUE(child->findChild<QLabel*>(u"page_activity::member_not_found"_s)->isVisible());
}

TEST_F(AddActivityDialogsTest, SearchKeepsCaseInsensitiveMatchesAndTheAddButtonTrimsOnlyItsLabel) {
    manager.add(true);
    family();
    templates.add(std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"Read a book"_s),
                                                addActivityTemplate(u"t2"_s, u"Bread"_s),
                                                addActivityTemplate(u"t3"_s, u"Walk"_s)});
    auto result = openParent();
    // The match is on part of the name and ignores case, so "READ" also finds "Bread".
    typeSearch(u"READ"_s);
    EXPECT_EQ(parentNames(*parent), (QStringList{u"Read a book"_s, u"Bread"_s}));
    typeSearch(u"zzz"_s);
    EXPECT_TRUE(find<QWidget>(u"page_activity::nothing_found"_s)->isVisible());
    // The trailing spaces separate the two uses of the text: the button's label drops them, the
    // new activity keeps them.
    typeSearch(u"Swim  "_s);
    auto* add = find<ProgressButton>(u"tid_add_new_activity_dialog_card"_s);
    EXPECT_EQ(add->shownText(),
              StringExtensions::inject(locText(u"page_activity"_s, u"add_activity_for"_s), u"Swim"_s));
    click(*add);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.front().instance.name, u"Swim  "_s) << "named as typed";
    // An activity that comes from no template gets a fresh id in this field.
    EXPECT_EQ(edited.front().parentActivityTemplate, u"uuid-1"_s);
    EXPECT_EQ(edited.front().createdBy, u"k1"_s);
    // The editor reported no save here, yet this dialog closes; the child style dialog stays open
    // in that case.
    EXPECT_TRUE(result->has_value()) << "closed once the editor closed";
}

// Types one character too many, so the 41st has to be dropped.
TEST_F(AddActivityDialogsTest, TheSearchTakesFortyCharacters) {
    family();
    templates.add(std::vector<ActivityTemplate>{});
    openParent();
    typeSearch(QString(41, u'x'));
    EXPECT_EQ(find<QWidget>(u"global::search"_s)->findChild<QLineEdit*>()
                  ? find<QWidget>(u"global::search"_s)->findChild<QLineEdit*>()->text().size()
                  : qobject_cast<QLineEdit*>(find<QWidget>(u"global::search"_s))->text().size(),
              40);
}

// The names already in use today and the name a new "Read a book" must get.
struct AddActivityUniqueNameCase {
    const char* name;
    std::vector<QString> today;
    QString made;
};

class AddActivityUniqueNameTest : public AddActivityDialogsTest,
                                  public ::testing::WithParamInterface<AddActivityUniqueNameCase> {};

// Both dialogs have to find the same free name, the first when it fills the editor, the second
// already in its list.
TEST_P(AddActivityUniqueNameTest, BothDialogsNameTheNewActivityApartFromTodays) {
    const AddActivityUniqueNameCase& c = GetParam();
    for (const QString& name : c.today) today.push_back(addActivityToday(name));
    family();
    templates.add(std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"Read a book"_s)});
    auto result = openParent(u"k1"_s);
    auto* card = find<GeneralTemplateCard>(u"tid_activity_dialog_template_item_0"_s);
    ASSERT_NE(card, nullptr);
    click(*card);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.front().instance.name, c.made);
    // Made from a template, the activity belongs to the chosen member alone, though the template
    // itself carries no link.
    EXPECT_EQ(edited.front().belongSmartIds, QStringList{u"avat_k1"_s});
    EXPECT_EQ(edited.front().parentActivityTemplate, u"t1"_s);
    EXPECT_TRUE(edited.front().copyFromActivityTemplate);
    EXPECT_TRUE(result->has_value());

    auto chosenResult = openChild(u"k1"_s);
    // The name is settled before the click, so the card shows what will be stored.
    ASSERT_EQ(childNames(*child), QStringList{c.made});
    // The button's object name ends in the made name, so this also fails if the card kept the
    // template's name.
    click(*find<QWidget>(u"tid_i_want_this_"_s + c.made));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().instance.name, c.made);
    EXPECT_EQ(stored.front().id, u"uuid-1"_s) << "the id is fixed before the write";
    EXPECT_EQ(stored.front().status, ActivityStatusEnum::due);
    ASSERT_TRUE(chosenResult->has_value());
    // The two stars pass the shared pointer and the optional that tells whether the dialog has
    // closed; the arrow then reaches the value it gave.
    EXPECT_EQ((**chosenResult)->value<Activity>().instance.name, c.made);
}

// The numbering starts at 2 and takes the first free number, so with "Read a book" and "Read a
// book 2" taken the result is "Read a book 3".
INSTANTIATE_TEST_SUITE_P(AddActivityDialogs, AddActivityUniqueNameTest,
                         ::testing::Values(AddActivityUniqueNameCase{"Free", {}, u"Read a book"_s},
                                           AddActivityUniqueNameCase{"Taken", {u"Read a book"_s}, u"Read a book 2"_s},
                                           AddActivityUniqueNameCase{"TwiceTaken",
                                                                     {u"Read a book"_s, u"Read a book 2"_s},
                                                                     u"Read a book 3"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused write may not lose the dialog: the error is shown and the child can press again.
TEST_F(AddActivityDialogsTest, AFailedTakeOnShowsAnErrorAndKeepsTheDialogOpen) {
    family();
    templates.add(std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"Read"_s)});
    writeFailure = u"permission-denied"_s;
    auto result = openChild();
    click(*find<QWidget>(u"tid_i_want_this_Read"_s));
    // The write was tried once, so the error comes from the answer and not from a check
    // beforehand.
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().second, ToastType::ERROR);
    EXPECT_FALSE(result->has_value()) << "still open for another try";
}

// The add tile takes the first cell, so four activities make five cells: three in the first row
// and two in the second.
TEST_F(AddActivityDialogsTest, TheGridHoldsTheAddTileAndFourActivitiesInRowsOfThree) {
    family();
    templates.add(
        std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"A"_s), addActivityTemplate(u"t2"_s, u"B"_s),
                                      addActivityTemplate(u"t3"_s, u"C"_s), addActivityTemplate(u"t4"_s, u"D"_s)});
    openChild(u"k1"_s);
    ActivityCardGrid* grid = child->grid();
    ASSERT_EQ(grid->count(), 5);
    ASSERT_NE(grid->cell(0), nullptr);
    EXPECT_EQ(grid->cell(0)->objectName(), u"tid_choose_activity_add_tile"_s);
    // Rows are told apart by position: an equal y means the same row, and an equal x the same
    // column.
    const int firstRow = grid->cell(0)->y();
    EXPECT_EQ(grid->cell(1)->y(), firstRow);
    EXPECT_EQ(grid->cell(2)->y(), firstRow);
    ASSERT_NE(grid->cell(4), nullptr);
    EXPECT_GT(grid->cell(3)->y(), firstRow);
    EXPECT_EQ(grid->cell(3)->x(), grid->cell(0)->x());
    EXPECT_EQ(grid->cell(4)->y(), grid->cell(3)->y());

    // Ben may not make his own: no tile, and nothing shown is an empty grid.
    templates.add(std::vector<ActivityTemplate>{});
    // Ben lacks the right to create his own, and the templates are now empty, so the grid has no
    // cells at all.
    openChild(u"k2"_s);
    EXPECT_FALSE(child->showsAddTile());
    EXPECT_EQ(child->grid()->count(), 0);
}

// A gem-only and a token-only template, so each filter must leave exactly one of them.
TEST_F(AddActivityDialogsTest, TheQuickFilterKeepsActivitiesWithTokensOrGems) {
    family();
    templates.add(
        std::vector<ActivityTemplate>{addActivityTemplate(u"t1"_s, u"Gems only"_s, {}, ActivityReward(0, 5, 0, 0)),
                                      addActivityTemplate(u"t2"_s, u"Tokens only"_s, {}, ActivityReward(0, 0, 0, 3))});
    openChild();
    EXPECT_EQ(childNames(*child), (QStringList{u"Gems only"_s, u"Tokens only"_s}));
    click(*find<QWidget>(u"create_activity_child_style_dialog::create_activity_tokens_label"_s));
    EXPECT_EQ(childNames(*child), QStringList{u"Tokens only"_s});
    // The gems filter is chosen while the tokens one is on. It has to replace it, since both
    // together would leave nothing here.
    click(*find<QWidget>(u"create_activity_child_style_dialog::create_activity_gems_label"_s));
    EXPECT_EQ(childNames(*child), QStringList{u"Gems only"_s});
    click(*find<QWidget>(u"create_activity_child_style_dialog::create_activity_all_label"_s));
    EXPECT_EQ(childNames(*child).size(), 2);
}

// "Done" in the preview leads to the bonus chooser, except when the activity needs evidence, which
// is refused with a message first.
TEST_F(AddActivityDialogsTest, DoneInThePreviewGoesThroughTheBonusChooserUnlessEvidenceIsNeeded) {
    family();
    ActivityTemplate proof = addActivityTemplate(u"t1"_s, u"Photo"_s);
    proof.templateContent.requireEvidence = true;
    templates.add(std::vector<ActivityTemplate>{proof, addActivityTemplate(u"t2"_s, u"Read"_s)});
    auto result = openChild();
    child->openPreview(child->shown()->at(0));
    testing_support::drainEvents();
    click(*find<QWidget>(u"tid_i_have_done_this_Photo"_s));
    // The refusal must come before the chooser is opened, not after it.
    EXPECT_TRUE(chosen.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().first,
              locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s));
    EXPECT_NE(child->preview(), nullptr);
    // Closes the first preview, so the second one opens on its own.
    BlurredPopup::containing(child->preview())->finish();
    testing_support::drainEvents();

    // The chooser will close without an answer, which must leave both the preview and the dialog
    // open.
    bonusesStore = false;
    child->openPreview(child->shown()->at(1));
    testing_support::drainEvents();
    click(*find<QWidget>(u"tid_i_have_done_this_Read"_s));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_NE(child->preview(), nullptr) << "closed chooser: the preview stays";
    EXPECT_FALSE(result->has_value());
    bonusesStore = true;
    // Pressed again on the same preview: the chooser opens a second time, and its answer now
    // closes the dialog.
    click(*find<QWidget>(u"tid_i_have_done_this_Read"_s));
    ASSERT_EQ(chosen.size(), 2u);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((**result)->value<Activity>().instance.name, u"Read"_s);
    EXPECT_TRUE(stored.empty()) << "the chooser stores it";
}

// With the same button pressed twice, only the editor's answer decides whether the dialog closes.
TEST_F(AddActivityDialogsTest, TheChildsOwnActivityClosesTheDialogOnlyWhenTheEditorSaved) {
    family();
    templates.add(std::vector<ActivityTemplate>{});
    auto result = openChild(u"k1"_s);
    click(*find<QWidget>(u"create_activity_child_style_dialog::add_activity"_s));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.front().createdBy, u"k1"_s);
    EXPECT_EQ(edited.front().belongSmartIds, QStringList{u"avat_k1"_s});
    EXPECT_FALSE(result->has_value());
    editorSaves = true;
    click(*find<QWidget>(u"create_activity_child_style_dialog::add_activity"_s));
    ASSERT_TRUE(result->has_value());
    // Here the dialog gives a plain true instead of the activity, as the editor has done the
    // saving.
    EXPECT_EQ((**result)->toBool(), true);
}

}  // namespace
