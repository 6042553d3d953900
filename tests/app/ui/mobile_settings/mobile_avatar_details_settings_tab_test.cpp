/*
 * Exercises the details tab of the member "ann", whose data is split between an Avatar and the
 * User it points to. The fixture feeds avatars, users, the selected member and the manager flag
 * through streams, and records writes, toasts and sign-outs from the callbacks. A test publishes
 * its records, opens the tab, acts on widgets with real key or mouse events and compares the
 * recordings. Writes do not reach the streams by themselves: a test either publishes the result by
 * hand or sets followWrites to do so, as the field cases do.
 */
#include "app/ui/mobile_settings/mobile_avatar_details_settings_tab.h"

#include "app/extensions/string_extensions.h"
#include "app/model/notification_settings.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/kit_combo_box.h"
#include "platform/value/value_json.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Avatar and user writes share one list, so a test can check their order across the two records as
// well as their content.
struct DetailsWrite {
    QString record;  // "avatar" or "user"
    QString id;
    ValueMap fields;
};

// The PIN is put through User::encode, the same form the tab is expected to write. The long name
// matters too: its first ten characters, "Alexandrin", are what the cleared nickname case expects.
User detailsUser(std::optional<QString> pin = std::nullopt) {
    User user = User::getInstance(u"u-ann"_s, UserType::CHILD);
    user.name = u"Alexandrina Smith"_s;
    user.pin = User::encode(pin);
    return user;
}

// The userId equals the id in detailsUser; without that match the tab would find no user and keep
// its spinner. Some numbers are tied to cases as well: the 3 borrowed tokens are what
// BorrowingUnchanged types again.
Avatar detailsAvatar(UserType type = UserType::CHILD) {
    return Avatar().copyWith({.id = u"ann"_s,
                              .debitMoney = 0,
                              .debitTokens = 3,
                              .groupId = u"g"_s,
                              .name = u"Ann"_s,
                              .trustLevel = 10,
                              .userId = u"u-ann"_s,
                              .userType = type,
                              .tokenTimeRate = 5});
}

class DetailsTabTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // The callbacks capture the fixture and read its fields when called, so stores, typedPin or
    // confirmRemoval may be set before or after opening, as long as it is before the action.
    MobileAvatarDetailsSettingsTab* open() {
        MobileAvatarDetailsSettingsTab::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        d.users = liveSourceOf(users);
        d.selectedAvatar = liveSourceOf(selected);
        d.isManager = liveSourceOf(manager);
        // The body never suspends, so the write is recorded and followWrites has run before the
        // tab learns the result. The streams can thus already carry the new value when the tab
        // goes on.
        d.updateAvatar = [this](QString id, ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back({u"avatar"_s, id, fields});
            // The hook is empty in tests that do not set it, and calling an empty std::function
            // throws.
            if (followWrites) followWrites(writes.back());
            co_return stores;
        };
        d.updateUser = [this](QString id, ValueMap fields) -> QCoro::Task<bool> {
            writes.push_back({u"user"_s, id, fields});
            if (followWrites) followWrites(writes.back());
            co_return stores;
        };
        // Plays the PIN pad. Without a typed PIN it reports false and never calls save, as when
        // the pad is closed; otherwise it hands the PIN to the tab's own save step and returns
        // that step's result. The save callback is a by-value parameter, so it stays alive in the
        // frame until the awaited write ends.
        d.chooseNewPin = [this](QWidget*, Avatar, MobileAvatarDetailsSettingsTab::SavePin save) -> QCoro::Task<bool> {
            if (!typedPin) co_return false;
            auto saving = save(*typedPin);
            co_return co_await std::move(saving);
        };
        d.confirmRemovePin = [this](QWidget*) -> QCoro::Task<bool> { co_return confirmRemoval; };
        d.signOut = [this] { ++signOuts; };
        // The text is dereferenced unchecked, so the tab must give each toast a text.
        d.showToast = [this](const ToastOptions& toast) { toasts.push_back({*toast.text, toast.type}); };
        tab = onPage(new MobileAvatarDetailsSettingsTab(std::move(d), u"ann"_s));
        window().resize(520, 1600);
        testing_support::drainEvents();
        return tab;
    }
    // Both lists go out before the events are drained, since the tab needs the member and its user
    // together.
    void publish(const Avatar& avatar, const User& user) {
        avatars.add(std::vector<Avatar>{avatar});
        users.add(std::vector<User>{user});
        testing_support::drainEvents();
    }
    // The field whose editor carries `id`.
    InputField* field(const QString& id) {
        // The id belongs to the inner editor, so the search climbs the parents until it meets the
        // InputField around it. It gives null if the id is unknown or no such parent exists.
        for (QWidget* at = find<QWidget>(id); at; at = at->parentWidget())
            if (auto* input = qobject_cast<InputField*>(at)) return input;
        return nullptr;
    }
    // Sends real key events, so the field validates each intermediate text and not just the final
    // one: "2.5" passes through "2" and "2." on its way.
    void retype(InputField& input, const QString& text) {
        QLineEdit* line = input.lineEdit();
        line->setFocus();
        line->selectAll();
        // Typed over the selection, so no empty text comes between.
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Backspace);
        else
            QTest::keyClicks(line, text);
        testing_support::drainEvents();
    }
    // More than one widget may carry the same object name, so this returns the first visible one.
    // Null means either absent or hidden, which lets the tests use it as a plain yes or no.
    QWidget* shown(const QString& id) {
        for (QWidget* widget : window().findChildren<QWidget*>(id))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<User>> users;
    ValueStreamController<Avatar> selected;
    // Starts as a manager, so tests see the parent's view unless they add false before opening.
    ValueStreamController<bool> manager{true};
    MobileAvatarDetailsSettingsTab* tab = nullptr;
    std::vector<DetailsWrite> writes;
    std::vector<std::pair<QString, ToastType>> toasts;
    std::optional<QString> typedPin;
    bool confirmRemoval = true;
    // The answer of both update callbacks; false plays a store that refused the write, though the
    // attempt is still recorded.
    bool stores = true;
    int signOuts = 0;
    std::function<void(const DetailsWrite&)> followWrites;
};

