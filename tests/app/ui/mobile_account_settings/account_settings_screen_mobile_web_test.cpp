/*
 * Checks the account settings page with hand-driven streams and recording callbacks: tests push an
 * account, avatars, users and staff rights, act on the widgets as a user does and compare the
 * field maps handed to update. The fixture's store just records and answers storeWorks, so an edit
 * does not come back by itself; a test that needs the stored account to change pushes a new one.
 * Tables of cases cover the staff parts, typed fields, feature switches and deletion. Near the end
 * one test takes the route's own dependencies and writes to the test backend's Firestore, and
 * another checks the referral link alone.
 */
#include "app/ui/mobile_account_settings/account_settings_screen_mobile_web.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/family_account_routes.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "platform/firestore/firestore.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::Value;
using platform::ValueMap;
using testing_support::ScreenTest;

namespace {

QString accountSettingsTestText(const QString& page, const QString& key) { return locText(page, key); }

// The defaults matter to the tests: the rates are 3 and 10, the referral code is ABC, and "pm" is
// the one feature that is on. There is no creation time, language or currency unless extra adds
// it.
Account accountSettingsTestAccount(ValueMap extra = {}) {
    ValueMap map{{u"accountManagers"_s, platform::ValueList{}},
                 {u"activityTemplatesMap"_s, ValueMap{}},
                 {u"googleIds"_s, platform::ValueList{}},
                 {u"groupsMap"_s, ValueMap{}},
                 {u"releaseGroup"_s, platform::ValueList{}},
                 {u"verified"_s, true},
                 {u"name"_s, u"Family"_s},
                 {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
                 {u"referralCode"_s, u"ABC"_s},
                 {u"featuresEnabled"_s, platform::ValueList{Value(u"pm"_s)}}};
    // An entry in extra replaces the default under the same key as a whole; nested maps are not
    // merged. A test that changes one rate therefore has to pass both entries of rateOptions.
    for (const auto& [key, value] : extra) map.insert(key, value);
    return Account::fromDocumentSnapshot(u"acc"_s, map);
}

// The ACCOUNT_MANAGER type is what puts an avatar into the page's list of parents. A userId may be
// missing, or may name a user that was never delivered; both leave the parent without an email.
Avatar accountSettingsTestParent(const QString& id, const QString& name, std::optional<QString> userId) {
    return Avatar().copyWith(
        {.id = id, .name = name, .userId = std::move(userId), .userType = UserType::ACCOUNT_MANAGER});
}

User accountSettingsTestUser(const QString& id, std::optional<QString> email) {
    // The outer optional is engaged even when email is empty, so a missing email is handed over as
    // an explicit empty value and not as "no change given".
    return User(id, {}, {}, {}).copyWith({.email = std::optional<std::optional<QString>>(std::move(email))});
}

class AccountSettingsTest : public ScreenTest {
protected:
    AccountSettingsScreenMobileWeb* open() {
        AccountSettingsScreenMobileWeb::Dependencies d;
        d.account = liveSourceOf(account);
        d.avatars = liveSourceOf(avatars);
        d.users = liveSourceOf(users);
        d.isSuperAdmin = liveSourceOf(staff);
        // The fields are recorded before the answer, so a refused write shows up in writes too.
        // The body never suspends and a QCoro task starts at once, so the record is there as soon
        // as the page has made the call.
        d.update = [this](ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back(fields);
            co_return storeWorks;
        };
        d.suspendAccount = [this]() -> QCoro::Task<bool> {
            ++suspensions;
            co_return storeWorks;
        };
        d.signOut = [this]() -> QCoro::Task<void> {
            ++signOuts;
            co_return;
        };
        d.showToast = [this](const QString& text, bool isError) { toasts.emplace_back(text, isError); };
        d.openAllUsers = [this](QWidget*) { ++allUsers; };
        d.openMember = [this](QWidget*, const QString& id) { members.push_back(id); };
        d.websiteUrl = u"https://kestrova.example/"_s;
        d.friendlyDate = [](const platform::Timestamp&) { return u"Mar 3, 2024"_s; };
        // In the App's own window, whose overlay shows the page's dialogs.
        screen = new AccountSettingsScreenMobileWeb(std::move(d));
        // Adding the screen to the layout makes the container its parent, so the container deletes
        // it. It also puts the page and its dialogs into one widget tree, which is where the
        // lookups below search.
        container().layout()->addWidget(screen);
        container().resize(1000, 800);
        container().show();
        // Lets the pending show and layout events run, so that tests can click and check
        // visibility straight away.
        testing_support::drainEvents();
        return screen;
    }
    template <typename W = QWidget>
    W* find(const QString& tid) {
        // Searches the whole container and not just the screen, so widgets outside the page are
        // found too. The result is null when nothing has that name, which tests use to prove that
        // a part is absent.
        return container().findChild<W*>(tid);
    }
    QWidget& get(const QString& tid) {
        QWidget* found = find(tid);
        // Throwing makes a misspelt or absent name fail the test with that name in the message,
        // where a null reference would crash the run.
        if (!found) throw std::logic_error("no widget named " + tid.toStdString());
        return *found;
    }
    // The name has to belong to the line edit itself; for another widget type the reference cast
    // throws std::bad_cast.
    QLineEdit& line(const QString& id) { return dynamic_cast<QLineEdit&>(get(id)); }
    // Replaces the field's text as a user does.
    void retype(const QString& id, const QString& text) {
        // Real key events pass through the field's input limits and trigger its handlers once per
        // key, which setting the text directly would not do. The field is empty for a moment
        // first, and then each partial text is checked: typing 750 goes through 7 and 75.
        QLineEdit& edit = line(id);
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(&edit, text);
    }
    // Walks up from the line edit to the nearest InputField, which is the widget that holds the
    // error message. Returns null when there is none above it.
    InputField* fieldAround(QLineEdit& edit) {
        for (QWidget* w = edit.parentWidget(); w; w = w->parentWidget())
            if (auto* field = qobject_cast<InputField*>(w)) return field;
        return nullptr;
    }

    // Texts whose numbers the tests read.
    testing_support::ScopedTexts texts{u"page_settings"_s,
                                       {{u"banking_tokens_into_gems_desc"_s, u"{} tokens"_s},
                                        {u"banking_gems_into_money_desc"_s, u"{} gems"_s},
                                        {u"steps_per_token_desc"_s, u"{} steps"_s}}};
    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<User>> users;
    // Starts with a value, unlike the other streams, so a test that says nothing about staff sees
    // the page as a parent does.
    ValueStreamController<bool> staff{false};
    AccountSettingsScreenMobileWeb* screen = nullptr;
    std::vector<ValueMap> writes;
    // The answer given by both update and suspendAccount; set it before the action under test.
    bool storeWorks = true;
    int suspensions = 0;
    int signOuts = 0;
    int allUsers = 0;
    std::vector<QString> members;
    std::vector<std::pair<QString, bool>> toasts;
};

TEST_F(AccountSettingsTest, OnlyTheSpinnerUntilTheAccountArrives) {
    open();
    EXPECT_TRUE(get(u"tid_account_settings_spinner"_s).isVisible());
    EXPECT_EQ(find(u"page_account_settings::family_name"_s), nullptr);
    // The fields are looked up right after this with no wait, so the page must build itself during
    // the delivery.
    account.add(accountSettingsTestAccount());
    ASSERT_NE(find(u"page_account_settings::family_name"_s), nullptr);
    EXPECT_FALSE(get(u"tid_account_settings_spinner"_s).isVisible());
    EXPECT_EQ(line(u"page_account_settings::family_name"_s).text(), u"Family"_s);
    EXPECT_EQ(dynamic_cast<QLabel&>(get(u"tid_referral_link"_s)).text(), u"https://kestrova.example/?r=ABC"_s);
}

// The staff-only parts, shown to staff and to no one else.
struct AccountSettingsStaffCase {
    const char* name;
    bool staff;
};

// GoogleTest picks this up by argument lookup and prints the case name in messages; without it a
// plain struct is printed as raw bytes.
void PrintTo(const AccountSettingsStaffCase& c, std::ostream* os) { *os << c.name; }

class AccountSettingsStaff : public AccountSettingsTest,
                             public ::testing::WithParamInterface<AccountSettingsStaffCase> {};

TEST_P(AccountSettingsStaff, SeeTheStaffOnlyParts) {
    staff.add(GetParam().staff);
    account.add(accountSettingsTestAccount());
    open();
    const bool s = GetParam().staff;
    EXPECT_EQ(find(u"tid_account_created"_s) != nullptr, s);
    EXPECT_EQ(find(u"page_settings::default_steps_per_token"_s) != nullptr, s);
    EXPECT_EQ(find(u"tid_features_card"_s) != nullptr, s);
    // InputDropdownField is a template, and Qt's meta-object system does not cover class
    // templates, so Qt can search for the base class only and dynamic_cast finds the typed field.
    // If the name leads nowhere, the loop tries each dropdown in the container.
    auto* language =
        dynamic_cast<InputDropdownField<LangEnum>*>(find<InputDropdownFieldBase>(u"page_account_settings::language"_s));
    if (!language)
        for (auto* base : container().findChildren<InputDropdownFieldBase*>())
            if (auto* typed = dynamic_cast<InputDropdownField<LangEnum>*>(base)) language = typed;
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->findChildren<QWidget*>().isEmpty(), false);
    // The test account has no creation time, so the label must show the text for an invalid date
    // and not the fixed friendlyDate.
    if (s)
        EXPECT_EQ(dynamic_cast<QLabel&>(get(u"tid_account_created"_s)).text(),
                  accountSettingsTestText(u"global"_s, u"created"_s) + u": invalid date"_s);
    grab(*screen, s ? u"account_settings_staff"_s : u"account_settings_parent"_s);
    // Staff rights that come later show the parts at once.
    staff.add(!s);
    // Both directions are covered: the Parent case gains the features card and the Staff case
    // loses it, on the page that is already open.
    EXPECT_EQ(find(u"tid_features_card"_s) != nullptr, !s);
}

INSTANTIATE_TEST_SUITE_P(Table, AccountSettingsStaff,
                         ::testing::Values(AccountSettingsStaffCase{"Parent", false},
                                           AccountSettingsStaffCase{"Staff", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text typed into a field: what it shows under the field and what it writes.
struct AccountSettingsFieldCase {
    const char* name;
    const char16_t* field;
    QString typed;
    QString shown;          // what the field holds after typing
    const char16_t* error;  // app_constants key, none: no message
    // The last write expected, as one key and its value; std::nullopt means that no write happens
    // at any point while typing.
    std::optional<std::pair<QString, Value>> written;
};

void PrintTo(const AccountSettingsFieldCase& c, std::ostream* os) { *os << c.name; }

class AccountSettingsFields : public AccountSettingsTest,
                              public ::testing::WithParamInterface<AccountSettingsFieldCase> {};

TEST_P(AccountSettingsFields, WriteOnlyWhatPassesTheChecks) {
    // The steps field exists for staff alone, so all cases run with staff rights.
    staff.add(true);
    account.add(accountSettingsTestAccount());
    open();
    const QString id = QString::fromUtf16(GetParam().field);
    retype(id, GetParam().typed);
    QLineEdit& edit = line(id);
    EXPECT_EQ(edit.text(), GetParam().shown);
    InputField* field = fieldAround(edit);
    ASSERT_NE(field, nullptr);
    if (GetParam().error)
        EXPECT_EQ(field->shownError(),
                  accountSettingsTestText(u"app_constants"_s, QString::fromUtf16(GetParam().error)));
    else
        EXPECT_FALSE(field->shownError());
    // Earlier keys may have written partial texts, so only the last write is compared: Smiths is
    // preceded by S, Sm and so on. The map must hold exactly one key, which shows that an edit
    // does not send other fields along.
    if (GetParam().written) {
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), (ValueMap{{GetParam().written->first, GetParam().written->second}}));
    } else {
        EXPECT_TRUE(writes.empty());
    }
}

// TooManySteps has both an error and a write: 1, 10 and 100 pass on the way, then 1001 is refused,
// so the last value written is 100. NoThirdDigit ends at 12 because the 3 never enters the field.
// The dotted rateOptions keys are Firestore field paths, which update one rate and leave the other
// as stored.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountSettingsFields,
    ::testing::Values(AccountSettingsFieldCase{"BlankName", u"page_account_settings::family_name", u""_s, u""_s,
                                               u"error_message_name", std::nullopt},
                      AccountSettingsFieldCase{"NewName", u"page_account_settings::family_name", u"Smiths"_s,
                                               u"Smiths"_s, nullptr, std::pair{u"name"_s, Value(u"Smiths"_s)}},
                      AccountSettingsFieldCase{"ZeroTokens", u"page_settings::tokens_into_gems", u"0"_s, u"0"_s,
                                               u"error_message_min_tokens_one_gem", std::nullopt},
                      AccountSettingsFieldCase{"DoubleZeroGems", u"page_settings::gems_into_money", u"00"_s, u"00"_s,
                                               u"error_message_min_gems_one_money", std::nullopt},
                      AccountSettingsFieldCase{"EmptyGems", u"page_settings::gems_into_money", u""_s, u""_s,
                                               u"error_message_gems_one_money", std::nullopt},
                      AccountSettingsFieldCase{"NoThirdDigit", u"page_settings::tokens_into_gems", u"123"_s, u"12"_s,
                                               nullptr,
                                               std::pair{u"rateOptions.tokensIntoOneGem"_s, Value(qint64(12))}},
                      AccountSettingsFieldCase{"LettersAreNotTyped", u"page_settings::gems_into_money", u"a5"_s, u"5"_s,
                                               nullptr, std::pair{u"rateOptions.gemsIntoOneMoney"_s, Value(qint64(5))}},
                      AccountSettingsFieldCase{"TooManySteps", u"page_settings::default_steps_per_token", u"1001"_s,
                                               u"1001"_s, u"error_message_max_family_token",
                                               std::pair{u"stepsPerToken"_s, Value(qint64(100))}},
                      AccountSettingsFieldCase{"Steps", u"page_settings::default_steps_per_token", u"750"_s, u"750"_s,
                                               nullptr, std::pair{u"stepsPerToken"_s, Value(qint64(750))}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountSettingsTest, TheLinesBelowTheRatesFollowTheStoredAccount) {
    account.add(accountSettingsTestAccount());
    open();
    const auto text = [&](const QString& id) { return dynamic_cast<QLabel&>(get(id)).text(); };
    EXPECT_EQ(text(u"tid_details_tokens_to_gems"_s),
              StringExtensions::inject(accountSettingsTestText(u"page_settings"_s, u"banking_tokens_into_gems_desc"_s),
                                       qint64(3)));
    QLineEdit& tokens = line(u"page_settings::tokens_into_gems"_s);
    retype(u"page_settings::tokens_into_gems"_s, u"7"_s);
    // Plays the part of the store sending the edit back, since the fixture's update does not touch
    // the account stream. The label has to follow this delivery, while the field being edited must
    // not be rebuilt by it.
    account.add(accountSettingsTestAccount(
        {{u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, qint64(7)}, {u"gemsIntoOneMoney"_s, qint64(10)}}}}));
    EXPECT_TRUE(text(u"tid_details_tokens_to_gems"_s).contains(u"7"_s));
    // The field the parent is typing in is the same one, still focused.
    EXPECT_EQ(&line(u"page_settings::tokens_into_gems"_s), &tokens);
    EXPECT_EQ(tokens.text(), u"7"_s);
}

TEST_F(AccountSettingsTest, ChoosingTheLanguageOrCurrencyAlreadySetWritesNothing) {
    account.add(accountSettingsTestAccount({{u"lang"_s, u"en"_s}, {u"currency"_s, u"EUR"_s}}));
    open();
    InputDropdownField<LangEnum>* language = nullptr;
    InputDropdownField<CurrencyEnum>* currency = nullptr;
    // Finds both dropdowns by their value type, so the test does not depend on widget names. Each
    // type is expected once; with several, the last one found would be used.
    for (auto* base : container().findChildren<InputDropdownFieldBase*>()) {
        if (auto* l = dynamic_cast<InputDropdownField<LangEnum>*>(base)) language = l;
        if (auto* c = dynamic_cast<InputDropdownField<CurrencyEnum>*>(base)) currency = c;
    }
    ASSERT_TRUE(language && currency);
    language->choose(0);  // English
    currency->choose(1);  // EUR
    EXPECT_TRUE(writes.empty());
    // Now the choices differ from the stored en and EUR. The full list of writes is compared, so
    // it also proves that the two earlier choices added nothing and that each change is written
    // separately.
    language->choose(1);
    currency->choose(2);
    EXPECT_EQ(writes, (std::vector<ValueMap>{{{u"lang"_s, Value(u"uk"_s)}}, {{u"currency"_s, Value(u"GBP"_s)}}}));
}

TEST_F(AccountSettingsTest, ParentsWithAnEmailComeFirstByEmailAndOpenTheirSettings) {
    account.add(accountSettingsTestAccount());
    // Five avatars, of which four are parents: Kid has a user with an email but not the manager
    // type. Zed has no user id, and Nia's id "gone" matches no user, so neither has an email.
    avatars.add(std::vector<Avatar>{
        accountSettingsTestParent(u"z"_s, u"Zed"_s, std::nullopt), accountSettingsTestParent(u"b"_s, u"Bea"_s, u"ub"_s),
        Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s, .userId = u"uk"_s}),
        accountSettingsTestParent(u"a"_s, u"Abe"_s, u"ua"_s), accountSettingsTestParent(u"n"_s, u"Nia"_s, u"gone"_s)});
    users.add(std::vector<User>{accountSettingsTestUser(u"ua"_s, u"zoe@x.org"_s),
                                accountSettingsTestUser(u"ub"_s, u"Bea@x.org"_s),
                                accountSettingsTestUser(u"uk"_s, u"kid@x.org"_s)});
    open();
    QStringList order;
    for (const auto& manager :
         AccountSettingsScreenMobileWeb::managers(avatars.currentValue().value(), users.currentValue().value()))
        order.append(manager.avatar.name);
    ASSERT_EQ(order.size(), 4);
    // Only the first two places are compared; the order of Zed and Nia, who have no email, is left
    // open.
    EXPECT_EQ(order.mid(0, 2), (QStringList{u"Bea"_s, u"Abe"_s}));  // "B" before "z"
    EXPECT_EQ(dynamic_cast<QLabel&>(get(u"tid_account_manager_email_Zed"_s)).text(), u"\u2014"_s);
    EXPECT_EQ(dynamic_cast<QLabel&>(get(u"tid_account_manager_email_Abe"_s)).text(), u"zoe@x.org"_s);
    EXPECT_EQ(find(u"tid_account_manager_Kid"_s), nullptr);
    click(get(u"tid_account_manager_details_Abe"_s));
    // The member is opened by the avatar's id "a", not by the user id "ua".
    EXPECT_EQ(members, std::vector<QString>{u"a"_s});
    click(get(u"filter::label_all_users"_s));
    EXPECT_EQ(allUsers, 1);
}

