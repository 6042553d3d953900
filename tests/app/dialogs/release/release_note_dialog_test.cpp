/*
 * Checks how the release note dialog validates its version and build fields and how edits reach
 * the note it holds. The table-driven test fills both fields, runs validate() and then reads the
 * message each field shows, since errors appear only after that call. The remaining tests cover
 * splitting the items text into lines and editing a stored note, where the fields that were not
 * touched must keep their values.
 */
#include "app/dialogs/release/release_note_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/utils/error_messages.h"
#include "app/widget/fields/input_field.h"
#include "tests/support/screen_test.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The two checked fields as Save checks them: which message each shows, if any.
enum class ReleaseNoteError { None, Version, Integer, ZeroOrMore };

// Gives the same shape as shownError(), with nullopt for a field that shows no message, so the two
// compare directly.
std::optional<QString> releaseNoteErrorText(ReleaseNoteError error) {
    switch (error) {
    case ReleaseNoteError::None: return std::nullopt;
    case ReleaseNoteError::Version: return ErrorMessages::INVALID_VERSION_NUMBER();
    case ReleaseNoteError::Integer: return ErrorMessages::INTEGER();
    case ReleaseNoteError::ZeroOrMore: return ErrorMessages::INTEGER_ZERO_OR_GREATER();
    }
    // Reached only by a value outside the enum; the switch itself returns for each named one.
    return std::nullopt;
}

struct ReleaseNoteFieldCase {
    const char* name;
    QString version;
    QString build;
    ReleaseNoteError versionError;
    ReleaseNoteError buildError;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the struct. It
// prints the case name in reports in place of the raw bytes. The names hold spaces, so they serve
// as descriptions and not as test names.
void PrintTo(const ReleaseNoteFieldCase& c, std::ostream* os) { *os << c.name; }

class ReleaseNoteDialogFields : public testing_support::ScreenTest,
                                public ::testing::WithParamInterface<ReleaseNoteFieldCase> {};

TEST_P(ReleaseNoteDialogFields, SaveChecksVersionAndBuild) {
    const ReleaseNoteFieldCase& c = GetParam();
    auto* dialog = show(new ReleaseNoteDialog(ReleaseNote{}));
    auto* version = dialog->findChild<InputField*>(u"tid_release_note_version"_s);
    auto* build = dialog->findChild<InputField*>(u"tid_release_note_build"_s);
    ASSERT_TRUE(version && build);
    version->setText(c.version);
    build->setText(c.build);
    // Nothing is checked while typing.
    EXPECT_FALSE(version->isInError());
    // True only if both fields pass. The call also puts the messages on the fields, so it must
    // come before the two shownError() checks.
    EXPECT_EQ(dialog->validate(),
              c.versionError == ReleaseNoteError::None && c.buildError == ReleaseNoteError::None);
    EXPECT_EQ(version->shownError(), releaseNoteErrorText(c.versionError));
    EXPECT_EQ(build->shownError(), releaseNoteErrorText(c.buildError));
    // The note takes the version as typed even when it is refused: " 1.2.3" keeps its leading
    // blank.
    EXPECT_EQ(dialog->note().version, c.version);
}

// Each failing row breaks just one field, so a false result can be traced to it. A version needs
// exactly three parts. For the build, "1.5" and empty text are not integers, while "-1" is an
// integer but below zero and gets the other message.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReleaseNoteDialogFields,
    ::testing::Values(
        ReleaseNoteFieldCase{"valid", u"1.39.1"_s, u"386"_s, ReleaseNoteError::None, ReleaseNoteError::None},
        ReleaseNoteFieldCase{"leading zeros pass", u"01.2.30"_s, u"0"_s, ReleaseNoteError::None, ReleaseNoteError::None},
        ReleaseNoteFieldCase{"two parts", u"1.2"_s, u"1"_s, ReleaseNoteError::Version, ReleaseNoteError::None},
        ReleaseNoteFieldCase{"four parts", u"1.2.3.4"_s, u"1"_s, ReleaseNoteError::Version, ReleaseNoteError::None},
        ReleaseNoteFieldCase{"leading blank", u" 1.2.3"_s, u"1"_s, ReleaseNoteError::Version, ReleaseNoteError::None},
        ReleaseNoteFieldCase{"blank version", u""_s, u"1"_s, ReleaseNoteError::Version, ReleaseNoteError::None},
        ReleaseNoteFieldCase{"negative build", u"1.2.3"_s, u"-1"_s, ReleaseNoteError::None, ReleaseNoteError::ZeroOrMore},
        ReleaseNoteFieldCase{"fraction build", u"1.2.3"_s, u"1.5"_s, ReleaseNoteError::None, ReleaseNoteError::Integer},
        ReleaseNoteFieldCase{"empty build", u"1.2.3"_s, u""_s, ReleaseNoteError::None, ReleaseNoteError::Integer}));

// Every change goes into the note; a build that is no number leaves the last one.
TEST(ReleaseNoteDialogItems, ItemsAreTrimmedThenSplitPerLine) {
    // Only the ends of the whole text are trimmed, so the blank line between the two items stays
    // as an empty item.
    EXPECT_EQ(ReleaseNoteDialog::itemsOf(u"\n\nFirst\n\nSecond\n"_s), (QStringList{u"First"_s, u""_s, u"Second"_s}));
    // Blank text gives a list with one empty item, not an empty list.
    EXPECT_EQ(ReleaseNoteDialog::itemsOf(u"  "_s), QStringList{QString()});
}

class ReleaseNoteDialogEdits : public testing_support::ScreenTest {};

TEST_F(ReleaseNoteDialogEdits, ChangesGoIntoTheNoteAndTheTitleFollowsTheId) {
    ReleaseNote stored;
    stored.id = u"n1"_s;
    stored.platformId = 3;
    stored.build = 12;
    stored.items = {u"One"_s, u"Two"_s};
    auto* dialog = show(new ReleaseNoteDialog(stored));
    // The stored note has an id, which is what selects the edit title.
    EXPECT_EQ(dialog->accessibleName(), DialogTitle::RELEASE_NOTES_EDIT());
    auto* build = dialog->findChild<InputField*>(u"tid_release_note_build"_s);
    auto* items = dialog->findChild<InputField*>(u"tid_release_note_items"_s);
    ASSERT_TRUE(build && items);
    EXPECT_EQ(items->text(), u"One\nTwo"_s);
    // Two steps are needed: 13 shows that a valid build replaces the stored 12, and "13x" then
    // shows that text which is no number leaves 13 in place.
    build->setText(u"13"_s);
    build->setText(u"13x"_s);
    // The newline at the end is trimmed before the split, so no empty fourth item appears.
    items->setText(u"A\nB\nC\n"_s);
    EXPECT_EQ(dialog->note().build, 13);
    EXPECT_EQ(dialog->note().items, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(dialog->note().platformId, 3);
    EXPECT_EQ(dialog->note().id, u"n1"_s);
}

}  // namespace
