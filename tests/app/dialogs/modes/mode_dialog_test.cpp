/*
 * Covers how a mode is created or edited: CreateModeDialog lists and searches the modes and
 * prepares a copy or an empty one, and the ModeDialog wizard leads through name, linked avatars
 * and access times before it saves. The first tests call the static helpers without widgets. The
 * others show the dialogs as popup layers over a page with a signed-in account, so a save passes
 * through ProfileService and is read back from the store. What a layer returns lands in answer,
 * and answered tells that it has closed.
 */
#include "app/dialogs/modes/add_edit/mode_dialog.h"
#include "app/dialogs/modes/add_edit/create_mode_dialog.h"
#include "app/main/globals_provider.h"
#include "app/model/registered_avatars_group_extension.h"
#include "app/services/global_data_holder.h"
#include "app/services/profile_service.h"
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"
#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mode_time_test::modeTimeSlot;
using mode_time_test::modeTimeSlotsText;
using platform::Value;
using platform::ValueList;

namespace {

Avatar modeDialogAvatar(const QString& id, const QString& name, UserType type) {
    return Avatar(AvatarFields{.id = id, .name = name, .userType = type});
}

// ---- The search and the prepared modes ---------------------------------------------------

struct CreateModeSearchCase {
    // Becomes part of the test's name, so it may contain only letters, digits and underscores.
    const char* name;
    QString search;
    std::vector<QString> found;
};

class CreateModeSearchTest : public testing::TestWithParam<CreateModeSearchCase> {};

// The search is lower-cased and compared with lower-cased names, so SCHOOL finds School. A blank
// typed in front counts: " pi" occurs inside "go piano" but not in "piano".
TEST_P(CreateModeSearchTest, MatchesTheLowerCasedSearchUntrimmedInTrimmedNames) {
    const std::vector<Profile> modes = {Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s}),
                                        Profile(ProfileFields{.id = u"m2"_s, .name = u"GO PIANO"_s}),
                                        Profile(ProfileFields{.id = u"m3"_s, .name = u"School"_s})};
    std::vector<QString> found;
    // Dereferences the id, which each of the three modes above has.
    for (const Profile& mode : CreateModeDialog::filter(modes, GetParam().search)) found.push_back(*mode.id);
    EXPECT_EQ(found, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateModeSearchTest,
    testing::Values(CreateModeSearchCase{"EmptyKeepsAllInOrder", u""_s, {u"m1"_s, u"m2"_s, u"m3"_s}},
                    CreateModeSearchCase{"CaseIsIgnored", u"piano"_s, {u"m1"_s, u"m2"_s}},
                    CreateModeSearchCase{"CapitalsInTheSearchToo", u"SCHOOL"_s, {u"m3"_s}},
                    // Not trimmed: " pi" needs a blank before "pi" in the name.
                    CreateModeSearchCase{"LeadingBlankIsKept", u" pi"_s, {u"m2"_s}},
                    CreateModeSearchCase{"NothingFound", u"chess"_s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings below are given values of their own, so a copy that drops one of them no longer
// equals its source.
TEST(CreateModePrepared, ACopyKeepsEverySettingButTheIdAndTheName) {
    Profile source =
        Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s})
            .copyWith({.allowConcurrency = false,
                       .linkedSmartIds = QStringList{u"acc_fam"_s, u"avat_k1"_s},
                       .multiplier = 0.5,
                       .timeSlots =
                           std::vector<TimeSlot>{modeTimeSlot({u"sat"_s}, u"09:00:00"_s, u"10:00:00"_s, u"lesson"_s)},
                       .icon = 0xe3a1,
                       .bgColor = QColor::fromRgba(0xFF112233),
                       .simpleAllowApps = true,
                       .webAllowedDomains = QStringList{u"music.test"_s}});
    const Profile copy = CreateModeDialog::copyOf(source, u"new-id"_s);
    // Starts from the source and changes the id and the name alone, so the comparison also covers
    // settings that this test does not list.
    Profile expected = source;
    expected.id = u"new-id"_s;
    expected.name = u"Piano (copy)"_s;
    EXPECT_EQ(copy, expected);
    // Checked on its own, so the test does not depend on whether comparing two profiles looks at
    // the id.
    EXPECT_EQ(copy.id, u"new-id"_s);
}

// The source has no name of its own, only a text key; the copy has to take what displayName()
// shows.
TEST(CreateModePrepared, ACopyOfATranslatedModeIsNamedAfterItsTranslation) {
    const Profile source(ProfileFields{.id = u"m1"_s, .localizedName = u"modes_dialog::starter_mode_name"_s});
    // With an empty translation the next check would pass on the suffix alone, so this is ruled
    // out first.
    ASSERT_FALSE(source.displayName().isEmpty());
    EXPECT_EQ(CreateModeDialog::copyOf(source, u"n"_s).name, source.displayName() + u" (copy)"_s);
}

TEST(CreateModePrepared, AnEmptyModeTakesTheTrimmedSearchAndTheDefaults) {
    // One blank on each side of 38 letters makes forty characters. 38 must come back, so the name
    // is trimmed but not cut.
    const QString forty = u" "_s + QString(38, u'x') + u" "_s;
    const Profile blank = CreateModeDialog::blankMode(u"id"_s, u"  Piano  "_s);
    Profile expected(ProfileFields{.id = u"id"_s, .name = u"Piano"_s});
    EXPECT_EQ(blank, expected);
    // Guards the access to the first element below.
    ASSERT_EQ(blank.timeSlots.size(), 1u);
    EXPECT_EQ(blank.timeSlots[0].name, u"default"_s);
    EXPECT_EQ(modeTimeSlotsText(blank.timeSlots),
              std::vector<QString>{u"mon,tue,wed,thu,fri,sat,sun 06:00:00-22:00:00"_s});
    // An empty mode belongs to nobody until avatars are linked in the wizard.
    EXPECT_TRUE(blank.linkedSmartIds.isEmpty());
    EXPECT_EQ(blank.webBlockedCategories, QStringList{u"adult"_s});
    EXPECT_EQ(CreateModeDialog::blankMode(u"id"_s, forty).name, QString(38, u'x'));
}

// ---- The dialogs on screen, over a signed-in family's store -------------------------------

class ModeDialogTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // The order matters. The auth options and the server have to be in place before the sign-in,
    // and the sign-in yields the uid that the account document must name as a manager.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ModeTimeScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        // Makes the signed-in user a manager of accounts/fam. The store refuses a mode under an
        // account where that is missing, as the test of the failed write shows.
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s, Value(ValueList{Value(*uid)})}})));
        // The account under which modes are saved, so they end up in accounts/fam/profiles, where
        // storedMode() looks.
        container().globalDataHolder().accountId.add(u"fam"_s);
        // One parent, one child and one trusted child, so the quick groups can show that a trusted
        // child counts among the children.
        avatars.add(std::vector<Avatar>{modeDialogAvatar(u"p1"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER),
                                        modeDialogAvatar(u"k1"_s, u"Bo"_s, UserType::CHILD),
                                        modeDialogAvatar(u"k2"_s, u"Cy"_s, UserType::TRUSTED_CHILD)});
    }

    // Avatars, clock and toasts come from the fixture, but saving uses the real ProfileService, so
    // the tests cover the way into the store as well.
    ModeDialog::Dependencies wizardDependencies() {
        ProfileService& profiles = container().profileService();
        return {.avatars = liveSourceOf(avatars),
                .now = clockNow(),
                .saveMode = [&profiles](Profile mode) -> QCoro::Task<bool> {
                    // Read before the mode is moved: the order in which arguments are evaluated is
                    // not fixed, so an id taken inside the call could come from a mode already
                    // moved from.
                    const QString id = mode.id.value_or(QString());
                    return profiles.setAndWait(id, std::move(mode));
                },
                .showToast = [this](const ToastOptions& toast) { toasts.push_back(toast); }};
    }

    // Shows `dialog` as a layer over the page; its answer lands in `answer`.
    template <typename W>
    W* openLayerOf(W* dialog) {
        // Passes the fixture and the widget as parameters, which the coroutine frame keeps.
        // Captures would vanish with this temporary lambda while the layer is still open.
        auto running = [](ModeDialogTest* self, QWidget* shown) -> QCoro::Task<void> {
            auto task = PopupStack::showInPopup(&self->page(), shown);
            self->answer = co_await std::move(task);
            // Set after the answer, so whoever sees answered can read answer at once.
            self->answered = true;
        }(this, dialog);
        (void)running;
        // Looks the layer up on the screen instead of returning the argument, so callers check
        // that it is really shown.
        return openLayer<W>();
    }
    ModeDialog* openWizard(Profile mode) { return openLayerOf(new ModeDialog(std::move(mode), wizardDependencies())); }

    // Finds the first visible widget with that name. Hidden ones are passed over, so a caller gets
    // what is on the screen now, or null.
    template <typename W = QWidget>
    static W* visibleIn(QWidget* in, const QString& name) {
        for (W* w : in->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The field whose editor has that test id.
    static InputField* fieldIn(QWidget* in, const QString& name) {
        // The test id sits on the editor inside the field, so the search climbs from there through
        // the parents to the InputField. Without an editor the loop does not run, and the test is
        // marked as failed with a null result.
        QWidget* editor = visibleIn(in, name);
        for (QWidget* w = editor; w; w = w->parentWidget())
            if (auto* field = qobject_cast<InputField*>(w)) return field;
        ADD_FAILURE() << "no field " << name.toStdString();
        return nullptr;
    }
    // An ASSERT in here leaves only this helper: the test is marked as failed but goes on after
    // the call.
    void pressIn(QWidget* in, const QString& name) {
        QWidget* button = visibleIn(in, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        click(*button);
    }
    // Goes one step forward; on the last step the same button saves.
    void next(ModeDialog* wizard) { pressIn(wizard, u"tid_dialog_submit"_s); }
    // Goes one step back, which holds for the second and the third step, where the tests use it.
    void back(ModeDialog* wizard) { pressIn(wizard, u"tid_dialog_cancel"_s); }
    // The lines of a weekday's card on the last step, top to bottom.
    static QStringList dayLines(ModeDialog* wizard, const QString& key) {
        // Collects the visible labels whose id starts with, for example, tid_day_mon_ and leaves
        // out the edit button, whose id has the same beginning.
        QStringList lines;
        for (QLabel* label : wizard->findChildren<QLabel*>())
            if (label->isVisible() && label->objectName().startsWith(u"tid_day_"_s + key + u'_') &&
                !label->objectName().endsWith(u"_timeslots_edit"_s))
                lines.append(label->text());
        return lines;
    }
    // Reads the document through the server's own access, apart from the services under test. The
    // result is empty when the read fails as well as when there is no such document.
    std::optional<Profile> storedMode(const QString& id) {
        auto read = testing_support::run(backend().serverFirestore()->doc(u"accounts/fam/profiles/"_s + id).get());
        if (!read || !read->exists()) return std::nullopt;
        return Profile::fromDocumentSnapshot(id, read->data());
    }
    // Saves on the last step and waits for the wizard to close or an error toast.
    void save(ModeDialog* wizard) {
        // Needs an empty toast list on entry, because a toast left from before would end the wait
        // at once.
        next(wizard);
        ASSERT_TRUE(waitUntil([&] { return answered || !toasts.empty(); }));
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    std::unique_ptr<server::Server> server_;
    std::vector<ToastOptions> toasts;
    // Needed beside answer, because a dialog closed with nothing leaves that empty too.
    bool answered = false;
    BlurredPopup::Result answer;
};

// Walks through the three states: 2 while no list has arrived, 0 with modes to show and 1 when
// nothing matches.
TEST_F(ModeDialogTest, TheCreateDialogWaitsForTheModesThenListsAndSearchesThem) {
    ValueStreamController<std::vector<Profile>> modes;
    auto* dialog = openLayerOf(new CreateModeDialog(
        {.modes = liveSourceOf(modes), .newId = [] { return u"new-id"_s; }, .wizard = wizardDependencies()}));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownState(), 2);  // the spinner
    // No list at all, which is kept apart from an empty one.
    EXPECT_FALSE(dialog->filteredModes());
    modes.add(std::vector<Profile>{Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s}),
                                   Profile(ProfileFields{.id = u"m2"_s, .name = u"School"_s})});
    testing_support::drainEvents();
    EXPECT_EQ(dialog->shownState(), 0);
    // Held through the searches and the new list below, so the dialog has to go on using this same
    // model.
    QAbstractItemModel* model = dialog->list()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(), u"School"_s);
    EXPECT_EQ(model->index(1, 0).data(CreateModeDialog::kTestIdRole).toString(),
              u"tid_create_mode_dialog_card_School"_s);

    auto* search = fieldIn(dialog, u"global::search"_s);
    ASSERT_NE(search, nullptr);
    // No mode is called chess, so the list gives way to the message and the button for adding one.
    QTest::keyClicks(search->lineEdit(), u"CHESS"_s);
    testing_support::drainEvents();
    EXPECT_EQ(dialog->shownState(), 1);
    EXPECT_NE(visibleIn(dialog, u"add_mode::nothing_found"_s), nullptr);
    grab(*dialog, u"create_mode_dialog_nothing_found"_s);
    EXPECT_EQ(visibleIn<QWidget>(dialog, u"add_mode::add_mode_x"_s)->accessibleName().isEmpty(), false);
    // The old search has to go first, since the typed keys are added to what the field holds.
    search->lineEdit()->clear();
    QTest::keyClicks(search->lineEdit(), u"pia"_s);
    testing_support::drainEvents();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), u"Piano"_s);
    // A new list is searched too.
    modes.add(std::vector<Profile>{Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s}),
                                   Profile(ProfileFields{.id = u"m3"_s, .name = u"Piano duets"_s})});
    testing_support::drainEvents();
    // Both new names contain the "pia" that is still typed in the field.
    EXPECT_EQ(model->rowCount(), 2);
}

