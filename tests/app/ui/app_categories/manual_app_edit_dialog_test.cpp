/*
 * Checks the rules and the life of the dialog that adds or edits an application by hand. A table
 * of cases calls the two static rule functions directly, with no window, and compares the first
 * message each returns. The remaining tests open the real dialog, type and click by test id, and
 * read the outcome from a shared answer that fills when the dialog closes. Both halves run with
 * fixed exception lists, so the expected refusals don't depend on the shipped translation.
 */
#include "app/ui/app_categories/manual_app_edit_dialog.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The field around an editor found by its test id (the id names the editor).
InputField* manualAppFieldAround(QWidget* editor) {
    // The walk starts at the editor itself and climbs through its parents until one is an
    // InputField. A null editor skips the loop and gives null, so callers that dereference the
    // result need the editor to exist.
    for (QWidget* w = editor; w; w = w->parentWidget())
        if (auto* field = qobject_cast<InputField*>(w)) return field;
    return nullptr;
}

QString manualAppTestText(const QString& key) { return locText(u"page_app_categories"_s, key); }

// Installed or listed identifiers a picker would call duplicates.
bool manualAppTestTaken(const ManualApp& candidate) {
    // The comparison is exact, spaces included. The table's "Zoom  " and " Kestrova" can therefore
    // count as duplicates only if the rule hands over a trimmed candidate.
    return candidate.identifier == u"Zoom"_s || candidate.identifier == u"Kestrova"_s;
}

// One row of the table. The field decides which rule function runs, and the platform decides which
// exception list applies to the text.
struct ManualAppRuleCase {
    const char* name;
    PlatformEnum platform;
    QString field;  // "name" or "identifier"
    QString text;
    std::optional<QString> errorKey;  // none: valid
};

// The exception lists as the translation gives them.
class ManualAppExceptionTexts : public testing_support::ScopedTexts {
public:
    // The Windows list has a blank entry between its commas and an entry with a space inside, so
    // splitting it yields more than plain single words.
    ManualAppExceptionTexts()
        : ScopedTexts(u"global"_s, {{u"macos_apps_exceptions"_s, u"Kestrova, Finder"_s},
                                    {u"windows_apps_exceptions"_s, u"explorer, ,Task Manager"_s},
                                    {u"android_apps_exceptions"_s, u"com.android.settings"_s}}) {}
};

class ManualAppRules : public ::testing::TestWithParam<ManualAppRuleCase> {
protected:
    // A member rather than a local, so the lists are in place before the test body calls the rules
    // and stay until the case ends.
    ManualAppExceptionTexts texts;
};

TEST_P(ManualAppRules, TheFirstFailingRuleNamesTheMessage) {
    const ManualAppRuleCase& c = GetParam();
    // The working copy carries the text as its identifier in name cases too, where it goes unused
    // because nameError takes only the platform and the text.
    const ManualApp working{c.text, std::nullopt, QString()};
    const std::optional<QString> error =
        c.field == u"name"_s ? ManualAppEditDialog::nameError(c.platform, c.text)
                             : ManualAppEditDialog::identifierError(c.platform, working, c.text, manualAppTestTaken);
    // The error is an optional, and an empty one never equals a text, so a rule that wrongly
    // passes fails the first comparison instead of slipping through.
    if (c.errorKey)
        EXPECT_EQ(error, manualAppTestText(*c.errorKey));
    else
        EXPECT_EQ(error, std::nullopt);
}

// The exception lists come from page "global": macOS names "Kestrova", Android
// "com.android.settings", iOS has none.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualAppRules,
    ::testing::Values(
        ManualAppRuleCase{"MacNameOnTheListInAnyCaseWithSpaces", PlatformEnum::MACOS, u"name"_s, u"  kESTROVA "_s,
                          u"manual_app_not_allowed"_s},
        ManualAppRuleCase{"EmptyNamePasses", PlatformEnum::MACOS, u"name"_s, u""_s, std::nullopt},
        ManualAppRuleCase{"BlankNamePasses", PlatformEnum::MACOS, u"name"_s, u"   "_s, std::nullopt},
        ManualAppRuleCase{"OrdinaryNamePasses", PlatformEnum::WINDOWS, u"name"_s, u"Paint"_s, std::nullopt},
        ManualAppRuleCase{"WindowsIdentifierOnTheList", PlatformEnum::WINDOWS, u"identifier"_s, u"EXPLORER"_s,
                          u"manual_app_not_allowed"_s},
        ManualAppRuleCase{"AndroidIdentifierOnTheList", PlatformEnum::ANDROID, u"identifier"_s,
                          u"com.android.settings"_s, u"manual_app_identifier_not_allowed"_s},
        ManualAppRuleCase{"IosHasNoList", PlatformEnum::IOS, u"identifier"_s, u"Kestrova2"_s, std::nullopt},
        ManualAppRuleCase{"OnlySpacesIsEmpty", PlatformEnum::MACOS, u"identifier"_s, u"   "_s,
                          u"manual_app_identifier_empty_error"_s},
        ManualAppRuleCase{"DuplicateBeatsTheException", PlatformEnum::MACOS, u"identifier"_s, u" Kestrova"_s,
                          u"manual_app_identifier_duplicate_error"_s},
        ManualAppRuleCase{"DuplicateComparedTrimmed", PlatformEnum::WINDOWS, u"identifier"_s, u"Zoom  "_s,
                          u"manual_app_identifier_duplicate_error"_s},
        ManualAppRuleCase{"NewIdentifierPasses", PlatformEnum::MACOS, u"identifier"_s, u"Chess"_s, std::nullopt}),
    [](const ::testing::TestParamInfo<ManualAppRuleCase>& info) { return std::string(info.param.name); });