// A feature switch writes a union or a removal of its key; the toast says how it went.
struct AccountSettingsFeatureCase {
    const char* name;
    const char16_t* key;
    bool storeWorks;
};

void PrintTo(const AccountSettingsFeatureCase& c, std::ostream* os) { *os << c.name; }

class AccountSettingsFeatures : public AccountSettingsTest,
                                public ::testing::WithParamInterface<AccountSettingsFeatureCase> {};

TEST_P(AccountSettingsFeatures, WriteTheKeyAndToastOnlyOnceStored) {
    staff.add(true);
    account.add(accountSettingsTestAccount());
    storeWorks = GetParam().storeWorks;
    open();
    const QString key = QString::fromUtf16(GetParam().key);
    auto& toggle = dynamic_cast<SwitchField&>(get(u"tid_"_s + key));
    // Read before the toggle, because it decides which write is expected and what a refused switch
    // must return to.
    const bool wasOn = toggle.value();
    toggle.toggleByUser();
    // The toast comes after the store has answered, so once it is there the write and the final
    // switch position can be checked.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    const platform::ValueList keys{Value(key)};
    ASSERT_EQ(writes.size(), 1u);
    // Sending a union or removal of one key, and not the whole list, keeps a stale page from
    // overwriting features that were changed elsewhere in the meantime.
    EXPECT_EQ(writes.front(),
              (ValueMap{{u"featuresEnabled"_s, wasOn ? Value::arrayRemove(keys) : Value::arrayUnion(keys)}}));
    EXPECT_EQ(toasts.back().second, !GetParam().storeWorks);
    // A refused write puts the switch back to what is stored.
    if (!GetParam().storeWorks) EXPECT_EQ(toggle.value(), wasOn);
}