// Covers the way by keyboard from a card to the wizard and the way out without saving. Nothing is
// written, since the copy exists only in the wizard until it is saved.
TEST_F(ModeDialogTest, ACardStartsTheWizardOnACopyAndClosingItClosesBothWithNothing) {
    ValueStreamController<std::vector<Profile>> modes;
    const Profile piano = Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s})
                              .copyWith({.linkedSmartIds = QStringList{u"avat_k1"_s}});
    modes.add(std::vector<Profile>{piano});
    auto* dialog = openLayerOf(new CreateModeDialog(
        {.modes = liveSourceOf(modes), .newId = [] { return u"new-id"_s; }, .wizard = wizardDependencies()}));
    ASSERT_NE(dialog, nullptr);
    QListView* list = dialog->list();
    list->setFocus();
    // Return acts on the current card, so it is chosen explicitly.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    auto* wizard = openLayer<ModeDialog>();
    ASSERT_NE(wizard, nullptr);
    // The wizard starts with the copy under the new id, so a save cannot overwrite the mode it was
    // made from.
    EXPECT_EQ(wizard->mode(), CreateModeDialog::copyOf(piano, u"new-id"_s));
    EXPECT_EQ(fieldIn(wizard, u"tid_mode_name_field"_s)->text(), u"Piano (copy)"_s);
    // Esc in the wizard: nothing, and the create dialog goes with it.
    QTest::keyClick(wizard, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
    // The create dialog below has closed too, without a second key press.
    EXPECT_FALSE(anyLayerOpen());
    EXPECT_FALSE(storedMode(u"new-id"_s));
}