// The member is there from the start; the empty user list alone holds the tab back until the
// matching user arrives.
TEST_F(DetailsTabTest, AMemberWhoseUserIsMissingKeepsTheSpinner) {
    avatars.add(std::vector<Avatar>{detailsAvatar()});
    users.add(std::vector<User>{});
    open();
    EXPECT_TRUE(get(u"tid_avatar_details_spinner"_s).isVisible());
    users.add(std::vector<User>{detailsUser()});
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_avatar_details_spinner"_s).isVisible());
    EXPECT_TRUE(shown(u"tid_avatar_details_parent"_s));
}

// What a parent types into a field, and what is stored or said.
struct DetailsFieldCase {
    const char* name;
    QString field;
    // An empty text means the field is cleared with a single Backspace.
    QString typed;
    // Compared with the last write only, because earlier keystrokes may have stored shorter
    // values.
    std::optional<ValueMap> written;  // none: nothing is written
    // The message left after the last keystroke. It may stand beside a written value, when the
    // first keystrokes passed and a later one was refused.
    std::optional<QString> error;
    UserType type = UserType::CHILD;
};

void PrintTo(const DetailsFieldCase& c, std::ostream* os) { *os << c.name; }

class DetailsFields : public DetailsTabTest, public testing::WithParamInterface<DetailsFieldCase> {};

// Every keystroke that passes the checks is written; the store answers as the live lists
// would, so what is left stored is what the typing gave.
TEST_P(DetailsFields, AnAcceptedTextWritesItsOneFieldAndARefusedOneShowsItsMessage) {
    const DetailsFieldCase& c = GetParam();
    Avatar avatar = detailsAvatar(c.type);
    User user = detailsUser();
    publish(avatar, user);
    // Captures the test's local records by reference, so writes must happen while the test body is
    // still running.
    followWrites = [&](const DetailsWrite& write) {
        if (write.record == u"avatar"_s) {
            // The record is turned into its document form, patched with the written fields and
            // parsed again, so the new value passes through the same conversions as stored data.
            ValueMap doc = *avatar.forRequest();
            for (const auto& [key, value] : write.fields) doc.insert(key, value);
            avatar = Avatar::fromDocumentSnapshot(avatar.id, doc);
        } else {
            ValueMap doc = user.forRequest();
            for (const auto& [key, value] : write.fields) doc.insert(key, value);
            user = *User::fromDocumentSnapshot(user.id, doc);
        }
        // Publishing from inside the write callback updates the tab before the callback returns,
        // so the following keystroke is compared with the new stored value.
        publish(avatar, user);
    };
    open();
    InputField* input = field(c.field);
    ASSERT_TRUE(input);
    // Some fields sit in the collapsed advanced panel and cannot take typing until it is opened.
    if (!input->isVisible()) {
        if (auto* panel = shown(u"tid_advanced_options"_s)) click(*panel);
    }
    retype(*input, c.typed);
    if (c.written) {
        // Stops the test here, because writes.back() on an empty vector is undefined.
        ASSERT_FALSE(writes.empty()) << c.name;
        EXPECT_EQ(writes.back().fields, *c.written);
        EXPECT_EQ(writes.back().id, writes.back().record == u"user"_s ? u"u-ann"_s : u"ann"_s);
        // One field per write.
        for (const DetailsWrite& write : writes) EXPECT_EQ(write.fields.size(), 1u);
    } else {
        // The streamed text is evaluated only when the expectation fails, that is when a write
        // exists, so front() is not called on an empty vector.
        EXPECT_TRUE(writes.empty()) << c.name << " wrote "
                                    << platform::toJson(Value(writes.front().fields)).toStdString();
    }
    EXPECT_EQ(input->shownError(), c.error);
    EXPECT_TRUE(toasts.empty());
}