// pm is on in the test account, so OffStored expects a removal; quizzes and web_blocking are off,
// so both expect a union. OnRefused then has to fall back to off and show an error toast.
INSTANTIATE_TEST_SUITE_P(Table, AccountSettingsFeatures,
                         ::testing::Values(AccountSettingsFeatureCase{"OnStored", u"quizzes", true},
                                           AccountSettingsFeatureCase{"OffStored", u"pm", true},
                                           AccountSettingsFeatureCase{"OnRefused", u"web_blocking", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AccountSettingsDeleteCase {
    const char* name;
    bool storeWorks;
    int signOuts;
    bool errorToast;
};

void PrintTo(const AccountSettingsDeleteCase& c, std::ostream* os) { *os << c.name; }

class AccountSettingsDelete : public AccountSettingsTest,
                              public ::testing::WithParamInterface<AccountSettingsDeleteCase> {};

TEST_P(AccountSettingsDelete, WaitsTenSecondsAndSignsOutOnlyOnceStored) {
    account.add(accountSettingsTestAccount());
    storeWorks = GetParam().storeWorks;
    open();
    click(get(u"page_settings::tid_delete_account"_s));
    MobileConfirmDialog* dialog = nullptr;
    // The predicate also stores the dialog it finds, so the pointer is set once the wait has
    // succeeded.
    ASSERT_TRUE(waitUntil([&] { return (dialog = container().findChild<MobileConfirmDialog*>()) != nullptr; }));
    // The countdown builds the button anew: the one shown now.
    const auto submit = [&]() -> ProgressButton* {
        const auto buttons = dialog->findChildren<ProgressButton*>(u"tid_dialog_submit"_s);
        return buttons.isEmpty() ? nullptr : buttons.back();
    };
    ASSERT_NE(submit(), nullptr);
    // Nine seconds pass one at a time, each followed by a tick made by hand, and the button must
    // stay disabled after every one of them. The tenth tick, after the loop, enables it.
    for (int second = 0; second < 9; ++second) {
        advanceClock(1s);
        dialog->tick();
        ASSERT_NE(submit(), nullptr);
        EXPECT_FALSE(submit()->isEnabled()) << second;
    }
    // A click after nine seconds must have no effect, so the suspension counter stays at zero.
    click(*submit());
    EXPECT_EQ(suspensions, 0);
    advanceClock(1s);
    dialog->tick();
    ASSERT_TRUE(waitUntil([&] { return submit() && submit()->isEnabled(); }));
    click(*submit());
    // The toast marks the end of the whole sequence, so by then the suspension and any sign-out
    // must have been made.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(suspensions, 1);
    EXPECT_EQ(signOuts, GetParam().signOuts);
    EXPECT_EQ(toasts.back().second, GetParam().errorToast);
}

// When the store refuses, the user stays signed in and gets an error toast; the suspension was
// still attempted once, which the test checks in both cases.
INSTANTIATE_TEST_SUITE_P(Table, AccountSettingsDelete,
                         ::testing::Values(AccountSettingsDeleteCase{"Stored", true, 1, false},
                                           AccountSettingsDeleteCase{"Refused", false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountSettingsTest, CancellingTheDeleteWritesNothing) {
    account.add(accountSettingsTestAccount());
    open();
    click(get(u"page_settings::tid_delete_account"_s));
    ASSERT_TRUE(waitUntil([&] { return container().findChild<MobileConfirmDialog*>() != nullptr; }));
    click(*container().findChild<MobileConfirmDialog*>()->findChild<QWidget*>(u"tid_dialog_cancel"_s));
    EXPECT_EQ(suspensions, 0);
    EXPECT_EQ(signOuts, 0);
}

// Against the store: a switch turned off takes every copy of its key, so a duplicate
// cannot keep a feature on.
TEST_F(AccountSettingsTest, TheRouteWritesFeaturesAsAUnionAndARemovalToTheSelectedAccount) {
    // The document starts with pm stored twice and quizzes once, to show what a removal does with
    // duplicates.
    ASSERT_TRUE(testing_support::run(
        backend()
            .serverFirestore()
            ->doc(u"accounts/acc"_s)
            .set({{u"name"_s, u"Family"_s},
                  {u"featuresEnabled"_s, platform::ValueList{Value(u"pm"_s), Value(u"pm"_s), Value(u"quizzes"_s)}}})));
    container().globalDataHolder().accountId.add(u"acc"_s);
    // These are the route's own dependencies, not the fixture's recording ones, so update goes to
    // the store.
    AccountSettingsScreenMobileWeb::Dependencies d = FamilyAccountRoutes::accountSettingsPage(container());
    ASSERT_TRUE(testing_support::run(
        d.update({{u"featuresEnabled"_s, Value::arrayRemove(platform::ValueList{Value(u"pm"_s)})}})));
    // The removal has left quizzes alone. The union then adds web_blocking but not a second
    // quizzes, as a Firestore union skips values already in the array, which gives the two entries
    // expected below.
    ASSERT_TRUE(testing_support::run(
        d.update({{u"featuresEnabled"_s,
                   Value::arrayUnion(platform::ValueList{Value(u"quizzes"_s), Value(u"web_blocking"_s)})}})));
    // Reads through the server's side of the backend, so the check sees what was stored and not a
    // local copy held by the app.
    auto stored = testing_support::run(backend().serverFirestore()->doc(u"accounts/acc"_s).get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data().value(u"featuresEnabled"_s),
              Value(platform::ValueList{Value(u"quizzes"_s), Value(u"web_blocking"_s)}));
    // Without a selected account nothing is written.
    container().globalDataHolder().accountId.add(QString());
    // Uses the same d as before, so update must look up the selected account when it is called,
    // not when the dependencies were made. It reports the refusal as false.
    EXPECT_FALSE(testing_support::run(d.update({{u"name"_s, u"X"_s}})));
}

TEST(AccountSettingsReferral, IsTheSitesRootWithTheCode) {
    // The path /blog/ is dropped, so the link starts at the site's root, and the space in the code
    // is percent-encoded: "A B" becomes A%20B.
    EXPECT_EQ(AccountSettingsScreenMobileWeb::referralLink(u"https://kestrova.example/blog/"_s, u"A B"_s),
              u"https://kestrova.example/?r=A%20B"_s);
    EXPECT_TRUE(AccountSettingsScreenMobileWeb::referralLink(QString(), u"A"_s).isEmpty());
    // With a valid site but no code the result is empty, not a link with an empty r parameter.
    EXPECT_TRUE(AccountSettingsScreenMobileWeb::referralLink(u"https://kestrova.example"_s, std::nullopt).isEmpty());
    // A javascript: address gives no link even though a code is present, so a usable site address
    // is required as well.
    EXPECT_TRUE(AccountSettingsScreenMobileWeb::referralLink(u"javascript:alert(1)"_s, u"A"_s).isEmpty());
}

}  // namespace