TEST_F(ModeDialogTest, TheAddButtonStartsAnEmptyModeNamedAfterTheTrimmedSearch) {
    ValueStreamController<std::vector<Profile>> modes;
    modes.add(std::vector<Profile>{});
    auto* dialog = openLayerOf(new CreateModeDialog(
        {.modes = liveSourceOf(modes), .newId = [] { return u"new-id"_s; }, .wizard = wizardDependencies()}));
    ASSERT_NE(dialog, nullptr);
    // An empty list has arrived, so the dialog shows that nothing was found and not the spinner.
    EXPECT_EQ(dialog->shownState(), 1);
    // Forty characters go into the name in full; the wizard's field takes 35 while typing.
    const QString forty = u"  "_s + QString(36, u'p') + u"  "_s;
    auto* search = fieldIn(dialog, u"global::search"_s);
    QTest::keyClicks(search->lineEdit(), forty);
    testing_support::drainEvents();
    pressIn(dialog, u"add_mode::add_mode_x"_s);
    auto* wizard = openLayer<ModeDialog>();
    ASSERT_NE(wizard, nullptr);
    // The search is passed on with its blanks; blankMode() does the trimming.
    EXPECT_EQ(wizard->mode(), CreateModeDialog::blankMode(u"new-id"_s, forty));
    // 36 letters are one more than the wizard's field accepts, so a name cut by that field would
    // show here.
    EXPECT_EQ(wizard->mode().name, QString(36, u'p'));
}