// Limits show in what the last accepted keystroke left behind. Typing 99999 as trust level keeps
// 9999 without a message, since the fifth digit is not taken. Typing 1001 borrowed tokens stores
// 100 and then shows the error, and 1.5 stores 1 before the point is refused. A negative amount is
// allowed for borrowing but not for the token rate.
INSTANTIATE_TEST_SUITE_P(
    Fields, DetailsFields,
    testing::Values(
        DetailsFieldCase{"NameChanged", u"page_group_view::name"_s, u"Ann Smith"_s,
                         ValueMap{{u"name"_s, u"Ann Smith"_s}}},
        DetailsFieldCase{"BlankName", u"page_group_view::name"_s, u""_s, std::nullopt,
                         locText(u"app_constants"_s, u"error_message_name"_s)},
        DetailsFieldCase{"OneCharacterNickname", u"page_group_view::nickname"_s, u"A"_s, std::nullopt,
                         locText(u"app_constants"_s, u"error_message_nickname_min"_s)},
        DetailsFieldCase{"ClearedNicknameTakesTheNameCut", u"page_group_view::nickname"_s, u""_s,
                         ValueMap{{u"name"_s, u"Alexandrin"_s}}},
        DetailsFieldCase{"TrustLevelTakesFourDigits", u"page_group_view::trust_level"_s, u"99999"_s,
                         ValueMap{{u"trustLevel"_s, 9999}}, std::nullopt, UserType::TRUSTED_CHILD},
        DetailsFieldCase{"DecimalTokenRate", u"page_group_view::minutes_per_token"_s, u"2.5"_s,
                         ValueMap{{u"tokenTimeRate"_s, 2.5}}},
        DetailsFieldCase{"NegativeTokenRate", u"page_group_view::minutes_per_token"_s, u"-1"_s, std::nullopt,
                         locText(u"app_constants"_s, u"error_message_min_zero"_s)},
        // Each accepted keystroke is stored ("1", "10", "100"); the fourth is refused.
        DetailsFieldCase{"TokenRateAboveLimit", u"page_group_view::minutes_per_token"_s, u"1001"_s,
                         ValueMap{{u"tokenTimeRate"_s, 100.0}},
                         locText(u"app_constants"_s, u"error_message_avatar_config"_s)},
        DetailsFieldCase{"NegativeBorrowing", u"page_group_view::borrowing_limit_money"_s, u"-5"_s,
                         ValueMap{{u"debitMoney"_s, -5}}},
        DetailsFieldCase{"BorrowingAboveLimit", u"page_group_view::borrowing_limit_tokens"_s, u"1001"_s,
                         ValueMap{{u"debitTokens"_s, 100}},
                         locText(u"app_constants"_s, u"error_message_avatar_config_debit"_s)},
        DetailsFieldCase{"BorrowingWithAPoint", u"page_group_view::borrowing_limit_tokens"_s, u"1.5"_s,
                         ValueMap{{u"debitTokens"_s, 1}}, locText(u"app_constants"_s, u"error_message_whole_number"_s)},
        DetailsFieldCase{"BorrowingUnchanged", u"page_group_view::borrowing_limit_tokens"_s, u"3"_s, std::nullopt}),
    [](const testing::TestParamInfo<DetailsFieldCase>& info) { return std::string(info.param.name); });

