/*
 * Drives the add-member wizard from step 0 to step 3 by typing and clicking in a test window, then
 * checks what it shows, writes and answers. The fixture feeds account, modes and avatars through
 * live streams and passes in lambdas that record their arguments and reply from flags a test can
 * set. A test opens the wizard first, walks it with helpers that find visible widgets by object
 * name, and then reads the records or the popup's answer. Checks, writes, invitations and day
 * edits are coroutines, so a test waits for a condition or drains events before it reads their
 * effect.
 */
#include "app/dialogs/user/add_user_dialog.h"

#include "app/constants/app_constants.h"
#include "app/enum/user_type.h"
#include "app/extensions/int_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/async_input_field.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "platform/core/error_codes.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

QString addUserTestText(const QString& page, const QString& key) { return locText(page, key); }
QString addUserTestError(const QString& key) { return locText(u"app_constants"_s, key); }
// The day's name as the cards show it, 1 Monday … 7 Sunday.
QString addUserTestDay(int weekday) { return AppConstants::DAYS_FULL_MODES().value(weekday - 1); }

// The linked ids are those the modes step counts on its badge; left out, the mode has no linked
// member.
Profile addUserTestMode(const QString& id, const QString& name, QStringList linked = {}) {
    return Profile(ProfileFields{.id = id, .name = name}).copyWith({.linkedSmartIds = std::move(linked)});
}