// Follows the whole way: search, empty mode, three steps and save. The wizard's result has to come
// out of the create dialog, since that is the layer the fixture waits for.
TEST_F(ModeDialogTest, AWizardResultPassesThroughTheCreateDialogAndTheModeIsStored) {
    ValueStreamController<std::vector<Profile>> modes;
    modes.add(std::vector<Profile>{});
    auto* dialog = openLayerOf(new CreateModeDialog(
        {.modes = liveSourceOf(modes), .newId = [] { return u"new-id"_s; }, .wizard = wizardDependencies()}));
    QTest::keyClicks(fieldIn(dialog, u"global::search"_s)->lineEdit(), u" Chess "_s);
    testing_support::drainEvents();
    pressIn(dialog, u"add_mode::add_mode_x"_s);
    auto* wizard = openLayer<ModeDialog>();
    ASSERT_NE(wizard, nullptr);
    // Two steps forward, from the name over the avatars to the access times. Nothing has to be
    // filled in, because the name came from the search.
    next(wizard);
    next(wizard);
    save(wizard);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer);
    // The result is a list of two strings, the id and then the name.
    EXPECT_EQ(answer->toStringList(), (QStringList{u"new-id"_s, u"Chess"_s}));
    EXPECT_FALSE(anyLayerOpen());
    const std::optional<Profile> stored = storedMode(u"new-id"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, u"Chess"_s);
    // The default time slots have to survive the way into the store and back.
    EXPECT_EQ(stored->timeSlots, ProfileFields().timeSlots);
}