// The sign picks the text: zero has its own, -5 takes the "down" text and 7 the "up" text. The
// second argument chooses between money (true) and tokens (false).
TEST_F(DetailsTabTest, BorrowingExplanationsFollowTheStoredSign) {
    const auto text = [](const QString& key) { return locText(u"page_user"_s, key); };
    EXPECT_EQ(MobileAvatarDetailsSettingsTab::debitExplanation(0, true), text(u"borrowing_limit_money_tooltip_zero"_s));
    // The absolute value in the first three places.
    QString down = text(u"borrowing_limit_tokens_tooltip_down"_s);
    // Each pass fills one more place, so the number of passes must match the places the text has
    // for the amount: three here, two in the "up" text.
    for (int i = 0; i < 3; ++i) down = StringExtensions::inject(down, u"5"_s);
    EXPECT_EQ(MobileAvatarDetailsSettingsTab::debitExplanation(-5, false), down);
    QString up = text(u"borrowing_limit_money_tooltip_up"_s);
    for (int i = 0; i < 2; ++i) up = StringExtensions::inject(up, u"7"_s);
    EXPECT_EQ(MobileAvatarDetailsSettingsTab::debitExplanation(7, true), up);
}

TEST_F(DetailsTabTest, ATypeChangeWritesTheTypeThenTheNewTypesNoticesAndConfirms) {
    publish(detailsAvatar(UserType::CHILD), detailsUser());
    open();
    EXPECT_FALSE(shown(u"page_group_view::trust_level"_s));
    auto* types = find<KitComboBox>(u"tid_dropdown_user_type"_s);
    ASSERT_TRUE(types);
    const int trusted = types->findData(static_cast<int>(UserType::TRUSTED_CHILD));
    // findData gives -1 for a type the list does not offer.
    ASSERT_GE(trusted, 0);
    // QComboBox emits activated for a user's choice only, not when the index is set from code, so
    // the signal is sent by hand to play that choice.
    Q_EMIT types->activated(trusted);
    // The toast comes last, so once it is there both writes have been made and can be counted.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].fields, (ValueMap{{u"userType"_s, u"TRUSTED_CHILD"_s}}));
    EXPECT_EQ(writes[1].record, u"user"_s);
    // Both notification fields go out in one user write and hold the defaults of the new type, not
    // those of the type being left.
    EXPECT_EQ(writes[1].fields,
              (ValueMap{{u"notificationsToReceive"_s, NotificationSettings::getDefaultSettings(
                                                          UserType::TRUSTED_CHILD, NotificationSettingsType::RECEIVE)
                                                          .forRequest()},
                        {u"notificationsToGenerate"_s, NotificationSettings::getDefaultSettings(
                                                           UserType::TRUSTED_CHILD, NotificationSettingsType::GENERATE)
                                                           .forRequest()}}));
    EXPECT_EQ(toasts[0], (std::pair<QString, ToastType>{locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS}));

    // The writes were only recorded, so the changed type has to be published before the trust
    // level field can appear.
    publish(detailsAvatar(UserType::TRUSTED_CHILD), detailsUser());
    EXPECT_TRUE(shown(u"page_group_view::trust_level"_s));
}

TEST_F(DetailsTabTest, AutoLockShowsOnlyWithAPinAndRemovingThePinHidesIt) {
    publish(detailsAvatar(), detailsUser());
    open();
    EXPECT_FALSE(shown(u"page_user::autolock_setting"_s));
    EXPECT_FALSE(shown(u"tid_remove_pin"_s));
    EXPECT_EQ(static_cast<QAbstractButton*>(shown(u"page_user::set_pin"_s))->text(),
              locText(u"page_user"_s, u"set_pin"_s));

    // The same publish turns on auto-lock and adds the PIN, so the switch and its timeout both
    // have a reason to show.
    publish(detailsAvatar().copyWith({.autoLockOnDevice = true}), detailsUser(u"1234"_s));
    EXPECT_TRUE(shown(u"page_user::autolock_setting"_s));
    EXPECT_TRUE(shown(u"page_user::autolock_timeout"_s));
    ASSERT_TRUE(shown(u"tid_remove_pin"_s));
    grab(*tab, u"avatar_details_parent"_s);

    click(*shown(u"tid_remove_pin"_s));
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    ASSERT_EQ(writes.size(), 1u);
    // Removal writes the "pin" key with an empty Value; leaving the key out would not touch the
    // stored PIN.
    EXPECT_EQ(writes[0].fields, (ValueMap{{u"pin"_s, Value()}}));
    EXPECT_EQ(toasts[0].first, locText(u"page_user"_s, u"pin_removed"_s));
    // Auto-lock stays on in this member, which proves that it is the missing PIN that hides both
    // settings.
    publish(detailsAvatar().copyWith({.autoLockOnDevice = true}), detailsUser());
    EXPECT_FALSE(shown(u"page_user::autolock_setting"_s));
    EXPECT_FALSE(shown(u"page_user::autolock_timeout"_s));
}