// The wizard over stand-ins: every write and question is recorded and answered as set.
class AddUserDialogTest : public DialogTestWindow {
protected:
    // The streams are filled here, before a test opens the wizard, so its live sources already
    // have an account, three modes and two avatars to read.
    void SetUp() override {
        DialogTestWindow::SetUp();
        // Several tests lean on these values: the account id and name end up in the saved user's
        // accountsMap, and "grp" is the group the saved avatar is expected to get out of the two
        // listed.
        account.add(Account::fromDocumentSnapshot(
            u"acc"_s,
            {{u"accountManagers"_s, ValueList{}},
             {u"activityTemplatesMap"_s, ValueMap{}},
             {u"featuresEnabled"_s, ValueList{}},
             {u"googleIds"_s, ValueList{}},
             {u"groupsMap"_s, ValueMap{{u"grp"_s, u"Home"_s}, {u"grp2"_s, u"Other"_s}}},
             {u"releaseGroup"_s, ValueList{}},
             {u"verified"_s, true},
             {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
             {u"name"_s, u"The Smiths"_s}}));
        // Stops the test here if the snapshot was turned into a placeholder, since the
        // expectations further down need the real account values.
        ASSERT_FALSE(account.currentValue()->isPlaceholder());
        // Both the order and the link counts matter. School has one linked id and Holiday two,
        // which the badge test reads back as 1 and 2, and the save test expects the written ids in
        // this order, m1 before m3.
        modes.add(std::vector<Profile>{addUserTestMode(u"m1"_s, u"School"_s, {u"avat_k1"_s}),
                                       addUserTestMode(u"m2"_s, u"Weekend"_s),
                                       addUserTestMode(u"m3"_s, u"Holiday"_s, {u"avat_k1"_s, u"avat_k2"_s})});
        avatars.add(std::vector<Avatar>{Avatar(AvatarFields{.id = u"k1"_s, .name = u"Bo"_s}),
                                        Avatar(AvatarFields{.id = u"k2"_s, .name = u"Cy"_s})});
    }

    // The lambdas capture the fixture and read its flags when they are called, not when the wizard
    // opens. A test can therefore change an outcome halfway, as the retry test does with
    // refuseWrite. Without an invitation the callback stays empty, which is how the wizard learns
    // not to ask for an e-mail.
    AddUserDialog::Dependencies dependencies(bool withInvitation = true) {
        AddUserDialog::Dependencies d{
            .account = liveSourceOf(account),
            .modes = liveSourceOf(modes),
            .avatars = liveSourceOf(avatars),
            .newId = [this]() -> QString { return u"id-"_s + QString::number(++ids); },
            .isEmailUsed = [this](QString email) -> QCoro::Task<platform::Expected<bool>> {
                // Recorded before the failure is decided, so a check that could not run still
                // counts as one check.
                checkedEmails.append(email);
                // An error is a third outcome besides used and unused; the wizard has to show its
                // own message for it.
                if (emailCheckFails) co_return platform::Error{u"unavailable"_s, u"down"_s};
                co_return usedEmails.contains(email);
            },
            .addMember = [this](User user, Avatar avatar,
                                QStringList modeIds) -> QCoro::Task<platform::Expected<void>> {
                // A refused write is recorded too, which lets the retry test compare both
                // attempts.
                writes.push_back({user, avatar, modeIds});
                if (refuseWrite) co_return platform::Error{u"permission-denied"_s, u"Missing permissions"_s};
                co_return platform::Expected<void>();
            },
            .sendInvitation = {},
            .pictureEditor = {},
            .editDay = [this](QWidget*, qint64 freeSeconds, qint64 tokenSeconds,
                              QString day) -> QCoro::Task<std::optional<AvatarAllowanceTimeDialog::Result>> {
                // The callback receives the times first and the day last, while an entry starts
                // with the day, hence the changed order.
                askedDays.push_back({day, freeSeconds, tokenSeconds});
                // An empty dayAnswer stands for a day dialog closed without saving.
                co_return dayAnswer;
            },
            .showToast = [this](const ToastOptions& toast) { toasts.append(toast.text.value_or(QString())); },
        };
        if (withInvitation)
            d.sendInvitation = [this](QString userId, QString email,
                                      QString password) -> QCoro::Task<platform::Expected<void>> {
                invitations.push_back({userId, email, password});
                // The error code matters here: the invitation test expects it to come back as the
                // "e-mail already in use" text, not as the raw message "taken".
                if (refuseInvitation) co_return platform::Error{QString(platform::errc::kAlreadyExists), u"taken"_s};
                co_return platform::Expected<void>();
            };
        return d;
    }

    // Opens the wizard as a popup and keeps two handles: the widget to drive and the answer to
    // wait for. The widget is looked up in the overlay, so null means that it did not appear;
    // tests assert on the result before they touch it.
    AddUserDialog* openWizard(bool withInvitation = true) {
        answer = open(new AddUserDialog(dependencies(withInvitation)));
        wizard = window().popupOverlay()->findChild<AddUserDialog*>();
        return wizard;
    }

    template <typename W = QWidget>
    W* visible(const QString& name) {
        // Several widgets may share an object name, so the first one that is really on screen
        // wins. isVisible is also false when a parent is hidden, which rules out widgets on a
        // hidden page.
        for (W* w : wizard->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    InputField* field(const QString& name) {
        // The name may sit on the input field itself or on a widget inside it, so the search
        // climbs the parents until it meets an InputField. The result is null when the name is not
        // on screen or has no such ancestor, and tests use that to prove a field is hidden.
        for (QWidget* w = visible(name); w; w = w->parentWidget())
            if (auto* found = qobject_cast<InputField*>(w)) return found;
        return nullptr;
    }
    // Sends real key presses instead of setting the text, so the field's own limits and filters
    // apply to each character. The old content is selected first and is replaced by the new text.
    void type(const QString& name, const QString& text) {
        InputField* f = field(name);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_NE(f, nullptr) << name.toStdString();
        f->lineEdit()->setFocus();
        f->lineEdit()->selectAll();
        // Typing an empty string would send no key and leave the old text in place, so the
        // selection is deleted instead.
        if (text.isEmpty())
            f->lineEdit()->del();
        else
            QTest::keyClicks(f->lineEdit(), text);
        testing_support::drainEvents();
    }
    QString shownError(const QString& name) {
        InputField* f = field(name);
        // A missing field gives a marker text and not an empty one, so it cannot pass for a field
        // without an error.
        return f ? f->shownError().value_or(QString()) : u"<no field>"_s;
    }
    // Works only on a visible button, and drains the events afterwards so that a step change or
    // message caused by the click has happened when the helper returns.
    void press(const QString& name) {
        QWidget* button = visible(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        click(*button);
        testing_support::drainEvents();
    }
    // The same button moves on from steps 0 to 2 and saves on step 3.
    void next() { press(u"user_dialog_dialog_submit"_s); }
    void back() { press(u"user_dialog_dialog_cancel"_s); }
    // Types an address and lets its pause pass, then waits for its check.
    void typeEmail(const QString& text) {
        type(u"page_group_view::email"_s, text);
        settleEmail();
    }
    void settleEmail() {
        auto* email = wizard->findChild<AsyncInputField*>();
        ASSERT_NE(email, nullptr);
        // Fires the pending pause by hand, so the tests do not depend on the length of the real
        // timer.
        if (email->isDebouncing()) email->debounceTick();
        // The check is a coroutine; reading the error or the accepted address before it ends would
        // see the state of a running check. The drain that follows lets the fields react to the
        // result.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !email->isValidating(); }));
        testing_support::drainEvents();
    }
    // The smallest input that gets past step 0: e-mail and PIN may stay empty, name and nickname
    // may not.
    void fillDetails(const QString& name = u"Ann"_s, const QString& nickname = u"Annie"_s) {
        type(u"page_group_view::name"_s, name);
        type(u"page_group_view::avatar_name"_s, nickname);
    }
    // From a fresh wizard to its last step with the given modes ticked.
    void toLastStep(const QStringList& modeNames = {u"School"_s}) {
        fillDetails();
        // The first call leaves the details and the second leaves step 1, which passes with its
        // defaults. Modes can be ticked only after both, because their rows belong to step 2.
        next();
        next();
        for (const QString& mode : modeNames) press(u"select_mode_"_s + mode);
        next();
        ASSERT_EQ(wizard->step(), 3);
    }
    QString labelText(const QString& name) {
        auto* label = visible<QLabel>(name);
        // As in shownError, a marker keeps a missing label from looking like an empty one.
        return label ? label->text() : u"<none>"_s;
    }

    // The arguments of one addMember call, kept as copies so they can be compared after the wizard
    // has closed.
    struct Write {
        User user;
        Avatar avatar;
        QStringList modeIds;
    };
    struct Invitation {
        QString userId, email, password;
    };
    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Avatar>> avatars;
    // Counts the ids handed out. It names them "id-1", "id-2" and so on, and also shows whether a
    // retry asked for new ones.
    int ids = 0;
    QStringList usedEmails{u"taken@family.test"_s};
    QStringList checkedEmails;
    // The three flags below are off by default, so a test that sets none of them sees every call
    // succeed.
    bool emailCheckFails = false;
    bool refuseWrite = false;
    bool refuseInvitation = false;
    std::vector<Write> writes;
    std::vector<Invitation> invitations;
    std::vector<AvatarAllowanceTimeDialog::Entry> askedDays;
    std::optional<AvatarAllowanceTimeDialog::Result> dayAnswer;
    QStringList toasts;
    AddUserDialog* wizard = nullptr;
    // Has two levels. The outer optional stays empty while the popup is open; once it is filled,
    // the inner one is empty for a plain close and holds the outcome as a string list after a
    // save.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
};

// ---- Step 0: the details and their checks ------------------------------------------------

struct AddUserDetailsCase {
    // Becomes the last part of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* name;
    QString fullName;
    QString nickname;
    QString pin;
    QString failingField;  // empty: the step passes
    // A key on the app_constants page, not the text itself; the test looks the text up.
    QString message;
};

class AddUserDetailsTest : public AddUserDialogTest, public testing::WithParamInterface<AddUserDetailsCase> {};

TEST_P(AddUserDetailsTest, NextPassesOnlyWithEveryCheckPassed) {
    const AddUserDetailsCase& c = GetParam();
    ASSERT_NE(openWizard(), nullptr);
    type(u"page_group_view::name"_s, c.fullName);
    type(u"page_group_view::avatar_name"_s, c.nickname);
    // An empty PIN in a case goes through the delete path of type(), so the field stays empty.
    type(u"page_group_view::pin"_s, c.pin);
    next();
    if (c.failingField.isEmpty()) {
        EXPECT_EQ(wizard->step(), 1);
        EXPECT_EQ(wizard->user().name, c.fullName);
        EXPECT_EQ(wizard->avatar().name, c.nickname);
        // value_or lets a case without a PIN pass whether the user holds no PIN or an empty one.
        EXPECT_EQ(wizard->user().pin.value_or(QString()), c.pin);
        return;
    }
    EXPECT_EQ(wizard->step(), 0);
    // Staying on step 0 is not enough: the message has to appear under the field that caused it.
    EXPECT_EQ(shownError(c.failingField), addUserTestError(c.message));
}

// The cases sit on the limits. A nickname needs two characters, so "An" passes and "A" fails, and
// an empty one gets a message of its own. A PIN is optional, but once given, three digits are too
// few, while four and six pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddUserDetailsTest,
    testing::Values(AddUserDetailsCase{"NameAndTwoCharacterNickname", u"Ann"_s, u"An"_s, u""_s, {}, {}},
                    AddUserDetailsCase{"NoName", u""_s, u"An"_s, u""_s, u"page_group_view::name"_s,
                                       u"error_message_name"_s},
                    AddUserDetailsCase{"NoNickname", u"Ann"_s, u""_s, u""_s, u"page_group_view::avatar_name"_s,
                                       u"error_message_nick_name"_s},
                    AddUserDetailsCase{"OneCharacterNickname", u"Ann"_s, u"A"_s, u""_s,
                                       u"page_group_view::avatar_name"_s, u"error_message_nickname_min"_s},
                    AddUserDetailsCase{"ThreeDigitPin", u"Ann"_s, u"An"_s, u"123"_s, u"page_group_view::pin"_s,
                                       u"error_message_pin"_s},
                    AddUserDetailsCase{"FourDigitPin", u"Ann"_s, u"An"_s, u"1234"_s, {}, {}},
                    AddUserDetailsCase{"SixDigitPin", u"Ann"_s, u"An"_s, u"123456"_s, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddUserTypingCase {
    const char* name;
    QString field;
    QString typed;
    // What is left in the field after all keys were sent.
    QString kept;
};

class AddUserTypingTest : public AddUserDialogTest, public testing::WithParamInterface<AddUserTypingCase> {};

TEST_P(AddUserTypingTest, TheFieldTakesOnlyWhatItAllows) {
    ASSERT_NE(openWizard(), nullptr);
    type(GetParam().field, GetParam().typed);
    EXPECT_EQ(field(GetParam().field)->text(), GetParam().kept);
}

// "Alexandrina" has 11 letters and the field stops after 10, so the last "a" is lost. The seventh
// PIN digit goes the same way. In "1a2-3 4" the letter, the dash and the space are dropped one by
// one while the digits around them stay, which leaves "1234".
INSTANTIATE_TEST_SUITE_P(
    Cases, AddUserTypingTest,
    testing::Values(AddUserTypingCase{"EleventhNicknameCharacter", u"page_group_view::avatar_name"_s, u"Alexandrina"_s,
                                      u"Alexandrin"_s},
                    AddUserTypingCase{"SeventhPinDigit", u"page_group_view::pin"_s, u"1234567"_s, u"123456"_s},
                    AddUserTypingCase{"PinLettersAndSigns", u"page_group_view::pin"_s, u"1a2-3 4"_s, u"1234"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The e-mail login ----------------------------------------------------------------------

struct AddUserEmailCase {
    const char* name;
    QString email;
    bool checkFails;
    // Holds the finished text and not a key, because the messages come from two different pages.
    QString message;  // empty: accepted, and the password fields show
};

class AddUserEmailTest : public AddUserDialogTest, public testing::WithParamInterface<AddUserEmailCase> {};

TEST_P(AddUserEmailTest, OnlyACheckedAddressShowsThePasswordFields) {
    const AddUserEmailCase& c = GetParam();
    // Set before any typing, since the check reads the flag when it runs.
    emailCheckFails = c.checkFails;
    ASSERT_NE(openWizard(), nullptr);
    type(u"page_group_view::email"_s, c.email);
    // Until the typing pause has passed, nothing is checked and no password is asked.
    EXPECT_TRUE(checkedEmails.isEmpty());
    EXPECT_EQ(field(u"page_login::hint_password_text"_s), nullptr);
    settleEmail();
    // A malformed address is turned down by the field itself and never reaches isEmailUsed, so
    // that case expects 0 checks and the others exactly 1.
    EXPECT_EQ(checkedEmails.size(), c.message == addUserTestError(u"error_message_email"_s) ? 0 : 1);
    if (c.message.isEmpty()) {
        EXPECT_EQ(wizard->email(), c.email);
        EXPECT_NE(field(u"page_login::hint_password_text"_s), nullptr);
        EXPECT_NE(field(u"page_login::hint_confirm_password_text"_s), nullptr);
        return;
    }
    // email() reports an address only once it is accepted; the refused text is still in the field
    // but is not handed out.
    EXPECT_TRUE(wizard->email().isEmpty());
    EXPECT_EQ(field(u"page_login::hint_password_text"_s), nullptr);
    EXPECT_EQ(shownError(u"page_group_view::email"_s), c.message);
    // Name and nickname are made valid here, so the e-mail is the one thing left that can hold the
    // wizard on step 0.
    fillDetails();
    next();
    EXPECT_EQ(wizard->step(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddUserEmailTest,
    testing::Values(AddUserEmailCase{"UnusedAddress", u"ann@family.test"_s, false, {}},
                    AddUserEmailCase{"NotAnAddress", u"ann@"_s, false, addUserTestError(u"error_message_email"_s)},
                    AddUserEmailCase{"UsedAddress", u"taken@family.test"_s, false,
                                     addUserTestError(u"error_message_email_already_use"_s)},
                    // A check that could not run never reads as "free".
                    AddUserEmailCase{"CheckFailed", u"ann@family.test"_s, true,
                                     addUserTestText(u"page_user_dialog"_s, u"email_check_failed"_s)}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddUserPasswordCase {
    const char* name;
    QString password;
    QString confirmation;
    QString failingField;
    QString message;
};

class AddUserPasswordTest : public AddUserDialogTest, public testing::WithParamInterface<AddUserPasswordCase> {};

TEST_P(AddUserPasswordTest, ThePasswordFollowsTheStandardCheckAndMustBeConfirmed) {
    const AddUserPasswordCase& c = GetParam();
    ASSERT_NE(openWizard(), nullptr);
    fillDetails();
    // Has to come before the passwords: their fields appear only after the address has been
    // checked and found unused.
    typeEmail(u"ann@family.test"_s);
    type(u"page_login::hint_password_text"_s, c.password);
    type(u"page_login::hint_confirm_password_text"_s, c.confirmation);
    next();
    if (c.failingField.isEmpty()) {
        EXPECT_EQ(wizard->step(), 1);
        EXPECT_EQ(wizard->password(), c.password);
        return;
    }
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_EQ(shownError(c.failingField), addUserTestError(c.message));
}

// Each failing case breaks one rule. "SecretPass" is confirmed correctly and lacks only a digit,
// while "Secret124" would be a fine password but differs from the first entry. With both left
// empty, the complaint is about the password, not the confirmation.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddUserPasswordTest,
    testing::Values(AddUserPasswordCase{"StrongAndConfirmed", u"Secret123"_s, u"Secret123"_s, {}, {}},
                    AddUserPasswordCase{"NoDigit", u"SecretPass"_s, u"SecretPass"_s,
                                        u"page_login::hint_password_text"_s, u"error_message_password_09"_s},
                    AddUserPasswordCase{"ConfirmationDiffers", u"Secret123"_s, u"Secret124"_s,
                                        u"page_login::hint_confirm_password_text"_s,
                                        u"error_message_password_not_match"_s},
                    AddUserPasswordCase{"NoPassword", u""_s, u""_s, u"page_login::hint_password_text"_s,
                                        u"error_message_password"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddUserDialogTest, WithoutInvitationsTheWizardAsksForNoEmail) {
    ASSERT_NE(openWizard(false), nullptr);
    EXPECT_FALSE(wizard->asksForEmail());
    // The e-mail field is not just hidden: it is not created at all.
    EXPECT_EQ(wizard->findChild<AsyncInputField*>(), nullptr);
    EXPECT_EQ(field(u"page_login::hint_password_text"_s), nullptr);
}

TEST_F(AddUserDialogTest, BackToTheDetailsKeepsThemButAsksForThePasswordAgain) {
    ASSERT_NE(openWizard(), nullptr);
    fillDetails(u"Ann Smith"_s, u"Annie"_s);
    type(u"page_group_view::pin"_s, u"4321"_s);
    // The role is changed directly on the dialog, without going through a widget, to show that it
    // survives the way back as well.
    wizard->changeUserType(UserType::TRUSTED_CHILD);
    typeEmail(u"ann@family.test"_s);
    type(u"page_login::hint_password_text"_s, u"Secret123"_s);
    type(u"page_login::hint_confirm_password_text"_s, u"Secret123"_s);
    next();
    ASSERT_EQ(wizard->step(), 1);
    back();
    ASSERT_EQ(wizard->step(), 0);
    EXPECT_EQ(field(u"page_group_view::name"_s)->text(), u"Ann Smith"_s);
    EXPECT_EQ(field(u"page_group_view::avatar_name"_s)->text(), u"Annie"_s);
    EXPECT_EQ(field(u"page_group_view::pin"_s)->text(), u"4321"_s);
    EXPECT_EQ(field(u"page_group_view::email"_s)->text(), u"ann@family.test"_s);
    EXPECT_EQ(wizard->avatar().userType, UserType::TRUSTED_CHILD);
    // The password fields are on screen without another e-mail check, so the address still counts
    // as accepted; only their content is gone.
    EXPECT_TRUE(field(u"page_login::hint_password_text"_s)->text().isEmpty());
    EXPECT_TRUE(field(u"page_login::hint_confirm_password_text"_s)->text().isEmpty());
    // With the password cleared, the step that passed a moment ago is refused until it is typed
    // again.
    next();
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_EQ(shownError(u"page_login::hint_password_text"_s), addUserTestError(u"error_message_password"_s));
    // Back never goes below the first step; the first step has no Back.
    EXPECT_EQ(visible(u"user_dialog_dialog_cancel"_s), nullptr);
}

// ---- Step 2: the modes ---------------------------------------------------------------------

TEST_F(AddUserDialogTest, TheModesStepNeedsOneTickedModeAndATickTwiceLeavesNone) {
    ASSERT_NE(openWizard(), nullptr);
    fillDetails();
    next();
    next();
    ASSERT_EQ(wizard->step(), 2);
    // The badges count the members each mode names.
    for (const auto& [mode, count] : {std::pair{u"School"_s, u"1"_s}, std::pair{u"Holiday"_s, u"2"_s}}) {
        auto* badge = wizard->findChild<StatusBadge*>(u"tid_mode_"_s + mode + u"_users"_s);
        ASSERT_NE(badge, nullptr);
        // The badge may break its text over several lines, so they are joined with spaces before
        // the comparison.
        EXPECT_EQ(badge->shownLines().join(u' '),
                  addUserTestText(u"global"_s, u"linked_users"_s).replace(u"{}"_s, count));
    }
    // With no mode ticked, the step stays and says so in a toast, as there is no single field to
    // put the message under.
    next();
    EXPECT_EQ(wizard->step(), 2);
    EXPECT_EQ(toasts, QStringList{addUserTestText(u"page_user_dialog"_s, u"mode_not_selected"_s)});
    // Pressing a row toggles it, so the second press takes back the first.
    press(u"select_mode_Weekend"_s);
    press(u"select_mode_Weekend"_s);
    EXPECT_TRUE(wizard->selectedModeIds().isEmpty());
    // The check box does what the row does.
    click(*visible(u"tid_mode_Holiday_checkbox"_s));
    press(u"select_mode_School"_s);
    // The selection keeps the order of ticking: Holiday first, then School. The written member
    // uses the list's order instead, which the save test checks.
    EXPECT_EQ(wizard->selectedModeIds(), (QStringList{u"m3"_s, u"m1"_s}));
    EXPECT_TRUE(visible<CheckboxField>(u"tid_mode_Holiday_checkbox"_s)->value());
    next();
    EXPECT_EQ(wizard->step(), 3);
}

// ---- Step 3: the allowances ----------------------------------------------------------------

struct AddUserDayCase {
    const char* name;
    int day;
    // All in seconds; the most time is the free and the token time together.
    qint64 free, token, most;
};

class AddUserDayTest : public AddUserDialogTest, public testing::WithParamInterface<AddUserDayCase> {};

TEST_P(AddUserDayTest, AChildsDefaultDayShowsItsFreeTokenAndMostTime) {
    const AddUserDayCase& c = GetParam();
    ASSERT_NE(openWizard(), nullptr);
    // No role is chosen on the way, so the cards show the defaults of a child.
    toLastStep();
    EXPECT_EQ(labelText(u"tid_free_time_"_s + addUserTestDay(c.day)), IntExtensions::formatSecondsToHm(c.free));
    EXPECT_EQ(labelText(u"tid_token_time_"_s + addUserTestDay(c.day)), IntExtensions::formatSecondsToHm(c.token));
    EXPECT_EQ(labelText(u"tid_max_time_"_s + addUserTestDay(c.day)), IntExtensions::formatSecondsToHm(c.most));
}

// One weekday and one weekend day. Monday has 1 h free and 4 h token time, 3600 + 14400 = 18000,
// or 5 h at most; Saturday has 2 h and 5 h, 7200 + 18000 = 25200, or 7 h.
INSTANTIATE_TEST_SUITE_P(Cases, AddUserDayTest,
                         testing::Values(AddUserDayCase{"Monday", 1, 3600, 14400, 18000},
                                         AddUserDayCase{"Saturday", 6, 7200, 18000, 25200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddUserDialogTest, AnEditedDayAppliesToEveryDayTheDialogAnswersAndARoleChangeResetsThemAll) {
    ASSERT_NE(openWizard(), nullptr);
    toLastStep();
    // The answer names two days although only Monday's button is pressed, because the day dialog
    // lets the user tick further days.
    dayAnswer = AvatarAllowanceTimeDialog::Result{{u"mon"_s, 600, 1200}, {u"wed"_s, 600, 1200}};
    press(u"tid_edit_"_s + addUserTestDay(1) + u"_allowance_time"_s);
    // The edit arrives through a coroutine, so the test waits until Monday's limit has changed
    // from 3600 to 600.
    ASSERT_TRUE(
        testing_support::processEventsUntil([&] { return wizard->avatar().allowances.mon.limitSeconds == 600; }));
    ASSERT_EQ(askedDays.size(), 1u);
    // The day dialog must be opened with Monday's current values, here still the child's defaults.
    EXPECT_EQ(askedDays[0], (AvatarAllowanceTimeDialog::Entry{u"mon"_s, 3600, 14400}));
    // The maximum is worked out from the answer: 600 free + 1200 token = 1800.
    EXPECT_EQ(wizard->avatar().allowances.mon, Day(600, 1800, 1800));
    EXPECT_EQ(wizard->avatar().allowances.wed.maxSeconds, 1800);
    // Tuesday was not in the answer and keeps its default.
    EXPECT_EQ(wizard->avatar().allowances.tue, Allowances::getInstance(UserType::CHILD).tue);
    testing_support::drainEvents();
    EXPECT_EQ(labelText(u"tid_token_time_"_s + addUserTestDay(3)), IntExtensions::formatSecondsToHm(1200));
    // Closed without an answer: nothing changes.
    dayAnswer.reset();
    press(u"tid_edit_"_s + addUserTestDay(2) + u"_allowance_time"_s);
    EXPECT_EQ(wizard->avatar().allowances.mon.limitSeconds, 600);

    // A new role replaces all seven days, including the edited Monday and Wednesday. An account
    // manager gets 82800 seconds, 23 hours, as both limit and maximum, and the notification
    // settings follow the role too.
    wizard->changeUserType(UserType::ACCOUNT_MANAGER);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        EXPECT_EQ(wizard->avatar().allowances.ofWeekday(weekday).limitSeconds, 82800);
        EXPECT_EQ(wizard->avatar().allowances.ofWeekday(weekday).maxSeconds, 82800);
    }
    EXPECT_EQ(wizard->user().notificationsToReceive,
              NotificationSettings::getDefaultSettings(UserType::ACCOUNT_MANAGER, NotificationSettingsType::RECEIVE));
}

// ---- Save -----------------------------------------------------------------------------------

TEST_F(AddUserDialogTest, SaveWritesOneMemberWithItsLinksAndClosesWithTheNickname) {
    ASSERT_NE(openWizard(), nullptr);
    // Ticked against the list's order on purpose, so the check of modeIds below can tell the two
    // orders apart.
    toLastStep({u"Holiday"_s, u"School"_s});
    next();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_EQ(writes.size(), 1u);
    const Write& write = writes[0];
    // The ids made when the wizard opened: the avatar's first, then the user's.
    EXPECT_EQ(write.avatar.id, u"id-1"_s);
    EXPECT_EQ(write.user.id, u"id-2"_s);
    // User and avatar point at each other: the user lists the avatar by id and nickname, and the
    // avatar carries the user's id.
    EXPECT_EQ(write.user.avatarsMap, (ValueMap{{u"id-1"_s, u"Annie"_s}}));
    EXPECT_EQ(write.user.accountsMap, (ValueMap{{u"acc"_s, u"The Smiths"_s}}));
    EXPECT_EQ(write.user.name, u"Ann"_s);
    EXPECT_EQ(write.avatar.userId, u"id-2"_s);
    EXPECT_EQ(write.avatar.groupId, u"grp"_s);
    EXPECT_EQ(write.avatar.name, u"Annie"_s);
    // The modes in the list's order, not in the order they were ticked.
    EXPECT_EQ(write.modeIds, (QStringList{u"m1"_s, u"m3"_s}));
    // No address was typed, so the invitation callback stays unused even though it is set.
    EXPECT_TRUE(invitations.empty());
    ASSERT_TRUE(answer->value());
    // The popup passes its result as a string list; fromList turns it back into an outcome and
    // returns nothing if it cannot.
    const auto outcome = AddUserDialog::Outcome::fromList(answer->value()->toStringList());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->nickname, u"Annie"_s);
    EXPECT_FALSE(outcome->invitedEmail);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(AddUserDialogTest, ARefusedSaveStaysWithAToastAndTheRetryWritesTheSameMember) {
    refuseWrite = true;
    ASSERT_NE(openWizard(), nullptr);
    toLastStep();
    next();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.isEmpty(); }));
    // The message of the platform error is put into the toast in place of "{}".
    EXPECT_EQ(toasts.last(),
              addUserTestText(u"page_user_dialog"_s, u"save_failed"_s).replace(u"{}"_s, u"Missing permissions"_s));
    // The popup is still open on its last step, so the same button can try again.
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(wizard->step(), 3);
    refuseWrite = false;
    next();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].user.id, writes[0].user.id);
    EXPECT_EQ(writes[1].avatar.id, writes[0].avatar.id);
    // Still two ids after two attempts: they belong to the wizard, not to a single save, so a
    // retry cannot turn into a second member.
    EXPECT_EQ(ids, 2);
}

struct AddUserInvitationCase {
    const char* name;
    bool refused;
};

class AddUserInvitationTest : public AddUserDialogTest, public testing::WithParamInterface<AddUserInvitationCase> {};

TEST_P(AddUserInvitationTest, TheStoredMemberIsInvitedAndTheConfirmationSaysHowItWent) {
    refuseInvitation = GetParam().refused;
    ASSERT_NE(openWizard(), nullptr);
    fillDetails();
    typeEmail(u"ann@family.test"_s);
    type(u"page_login::hint_password_text"_s, u"Secret123"_s);
    type(u"page_login::hint_confirm_password_text"_s, u"Secret123"_s);
    // The five presses from here on go from step 0 to 1, from 1 to 2, tick a mode, go on to step 3
    // and save there.
    next();
    next();
    press(u"select_mode_School"_s);
    next();
    next();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_EQ(writes.size(), 1u);
    // The address is the pending login's: the user document gets it once it is confirmed.
    EXPECT_FALSE(writes[0].user.email);
    ASSERT_EQ(invitations.size(), 1u);
    // The invitation must name the member just written, otherwise the login would belong to nobody
    // in the account.
    EXPECT_EQ(invitations[0].userId, writes[0].user.id);
    EXPECT_EQ(invitations[0].email, u"ann@family.test"_s);
    EXPECT_EQ(invitations[0].password, u"Secret123"_s);
    const auto outcome = AddUserDialog::Outcome::fromList(answer->value()->toStringList());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->invitedEmail, u"ann@family.test"_s);
    // A refused invitation does not undo the save. The wizard closes in both cases and the outcome
    // carries the reason along.
    EXPECT_EQ(outcome->refusal.has_value(), GetParam().refused);
    const QString message = AddUserDialog::successMessage(*outcome);
    // Both messages start with the line about the added member; only the part about the invitation
    // differs.
    EXPECT_TRUE(message.startsWith(
        addUserTestText(u"page_user_dialog"_s, u"success_dialog_description"_s).replace(u"{}"_s, u"Annie"_s)));
    if (GetParam().refused) {
        EXPECT_EQ(outcome->refusal, addUserTestError(u"error_message_email_already_use"_s));
        EXPECT_TRUE(message.contains(
            addUserTestText(u"page_user_dialog"_s, u"invitation_not_sent"_s).replace(u"{}"_s, *outcome->refusal)));
    } else
        EXPECT_TRUE(message.contains(
            addUserTestText(u"page_user_dialog"_s, u"invitation_sent"_s).replace(u"{}"_s, u"ann@family.test"_s)));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddUserInvitationTest,
                         testing::Values(AddUserInvitationCase{"Sent", false}, AddUserInvitationCase{"Refused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddUserDialogTest, TheCloseIconLeavesWithoutWriting) {
    ASSERT_NE(openWizard(), nullptr);
    toLastStep();
    press(u"tid_close"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    // The outer optional is filled because the popup closed; the inner one is empty because
    // nothing was saved.
    EXPECT_FALSE(answer->value());
    EXPECT_TRUE(writes.empty());
}

}  // namespace