struct ModeQuickGroupCase {
    const char* name;
    RegisteredAvatarsGroup group;
    // The complete link list expected right after the pick.
    QStringList linked;
};

class ModeQuickGroupTest : public ModeDialogTest, public testing::WithParamInterface<ModeQuickGroupCase> {};

// Starts with links to the account and to Ann, so each group shows that the old links are replaced
// and not added to. For None both are gone and the list is empty.
TEST_P(ModeQuickGroupTest, APickReplacesTheWholeLinkListAndATapClearsOnlyThePick) {
    // Linked to the whole account and one parent before.
    ModeDialog* wizard = openWizard(Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s})
                                        .copyWith({.linkedSmartIds = QStringList{u"acc_fam"_s, u"avat_p1"_s}}));
    ASSERT_NE(wizard, nullptr);
    next(wizard);
    ASSERT_EQ(wizard->step(), 1);
    auto* picker = wizard->findChild<InputDropdownField<RegisteredAvatarsGroup>*>();
    EXPECT_NE(visibleIn(wizard, u"edit_mode::pre_select"_s), nullptr);
    ASSERT_NE(picker, nullptr);
    // Existing links do not preselect a group.
    EXPECT_FALSE(picker->currentValue());
    // choose() takes a position in the offered list, so it is worked out from the group and stays
    // right if the order there changes.
    picker->choose(int(std::find(std::begin(RegisteredAvatarsGroupExtension::kOffered),
                                 std::end(RegisteredAvatarsGroupExtension::kOffered), GetParam().group) -
                       std::begin(RegisteredAvatarsGroupExtension::kOffered)));
    testing_support::drainEvents();
    EXPECT_EQ(wizard->mode().linkedSmartIds, GetParam().linked);
    EXPECT_EQ(wizard->quickGroup(), GetParam().group);
    // The switches are named after the avatar, while the link list holds its id with avat_ in
    // front; the pairs connect the two.
    for (const auto& [name, id] : {std::pair{u"Ann"_s, u"avat_p1"_s}, {u"Bo"_s, u"avat_k1"_s}, {u"Cy"_s, u"avat_k2"_s}})
        EXPECT_EQ(visibleIn<SwitchField>(wizard, u"tid_mode_dialog_avatar_switch_"_s + name)->value(),
                  GetParam().linked.contains(id))
            << name.toStdString();

    // A tap on Cy's card toggles Cy alone and clears the pick.
    click(*visibleIn(wizard, u"tid_mode_dialog_avatar_card_Cy"_s));
    // Repeats the toggle by hand: a linked Cy is taken out, otherwise he goes to the end. All
    // becomes Ann and Bo, Parents becomes Ann and Cy.
    QStringList expected = GetParam().linked;
    if (expected.contains(u"avat_k2"_s))
        expected.removeAll(u"avat_k2"_s);
    else
        expected.append(u"avat_k2"_s);
    EXPECT_EQ(wizard->mode().linkedSmartIds, expected);
    EXPECT_FALSE(wizard->quickGroup());
    // The picker has to show the cleared pick as well, since the list no longer stands for a
    // group.
    EXPECT_FALSE(picker->currentValue());
}