// A new PIN is confirmed only once stored; a closed pad stores nothing.
struct DetailsPinCase {
    const char* name;
    std::optional<QString> typed;
    // What the user update reports back. "Refused" and "Closed" both end without a toast, but only
    // "Refused" has tried to write.
    bool stores;
    std::vector<std::pair<QString, ToastType>> toasts;
};

void PrintTo(const DetailsPinCase& c, std::ostream* os) { *os << c.name; }

class DetailsPin : public DetailsTabTest, public testing::WithParamInterface<DetailsPinCase> {};

TEST_P(DetailsPin, TheNewPinIsStoredEncodedAndConfirmedOnlyWhenStored) {
    const DetailsPinCase& c = GetParam();
    typedPin = c.typed;
    stores = c.stores;
    manager.add(false);  // a child may set its own PIN
    publish(detailsAvatar(), detailsUser());
    open();
    EXPECT_TRUE(shown(u"tid_avatar_details_child"_s));
    click(*shown(u"page_user::set_pin"_s));
    testing_support::drainEvents();
    if (c.typed) {
        ASSERT_EQ(writes.size(), 1u);
        // Comparing with a fresh encoding works only while User::encode gives the same result for
        // the same PIN.
        EXPECT_EQ(writes[0].fields, (ValueMap{{u"pin"_s, *User::encode(*c.typed)}}));
    } else {
        EXPECT_TRUE(writes.empty());
    }
    EXPECT_EQ(toasts, c.toasts);
}

INSTANTIATE_TEST_SUITE_P(
    Pins, DetailsPin,
    testing::Values(DetailsPinCase{"Stored",
                                   u"4321"_s,
                                   true,
                                   {{locText(u"mobile_pin_verify"_s, u"new_pin_set"_s), ToastType::SUCCESS}}},
                    DetailsPinCase{"Refused", u"4321"_s, false, {}}, DetailsPinCase{"Closed", std::nullopt, true, {}}),
    [](const testing::TestParamInfo<DetailsPinCase>& info) { return std::string(info.param.name); });

// The child's view must lack the name and type fields even though the same member and user would
// show them to a manager.
TEST_F(DetailsTabTest, AChildSeesPictureAndPinAndSignOutOnly) {
    manager.add(false);
    publish(detailsAvatar(), detailsUser(u"1234"_s));
    open();
    EXPECT_TRUE(shown(u"tid_avatar_details_child"_s));
    EXPECT_FALSE(shown(u"page_group_view::name"_s));
    EXPECT_FALSE(shown(u"tid_dropdown_user_type"_s));
    EXPECT_TRUE(shown(u"tid_remove_pin"_s));  // a child may remove its own PIN
    ASSERT_TRUE(shown(u"drawer_mobile::menu_log_me_out"_s));
    click(*shown(u"drawer_mobile::menu_log_me_out"_s));
    EXPECT_EQ(signOuts, 1);
    grab(*tab, u"avatar_details_child"_s);
}

// The selected stream is still empty at first, so the tab cannot tell that this member is the
// parent's own; the type stays editable and sign-out is hidden until "ann" is selected.
TEST_F(DetailsTabTest, AParentOnTheirOwnMemberCannotChangeTheTypeAndMaySignOut) {
    publish(detailsAvatar(UserType::ACCOUNT_MANAGER), detailsUser());
    open();
    EXPECT_TRUE(get(u"tid_dropdown_user_type"_s).isEnabled());
    EXPECT_FALSE(shown(u"drawer_mobile::menu_log_me_out"_s));
    selected.add(detailsAvatar(UserType::ACCOUNT_MANAGER));
    testing_support::drainEvents();
    EXPECT_FALSE(get(u"tid_dropdown_user_type"_s).isEnabled());
    EXPECT_TRUE(shown(u"drawer_mobile::menu_log_me_out"_s));
}

}  // namespace