class ManualAppDialogTest : public DialogTestWindow {
protected:
    // An absent application opens the dialog for a new one; a given one opens it for editing. The
    // platform defaults to macOS, whose list forbids "Kestrova".
    void openDialog(std::optional<ManualApp> app, PlatformEnum platform = PlatformEnum::MACOS) {
        dialog = new ManualAppEditDialog(
            std::move(app), platform,
            [this]() -> QCoro::Task<bool> {
                // The count and the answer are read from the fixture at the moment of the call, so
                // a test can change deleteAnswer between two clicks on the same open dialog.
                ++deleteAsked;
                co_return deleteAnswer;
            },
            [](const ManualApp& candidate) { return candidate.identifier == u"Zoom"_s; });
        answer = open(dialog);
    }
    InputField& field(const QString& key) { return *manualAppFieldAround(find(u"page_app_categories::"_s + key)); }
    // Selecting everything first makes the keys replace the old text instead of adding to it. An
    // empty text sends no keys and leaves the old content, so this helper can't clear a field.
    void typeInto(const QString& key, const QString& text) {
        QLineEdit* edit = field(key).lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        testing_support::drainEvents();
    }

    ManualAppExceptionTexts texts;
    ManualAppEditDialog* dialog = nullptr;
    // Two levels of emptiness matter here. An empty outer optional means the dialog is still open;
    // a filled outer with an empty result means it closed without an answer, as after a deletion;
    // both filled means a saved application.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
    int deleteAsked = 0;
    bool deleteAnswer = false;
};

TEST_F(ManualAppDialogTest, ANewApplicationHasNoDeleteAndIsReturnedAsTyped) {
    openDialog(std::nullopt);
    EXPECT_EQ(find(u"global::delete"_s), nullptr);
    // Save validates first: an empty identifier stays open with its message.
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(field(u"manual_app_identifier"_s).shownError(),
              manualAppTestText(u"manual_app_identifier_empty_error"_s));

    typeInto(u"manual_app_identifier"_s, u"  chess"_s);
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    // Both levels are asserted before the value is read, because the next line dereferences them
    // one after the other.
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    const ManualApp saved = answer->value()->value<ManualApp>();
    // Kept with its spaces; the name, never typed, stays absent; the platform is the caller's.
    EXPECT_EQ(saved.identifier, u"  chess"_s);
    // Absent is not the same as empty here: a name the user never touched stays nullopt, while one
    // typed and then cleared becomes an empty text.
    EXPECT_EQ(saved.name, std::nullopt);
    EXPECT_EQ(saved.platform, QString());
}

TEST_F(ManualAppDialogTest, AnEditedApplicationDeletesOnlyWhenTheCallerSaysSo) {
    openDialog(ManualApp{u"Chess"_s, u"Chess"_s, QString()});
    ASSERT_NE(find(u"global::delete"_s), nullptr);
    // deleteAnswer is still false, so the dialog asks once and must stay open.
    click(get(u"global::delete"_s));
    EXPECT_EQ(deleteAsked, 1);
    EXPECT_FALSE(answer->has_value()) << "a declined deletion closed the dialog";

    deleteAnswer = true;
    click(get(u"global::delete"_s));
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value()) << "a deletion answers nothing";
}

TEST_F(ManualAppDialogTest, ClearingTheNameStoresAnEmptyTextAndAnExceptionBlocksSave) {
    openDialog(ManualApp{u"Chess"_s, u"Chess"_s, QString()});
    // The identifier "Chess" is acceptable, so it is the name alone that blocks this save.
    typeInto(u"manual_app_name"_s, u"Kestrova"_s);
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(field(u"manual_app_name"_s).shownError(), manualAppTestText(u"manual_app_not_allowed"_s));

    // The editor is cleared directly because typeInto with an empty text would send no keys and
    // leave "Kestrova" in place.
    field(u"manual_app_name"_s).lineEdit()->clear();
    testing_support::drainEvents();
    click(get(u"app_manual_edit_dialog_dialog_submit"_s));
    ASSERT_TRUE(answer->has_value() && answer->value().has_value());
    // The expected value is an optional holding an empty text, so a name dropped to nullopt would
    // fail here.
    EXPECT_EQ(answer->value()->value<ManualApp>().name, std::optional<QString>(QString()));
}

}  // namespace