// The links follow the order of the avatars in the stream, and Cy, a trusted child, belongs to the
// children.
INSTANTIATE_TEST_SUITE_P(
    Groups, ModeQuickGroupTest,
    testing::Values(ModeQuickGroupCase{"All", RegisteredAvatarsGroup::ALL, {u"avat_p1"_s, u"avat_k1"_s, u"avat_k2"_s}},
                    ModeQuickGroupCase{"Children", RegisteredAvatarsGroup::CHILDREN, {u"avat_k1"_s, u"avat_k2"_s}},
                    ModeQuickGroupCase{"Parents", RegisteredAvatarsGroup::PARENTS, {u"avat_p1"_s}},
                    ModeQuickGroupCase{"None", RegisteredAvatarsGroup::NONE, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to the whole account is not spread over the single switches, so all three are off.
// Turning Bo on appends his link and leaves the account's in place.
TEST_F(ModeDialogTest, AWholeAccountModeShowsEverySwitchOffAndASwitchAddsBesideIt) {
    ModeDialog* wizard = openWizard(Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s})
                                        .copyWith({.linkedSmartIds = QStringList{u"acc_fam"_s}}));
    next(wizard);
    for (const QString& name : {u"Ann"_s, u"Bo"_s, u"Cy"_s})
        EXPECT_FALSE(visibleIn<SwitchField>(wizard, u"tid_mode_dialog_avatar_switch_"_s + name)->value());
    click(*visibleIn<SwitchField>(wizard, u"tid_mode_dialog_avatar_switch_Bo"_s));
    EXPECT_EQ(wizard->mode().linkedSmartIds, (QStringList{u"acc_fam"_s, u"avat_k1"_s}));
    EXPECT_TRUE(visibleIn<SwitchField>(wizard, u"tid_mode_dialog_avatar_switch_Bo"_s)->value());
}

// Violin is taken over trimmed. The blanks typed next do not reach the mode, which keeps Violin
// until Cello replaces it.
TEST_F(ModeDialogTest, ABlankNameKeepsTheWizardOnTheFirstStepWithTheLastNameTyped) {
    ModeDialog* wizard = openWizard(Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s}));
    ASSERT_NE(wizard, nullptr);
    auto* name = fieldIn(wizard, u"tid_mode_name_field"_s);
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), u"  Violin "_s);
    testing_support::drainEvents();
    EXPECT_EQ(wizard->mode().name, u"Violin"_s);
    name->lineEdit()->clear();
    QTest::keyClicks(name->lineEdit(), u"   "_s);
    testing_support::drainEvents();
    EXPECT_EQ(wizard->mode().name, u"Violin"_s);
    QWidget* submit = visibleIn(wizard, u"tid_dialog_submit"_s);
    EXPECT_FALSE(submit->isEnabled());
    // Return in the field goes past the disabled button, so the step has to refuse by itself and
    // mark the field.
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_TRUE(name->isInError());
    QTest::keyClicks(name->lineEdit(), u"Cello"_s);
    testing_support::drainEvents();
    EXPECT_TRUE(visibleIn(wizard, u"tid_dialog_submit"_s)->isEnabled());
    QTest::keyClick(name->lineEdit(), Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_EQ(wizard->step(), 1);
    EXPECT_EQ(wizard->mode().name, u"Cello"_s);
}

