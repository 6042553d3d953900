/*
 * Runs the account edit dialog and the suspend dialog as real widgets with their outside calls
 * replaced. For the edit dialog, account loading, the write and the toasts are lambdas that record
 * into the fixture; a test types into fields, presses Save and then reads writes, toasts and
 * closed(). The suspend dialog gets a fixed clock instead, so its default day is known.
 */
#include "app/dialogs/account/account_dialog.h"
#include "app/dialogs/account/suspend_account_dialog.h"
#include "app/widget/fields/date_time_field.h"
#include "app/widget/fields/input_field.h"
#include "platform/value/value_json.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// A whole account document, so the record is read and not a placeholder.
Account accountDialogsAccount(const QString& id, ValueMap fields) {
    ValueMap document{
        {u"accountManagers"_s, ValueList{}},
        {u"activityTemplatesMap"_s, ValueMap{}},
        {u"featuresEnabled"_s, ValueList{}},
        {u"googleIds"_s, ValueList{}},
        {u"groupsMap"_s, ValueMap{}},
        {u"releaseGroup"_s, ValueList{}},
        {u"verified"_s, true},
        {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, qint64(3)}, {u"gemsIntoOneMoney"_s, qint64(10)}}},
        {u"name"_s, u"Family"_s}};
    // The caller's fields go in last, because the defaults already hold a name.
    for (const auto& [key, value] : fields) document.insert(key, value);
    return Account::fromDocumentSnapshot(id, document);
}

class AccountDialogsTest : public testing_support::ScreenTest {
protected:
    // Opens the dialog on the given account, or on a readable one with a name, a surname and one
    // tag. Returns only after the suggestions have loaded, as the accounts come from a coroutine.
    AccountDialog* openEdit(std::optional<Account> account = std::nullopt) {
        auto* dialog = show(new AccountDialog(
            {.accounts = []() -> QCoro::Task<std::optional<std::vector<Account>>> {
                 co_return std::vector<Account>{
                     Account::fromDocumentSnapshot(u"o"_s, {{u"tags"_s, ValueList{Value(u"template"_s)}}})};
             },
             .update = [this](QString id, ValueMap fields) -> QCoro::Task<bool> {
                 // Recorded before the answer is given, so refused writes are counted as well. The
                 // flag is read at each write, which lets a test change the outcome between two
                 // presses of Save.
                 writes.emplace_back(id, fields);
                 co_return stored;
             },
             .showToast = [this](const QString& text, bool isError) { toasts.emplace_back(text, isError); }},
            account.value_or(accountDialogsAccount(
                u"a"_s,
                {{u"name"_s, u"Old family"_s}, {u"surname"_s, u"Old"_s}, {u"tags"_s, ValueList{Value(u"beta"_s)}}}))));
        EXPECT_TRUE(waitUntil([&] { return dialog->suggestionsLoaded(); }));
        return dialog;
    }
    // The name may sit on the line edit itself or on a field widget around it, so both are tried.
    QLineEdit& edit(const QString& field) {
        QWidget& named = get(field);
        if (auto* line = qobject_cast<QLineEdit*>(&named)) return *line;
        auto* inner = named.findChild<QLineEdit*>();
        EXPECT_NE(inner, nullptr) << field.toStdString();
        return *inner;
    }

    std::vector<std::pair<QString, ValueMap>> writes;
    std::vector<std::pair<QString, bool>> toasts;
    bool stored = true;
};

// The surname names the family; Save stores both trimmed and the tags, and closes only
// once the write is stored: a refused one is told and the dialog stays for another try.
TEST_F(AccountDialogsTest, EditSavesTheTrimmedNamesAndWaitsForTheWrite) {
    AccountDialog* dialog = openEdit();
    QLineEdit& surname = edit(u"tid_surName"_s);
    // The field opens with "Old" in it; typing without clearing would add to that text.
    surname.clear();
    type(surname, u" Lee "_s);
    // The name follows the surname while typing and is already trimmed: " Lee " gives "Lee
    // family".
    EXPECT_EQ(edit(u"tid_name"_s).text(), u"Lee family"_s);

    stored = false;
    dialog->pressSave();
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_TRUE(toasts[0].second);
    EXPECT_FALSE(dialog->closed());
    ASSERT_EQ(writes.size(), 1u);
    // Comparing the whole JSON text shows that just these three fields are written, and that the
    // untouched tag is kept.
    EXPECT_EQ(platform::toJsonText(Value(writes[0].second)),
              uR"({"surname":"Lee","name":"Lee family","tags":["beta"]})"_s);

    stored = true;
    dialog->pressSave();
    ASSERT_TRUE(waitUntil([&] { return dialog->closed(); }));
    // One refused and one stored write make two; the second press tries again in full.
    EXPECT_EQ(writes.size(), 2u);
}

TEST_F(AccountDialogsTest, AClearedNameIsRefusedAndNothingIsWritten) {
    AccountDialog* dialog = openEdit();
    edit(u"tid_name"_s).clear();
    dialog->pressSave();
    // Lets a write that was started arrive before the test claims there is none.
    testing_support::drainEvents();
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(dialog->closed());
}

// An account that could not be read would be written back without what it lost.
TEST_F(AccountDialogsTest, AnUnreadableAccountIsNotWritten) {
    // This document has a name but none of the other keys that accountDialogsAccount fills in,
    // which is what makes it unreadable.
    AccountDialog* dialog = openEdit(Account::fromDocumentSnapshot(u"a"_s, {{u"name"_s, u"Old family"_s}}));
    // The surname is filled in so that an empty field can't be what stops the save.
    type(edit(u"tid_surName"_s), u"Old"_s);
    dialog->pressSave();
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(dialog->closed());
}

// Today's midnight in the family's zone by default; the last pickable day is a year ahead.
TEST_F(AccountDialogsTest, SuspensionStartsAtTodaysMidnight) {
    const QTimeZone helsinki("Europe/Helsinki");
    // The afternoon time must be cut back to the start of the day in Helsinki. In March that is
    // 22:00 UTC of the day before, so a midnight taken in UTC would be two hours off.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30), helsinki);
    auto* dialog = show(new SuspendAccountDialog(
        {.now = [now] { return now; }}, Account::fromDocumentSnapshot(u"a"_s, {{u"name"_s, u"Lee family"_s}})));
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0), helsinki);
    ASSERT_TRUE(dialog->chosen());
    EXPECT_EQ(dialog->chosen()->millisecondsSinceEpoch(), midnight.toMSecsSinceEpoch());
    // The picker's value is epoch milliseconds; turning it back has to give the same instant, and
    // no value has to stay no value.
    EXPECT_EQ(SuspendAccountDialog::chosenOf(QVariant(qint64(midnight.toMSecsSinceEpoch()))), dialog->chosen());
    EXPECT_EQ(SuspendAccountDialog::chosenOf(std::nullopt), std::nullopt);
    dialog->pressSave();
    testing_support::drainEvents();
    EXPECT_TRUE(dialog->closed());
}

}  // namespace