// Monday and Tuesday are taken out of each old slot, and the edited slots are then appended for
// both days. The slot from Monday to Friday keeps Wednesday to Friday, the one for Monday alone
// disappears, Saturday stays as it is, and 08:00 and 14:00 follow as new slots.
TEST_F(ModeDialogTest, EditingMondayForMondayAndTuesdayReplacesThoseDaysInEverySlot) {
    ModeDialog* wizard = openWizard(Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s})
                                        .copyWith({.timeSlots = std::vector<TimeSlot>{
                                                       modeTimeSlot({u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s},
                                                                    u"14:00:00"_s, u"16:00:00"_s),
                                                       modeTimeSlot({u"mon"_s}, u"08:00:00"_s, u"09:00:00"_s),
                                                       modeTimeSlot({u"sat"_s}, u"10:00:00"_s, u"11:00:00"_s)}}));
    ASSERT_NE(wizard, nullptr);
    next(wizard);
    next(wizard);
    ASSERT_EQ(wizard->step(), 2);
    // Sorted by start, whatever the order in the mode.
    const QStringList monday = dayLines(wizard, u"mon"_s);
    ASSERT_EQ(monday.size(), 2);
    // The slot at 08:00 is the second one in the mode but the first line on the card.
    EXPECT_TRUE(monday[0].contains(u"8"_s)) << monday[0].toStdString();
    grab(*wizard, u"mode_dialog_access_time"_s);

    pressIn(wizard, u"tid_day_mon_timeslots_edit"_s);
    auto* slots = openLayer<TimeSlotDialog>();
    ASSERT_NE(slots, nullptr);
    // The dialog opens with Monday's two slots only, not with the one for Saturday.
    EXPECT_EQ(modeTimeSlotsText(slots->timeSlots()).size(), 2u);
    // Adds Tuesday to the days that will receive Monday's slots, in place of those Tuesday had.
    click(*slots->findChild<WeekdayToggles*>()->toggle(u"tue"_s));
    pressIn(slots, u"tid_dialog_submit"_s);
    // The result reaches the wizard only once the slot dialog has closed, so the new lines on
    // Tuesday's card are waited for.
    ASSERT_TRUE(waitUntil([&] { return dayLines(wizard, u"tue"_s).size() == 2; }));
    EXPECT_EQ(modeTimeSlotsText(wizard->mode().timeSlots),
              (std::vector<QString>{u"wed,thu,fri 14:00:00-16:00:00"_s, u"sat 10:00:00-11:00:00"_s,
                                    u"mon,tue 08:00:00-09:00:00"_s, u"mon,tue 14:00:00-16:00:00"_s}));

    // Back to the start and forwards again keeps every change.
    back(wizard);
    // Bo is linked here, in the middle of the way back, so that the saved mode shows a change from
    // each of the three steps.
    pressIn(wizard, u"tid_mode_dialog_avatar_card_Bo"_s);
    back(wizard);
    auto* name = fieldIn(wizard, u"tid_mode_name_field"_s);
    name->lineEdit()->selectAll();
    QTest::keyClicks(name->lineEdit(), u"Piano lessons"_s);
    next(wizard);
    EXPECT_TRUE(visibleIn<SwitchField>(wizard, u"tid_mode_dialog_avatar_switch_Bo"_s)->value());
    back(wizard);
    EXPECT_EQ(fieldIn(wizard, u"tid_mode_name_field"_s)->text(), u"Piano lessons"_s);
    next(wizard);
    next(wizard);
    ASSERT_EQ(wizard->step(), 2);
    EXPECT_EQ(dayLines(wizard, u"tue"_s).size(), 2);
    save(wizard);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toStringList(), (QStringList{u"m1"_s, u"Piano lessons"_s}));
    const std::optional<Profile> stored = storedMode(u"m1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, u"Piano lessons"_s);
    EXPECT_EQ(stored->linkedSmartIds, QStringList{u"avat_k1"_s});
    // The slots come back from the store in the same order that the wizard held them.
    EXPECT_EQ(modeTimeSlotsText(stored->timeSlots),
              (std::vector<QString>{u"wed,thu,fri 14:00:00-16:00:00"_s, u"sat 10:00:00-11:00:00"_s,
                                    u"mon,tue 08:00:00-09:00:00"_s, u"mon,tue 14:00:00-16:00:00"_s}));
}

// A refused write has to leave the wizard as it was, so that the same mode can be saved again from
// the last step.
TEST_F(ModeDialogTest, AFailedWriteShowsAnErrorAndStaysOnTheLastStep) {
    // An account this parent does not manage: the store refuses the write.
    container().globalDataHolder().accountId.add(u"other"_s);
    ModeDialog* wizard = openWizard(Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s}));
    next(wizard);
    next(wizard);
    save(wizard);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].type, ToastType::ERROR);
    // No answer has been given, so the layer is still waiting for the user.
    EXPECT_FALSE(answered);
    EXPECT_EQ(wizard->step(), 2);
    EXPECT_TRUE(anyLayerOpen());
    // Another try, once the account is right, goes through.
    container().globalDataHolder().accountId.add(u"fam"_s);
    // Does not use save(): the toast of the first try is still in the list and would end that wait
    // before the second write is done.
    next(wizard);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(storedMode(u"m1"_s));
}

TEST_F(ModeDialogTest, EscapeClosesTheWizardWritingNothing) {
    ModeDialog* wizard = openWizard(Profile(ProfileFields{.id = u"m1"_s, .name = u"Piano"_s}));
    next(wizard);
    grab(*wizard, u"mode_dialog_users"_s);
    back(wizard);
    grab(*wizard, u"mode_dialog_details"_s);
    // Escape is pressed on the second step and has to close the whole wizard, not go back to the
    // first.
    next(wizard);
    QTest::keyClick(wizard, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(answer);
    EXPECT_FALSE(storedMode(u"m1"_s));
}

}  // namespace
