/*
 * Tests the image picker dialog against fakes for its galleries, translation, upload, clock and
 * confirmation. The fixture's lambdas record what the dialog asks for, answer from the fixture's
 * fields, and keep the gallery listeners so that a test decides when pictures arrive. A test sets
 * up the fakes, opens the dialog through openPicker and acts on its fields or cells; after a new
 * search it runs the pending filter and drains events before reading the lists. Two parameterised
 * suites cover search order and the picture applied on submit.
 */
#include "app/dialogs/image_picker_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/app/widget/user_card/picture_grid_test_support.h"
#include "tests/support/hand_gate.h"

#include <QAbstractItemModelTester>
#include <QLabel>

#include <QDir>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using picture_grid_test::clickCell;

namespace {

// Pads builtIn to three digits, so 1 gives _CAU_001.png and 10 gives _CAU_010.png; the apply cases
// spell these names out. Without usedAt, lastUsedAt stays unset and the picture sorts after dated
// matches.
ImageGalleryPicture pickerPicture(const QString& id, int builtIn, QStringList stems,
                                  std::optional<qint64> usedAt = std::nullopt) {
    ImageGalleryPicture picture;
    picture.id = id;
    picture.url = u"avatars/_CAU_%1.png"_s.arg(builtIn, 3, 10, QLatin1Char('0'));
    picture.stems = std::move(stems);
    if (usedAt) picture.lastUsedAt = platform::Timestamp{*usedAt, 0};
    return picture;
}

// The shared gallery: two pictures of dogs (one used later), a cat; the family's own: a dog.
std::vector<ImageGalleryPicture> pickerShared() {
    return {pickerPicture(u"s1"_s, 1, {u"dog"_s}, 100), pickerPicture(u"s2"_s, 2, {u"cat"_s}, 300),
            pickerPicture(u"s3"_s, 3, {u"dog"_s, u"walk"_s}, 200), pickerPicture(u"s4"_s, 4, {u"tree"_s})};
}
std::vector<ImageGalleryPicture> pickerAccount() { return {pickerPicture(u"a1"_s, 10, {u"dog"_s})}; }

class ImagePickerTest : public DialogTestWindow {
protected:
    // Each fake reads its setting at the time of the call: confirmDelete and pickResult can change
    // while the dialog is open, but manager is passed on once, when the dialog subscribes.
    ImagePickerDialog::Dependencies dependencies() {
        return {
            .facts = {.isSuperAdmin = {},
                      .isManager =
                          [this](std::function<void(const std::optional<bool>&)> listener) {
                              // Answers at once, inside the subscribing call, and not again later,
                              // so a test must set manager before it opens the dialog.
                              listener(manager);
                              return platform::Subscription();
                          },
                      .accountId =
                          [](std::function<void(const std::optional<QString>&)> listener) {
                              listener(u"family1"_s);
                              return platform::Subscription();
                          },
                      .logError = {}},
            .sharedPictures =
                [this](ImagePickerDialog::PicturesCallback onPictures) {
                    // Only keeps the callback; no shared picture reaches the dialog until the test
                    // calls sharedListener, which lets a test look at the loading state first.
                    sharedListener = onPictures;
                    return platform::Subscription([this] { sharedListener = {}; });
                },
            .accountPictures =
                [this](QString accountId, ImagePickerDialog::PicturesCallback onPictures) {
                    accountsFollowed.push_back(accountId);
                    accountListener = onPictures;
                    return platform::Subscription([this] { accountListener = {}; });
                },
            .updateShared = [this](const ImageGalleryPicture& picture) { updates.push_back(picture); },
            .addToAccount =
                [this](const ImageGalleryPicture& picture, QString accountId) {
                    added.push_back({picture, accountId});
                },
            .removeFromAccount = [this](QString id, QString) { removed.push_back(id); },
            .stem = [](const QString& text) { return text.toLower().split(u' ', Qt::SkipEmptyParts); },
            .translate = [this](QString text) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the gate, so a translation that is still waiting counts too.
                translated.push_back(text);
                // A gate registered for this text holds the answer back until the test opens it,
                // which lets an older search end after a newer one.
                if (auto gate = gates.find(text); gate != gates.end()) co_await gate->second->wait();
                if (auto answer = translations.find(text); answer != translations.end()) {
                    std::optional<QString> english = answer->second;
                    co_return english;
                }
                co_return std::nullopt;
            },
            .now =
                [] {
                    return platform::Timestamp{5000, 0};
                },
            .pickAndUpload = [this](QString name) -> QCoro::Task<platform::Expected<std::optional<QString>>> {
                picked.push_back(name);
                platform::Expected<std::optional<QString>> result = pickResult;
                co_return result;
            },
            .uploadFailures =
                [this](std::function<void(const QString&)> onFailure) {
                    failureListener = onFailure;
                    return platform::Subscription([this] { failureListener = {}; });
                },
            .confirmDelete = [this](QWidget*) -> QCoro::Task<bool> {
                ++confirmations;
                co_return confirmDelete;
            },
        };
    }

    // Opens the dialog and lets both galleries arrive, then the wait after typing pass.
    ImagePickerDialog& openPicker(ImagePickerDialog::Options options, bool deliver = true) {
        dialog = new ImagePickerDialog(std::move(options), dependencies());
        answer = open(dialog);
        testers.push_back(std::make_unique<QAbstractItemModelTester>(dialog->resultsGrid()->model()));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(dialog->othersGrid()->model()));
        // With deliver off the dialog stays in its loading state and the test must call both
        // listeners itself.
        if (deliver) {
            sharedListener(pickerShared());
            accountListener(pickerAccount());
            // Runs the delayed filter now instead of waiting out the pause after typing; draining
            // events then lets the search finish, unless a gate holds it.
            dialog->runPendingFilter();
            testing_support::drainEvents();
        }
        return *dialog;
    }
    // A missing list and an empty one both come out as an empty QStringList, so a comparison with
    // {} cannot tell them apart.
    static QStringList ids(const std::optional<std::vector<ImageGalleryPicture>>& pictures) {
        QStringList list;
        for (const auto& picture : pictures.value_or(std::vector<ImageGalleryPicture>{})) list << picture.id;
        return list;
    }
    // False for a widget that does not exist as well as for a hidden one; isVisible also needs
    // every parent to be visible.
    bool shown(const QString& name) {
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    int toasts() { return int(window().toastOverlay()->findChildren<DismissibleToast*>().size()); }
    PictureGridView& others() { return *dialog->othersGrid(); }

    bool manager = true;
    bool confirmDelete = true;
    ImagePickerDialog* dialog = nullptr;
    // Two levels: the outer optional is empty until the dialog closes, and the inner Result is
    // empty when it closed without an answer.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    ImagePickerDialog::PicturesCallback sharedListener;
    ImagePickerDialog::PicturesCallback accountListener;
    std::function<void(const QString&)> failureListener;
    std::vector<QString> accountsFollowed;
    std::vector<ImageGalleryPicture> updates;
    std::vector<std::pair<ImageGalleryPicture, QString>> added;
    std::vector<QString> removed;
    std::vector<QString> translated;
    std::vector<QString> picked;
    std::map<QString, QString> translations;
    // Not owned: a gate is a local of the test and must outlive any translation waiting on it.
    std::map<QString, testing_support::HandGate*> gates;
    platform::Expected<std::optional<QString>> pickResult = std::optional<QString>(u"https://127.0.0.1:1/new.jpg"_s);
    int confirmations = 0;
};

// One search text with the expected ids in order. noMatchShown is true only when a real search
// found nothing, not for blank text.
struct PickerSearchCase {
    const char* name;
    QString searchText;
    QStringList results;
    QStringList others;
    bool noMatchShown;
};

class ImagePickerSearchTest : public ImagePickerTest, public ::testing::WithParamInterface<PickerSearchCase> {};

// The search text, as typed when there is no translation, against the pictures' stems:
// matches most recently used first; the rest in the gallery's order, the family's own first.
TEST_P(ImagePickerSearchTest, ListsMatchesAboveTheOtherPictures) {
    const PickerSearchCase& c = GetParam();
    ImagePickerDialog& picker = openPicker({.searchText = c.searchText});
    EXPECT_FALSE(picker.loading());
    EXPECT_EQ(ids(picker.searchResults()), c.results);
    EXPECT_EQ(ids(picker.otherPictures()), c.others);
    const bool hasResults = !c.results.isEmpty();
    EXPECT_EQ(shown(u"tid_image_picker_results_heading"_s), hasResults);
    EXPECT_EQ(shown(u"tid_image_picker_others_heading"_s), hasResults);
    EXPECT_EQ(shown(u"tid_image_picker_results"_s), hasResults);
    EXPECT_EQ(shown(u"tid_image_picker_no_match"_s), c.noMatchShown);
    EXPECT_FALSE(shown(u"tid_image_picker_loading"_s));
    EXPECT_EQ(picker.othersGrid()->model()->rowCount(), c.others.size() + 1);  // the add tile
}

// Dog becomes the stem dog and matches s1, s3 and a1; by last use that gives s3 (200), s1 (100),
// then a1, which has no time. Two blanks give no stems, so all five pictures stay among the
// others, a1 first, without a message. The stem rocket matches nothing, so the same list comes
// with the message.
INSTANTIATE_TEST_SUITE_P(
    ImagePicker, ImagePickerSearchTest,
    ::testing::Values(PickerSearchCase{"Blank", u"  "_s, {}, {u"a1"_s, u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s}, false},
                      PickerSearchCase{"DisplayName", u"Dog"_s, {u"s3"_s, u"s1"_s, u"a1"_s}, {u"s2"_s, u"s4"_s}, false},
                      PickerSearchCase{
                          "NoMatch", u"rocket"_s, {}, {u"a1"_s, u"s1"_s, u"s2"_s, u"s3"_s, u"s4"_s}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The translation cat matches only s2. Hund itself matches no stem, so the result shows that the
// translation was searched.
TEST_F(ImagePickerTest, SearchesTheTranslationWhenThereIsOne) {
    translations[u"Hund"_s] = u"cat"_s;
    ImagePickerDialog& picker = openPicker({.searchText = u"Hund"_s});
    EXPECT_EQ(ids(picker.searchResults()), QStringList{u"s2"_s});
}

// Typing waits for a pause; one translation per pause, none for the same text again.
TEST_F(ImagePickerTest, TranslatesOncePerPauseInTyping) {
    ImagePickerDialog& picker = openPicker({});
    QTest::keyClicks(picker.searchField()->editor(), u"tre"_s);
    EXPECT_TRUE(picker.filterPending());
    EXPECT_TRUE(translated.empty());
    QTest::keyClicks(picker.searchField()->editor(), u"e"_s);
    // Ends the pause at once: tre and e belong to one burst, so only the finished word tree is
    // translated.
    picker.runPendingFilter();
    testing_support::drainEvents();
    EXPECT_EQ(translated, std::vector<QString>{u"tree"_s});
    EXPECT_EQ(ids(picker.searchResults()), QStringList{u"s4"_s});
    picker.onFilterImages();  // unchanged text
    EXPECT_FALSE(picker.filterPending());
    sharedListener(pickerShared());  // the same count: ignored
    EXPECT_FALSE(picker.filterPending());
    auto more = pickerShared();
    // Five pictures instead of four make the count new. s5 carries the time 900 and so comes
    // before s4, which has none.
    more.push_back(pickerPicture(u"s5"_s, 5, {u"tree"_s}, 900));
    sharedListener(more);  // a new count filters again, without a new translation
    picker.runPendingFilter();
    testing_support::drainEvents();
    EXPECT_EQ(ids(picker.searchResults()), (QStringList{u"s5"_s, u"s4"_s}));
    EXPECT_EQ(translated.size(), 1u);
}

// An older search still translating when a newer one ends must not replace its result.
TEST_F(ImagePickerTest, OnlyTheNewestSearchShowsItsResult) {
    testing_support::HandGate slow;
    // The gate must be in place before openPicker, which already starts the search for dog and
    // returns with it still waiting.
    gates[u"dog"_s] = &slow;
    ImagePickerDialog& picker = openPicker({.searchText = u"dog"_s});
    EXPECT_TRUE(picker.loading());
    picker.searchField()->setText(u"cat"_s);
    picker.runPendingFilter();
    testing_support::drainEvents();
    EXPECT_EQ(ids(picker.searchResults()), QStringList{u"s2"_s});
    slow.open();
    testing_support::drainEvents();
    // Had the late answer for dog won, the list would now be s3, s1, a1.
    EXPECT_EQ(ids(picker.searchResults()), QStringList{u"s2"_s});
    EXPECT_FALSE(picker.loading());
}

TEST_F(ImagePickerTest, EmptyGalleriesLeaveTheLoadingState) {
    ImagePickerDialog& picker = openPicker({}, false);
    EXPECT_TRUE(shown(u"tid_image_picker_loading"_s));
    // An empty list still counts as an arrival: both galleries are delivered, and loading must end
    // though there is nothing to show.
    sharedListener({});
    accountListener({});
    picker.runPendingFilter();
    testing_support::drainEvents();
    EXPECT_FALSE(shown(u"tid_image_picker_loading"_s));
    ASSERT_EQ(picker.othersGrid()->model()->rowCount(), 1);
    EXPECT_TRUE(picker.othersGrid()->indexNamed(ImagePickerModel::kAddTileName).isValid());
    EXPECT_EQ(accountsFollowed, std::vector<QString>{u"family1"_s});
}

TEST_F(ImagePickerTest, ANonManagerGetsNeitherAddNorDelete) {
    manager = false;
    ImagePickerDialog& picker = openPicker({});
    EXPECT_FALSE(picker.othersGrid()->indexNamed(ImagePickerModel::kAddTileName).isValid());
    const QModelIndex own = picker.othersGrid()->indexNamed(u"tid_image_a1"_s);
    EXPECT_FALSE(own.data(ImagePickerModel::DeletableRole).toBool());
    // Called directly, past the missing tile and delete button, to show that the two methods check
    // the role themselves: no file is picked and no confirmation is asked.
    picker.addNewImage();
    picker.deleteAccountImage(pickerAccount()[0].url);
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(confirmations, 0);
}

// One way through the dialog: what it opened with, what is clicked and what submit yields. An
// updated id is expected only for a shared picture that differs from the current one.
struct PickerApplyCase {
    const char* name;
    std::optional<QString> current;  // the picture the dialog opened with
    std::optional<QString> choose;   // a cell; "clear": the preview's clear button
    std::optional<QString> result;   // the address applied; none: no picture
    std::optional<QString> updated;  // the shared picture marked used
};

class ImagePickerApplyTest : public ImagePickerTest, public ::testing::WithParamInterface<PickerApplyCase> {};

TEST_P(ImagePickerApplyTest, AppliesTheChoiceAndMarksANewSharedPictureUsed) {
    const PickerApplyCase& c = GetParam();
    ImagePickerDialog& picker = openPicker({.currentUrl = c.current});
    // An empty choose equals no string, so a case without a choice passes both branches by and
    // submits the dialog as it opened.
    if (c.choose == u"clear"_s)
        click(get(u"tid_image_picker_clear"_s));
    else if (c.choose)
        ASSERT_TRUE(clickCell(others(), *c.choose));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    // A cleared picture is still an answer: the Result is present and its string is empty, unlike
    // after the close icon, where the Result itself is empty.
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_EQ(answer->value()->toString(), c.result.value_or(QString()));
    if (c.updated) {
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].id, *c.updated);
        EXPECT_EQ(updates[0].lastUsedAt, (platform::Timestamp{5000, 0}));
        // Index 2 is s3, the one picture the cases expect to be marked; a case with another
        // updated id would need its own stems here. The update sends the whole entry, so the stems
        // must come through unchanged.
        EXPECT_EQ(updates[0].stems, pickerShared()[2].stems);
    } else {
        EXPECT_TRUE(updates.empty());
    }
    (void)picker;
}

INSTANTIATE_TEST_SUITE_P(ImagePicker, ImagePickerApplyTest,
                         ::testing::Values(PickerApplyCase{"SameSharedPicture", u"avatars/_CAU_003.png"_s, std::nullopt,
                                                           u"avatars/_CAU_003.png"_s, std::nullopt},
                                           PickerApplyCase{"NewSharedPicture", u"avatars/_CAU_001.png"_s,
                                                           u"tid_image_s3"_s, u"avatars/_CAU_003.png"_s, u"s3"_s},
                                           PickerApplyCase{"FamilyPicture", std::nullopt, u"tid_image_a1"_s,
                                                           u"avatars/_CAU_010.png"_s, std::nullopt},
                                           PickerApplyCase{"ClearedChoice", u"avatars/_CAU_001.png"_s, u"clear"_s,
                                                           std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImagePickerTest, TheCloseIconAnswersNothing) {
    openPicker({.currentUrl = u"avatars/_CAU_001.png"_s});
    // Choosing a cell first gives the close icon something to discard. s2 is a shared picture, yet
    // no update may follow, because marking it used waits for submit.
    ASSERT_TRUE(clickCell(others(), u"tid_image_s2"_s));
    click(get(u"tid_close"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    EXPECT_FALSE(answer->value().has_value());
    EXPECT_TRUE(updates.empty());
}

TEST_F(ImagePickerTest, ArrowsMoveAndEnterChooses) {
    ImagePickerDialog& picker = openPicker({});
    others().setFocus();
    others().setCurrentIndex(others().indexNamed(u"tid_image_a1"_s));
    // The add tile comes first, then a1, then s1. Right from a1 therefore reaches s1, and two
    // steps Left from there pass a1 and end on the add tile.
    QTest::keyClick(&others(), Qt::Key_Right);
    QTest::keyClick(&others(), Qt::Key_Enter);
    EXPECT_EQ(picker.selectedUrl(), pickerShared()[0].url);
    QTest::keyClick(&others(), Qt::Key_Left);
    QTest::keyClick(&others(), Qt::Key_Left);
    QTest::keyClick(&others(), Qt::Key_Space);  // the add tile
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_TRUE(others().indexNamed(u"tid_image_s1"_s).data(ImagePickerModel::SelectedRole).toBool() == false);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOT_DIR)));  // no other test need have run before
    EXPECT_TRUE(window().grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/image_picker_dialog.png")));
}

TEST_F(ImagePickerTest, AManagerAddsAnUploadedPictureToTheFamilysGallery) {
    ImagePickerDialog& picker = openPicker({});
    ASSERT_TRUE(clickCell(others(), ImagePickerModel::kAddTileName));
    // No events are drained after the click, so these checks rely on the pick, the upload and the
    // add finishing within it; the fake upload answers without suspending.
    ASSERT_EQ(picked.size(), 1u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first.id, picked[0]);  // the upload's name is the entry's id
    EXPECT_EQ(added[0].first.url, u"https://127.0.0.1:1/new.jpg"_s);
    EXPECT_TRUE(added[0].first.stems.isEmpty());
    EXPECT_EQ(added[0].second, u"family1"_s);
    EXPECT_EQ(picker.selectedUrl(), u"https://127.0.0.1:1/new.jpg"_s);
}

// A file the upload refuses (too large) gives an error and adds nothing.
TEST_F(ImagePickerTest, ARefusedUploadAddsNothing) {
    pickResult = platform::Error{u"size-exceeded"_s, u"too large"_s};
    ImagePickerDialog& picker = openPicker({.currentUrl = u"avatars/_CAU_001.png"_s});
    ASSERT_TRUE(clickCell(others(), ImagePickerModel::kAddTileName));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(picker.selectedUrl(), u"avatars/_CAU_001.png"_s);
    EXPECT_EQ(toasts(), 1);
}

// An upload that failed for good leaves no entry pointing at nothing.
TEST_F(ImagePickerTest, AnUploadThatFailedForGoodLeavesTheGallery) {
    ImagePickerDialog& picker = openPicker({});
    ASSERT_TRUE(clickCell(others(), ImagePickerModel::kAddTileName));
    ASSERT_EQ(added.size(), 1u);
    ASSERT_TRUE(failureListener);
    failureListener(u"https://127.0.0.1:1/other.jpg"_s);  // not this dialog's
    EXPECT_TRUE(removed.empty());
    // Matched by address but removed by id: the entry to drop is the one added under the upload's
    // name, picked[0]. It was also the selected picture, so the selection is emptied.
    failureListener(u"https://127.0.0.1:1/new.jpg"_s);
    EXPECT_EQ(removed, std::vector<QString>{picked[0]});
    EXPECT_FALSE(picker.selectedUrl().has_value());
    EXPECT_EQ(toasts(), 1);
}

TEST_F(ImagePickerTest, AManagerDeletesAFamilyPictureAfterConfirming) {
    ImagePickerDialog& picker = openPicker({.currentUrl = pickerAccount()[0].url});
    const QModelIndex own = others().indexNamed(u"tid_image_a1"_s);
    ASSERT_TRUE(own.data(ImagePickerModel::DeletableRole).toBool());
    EXPECT_FALSE(others().indexNamed(u"tid_image_s1"_s).data(ImagePickerModel::DeletableRole).toBool());
    const QRect cell = others().visualRect(own);
    // The point lies 16 pixels in from the right and top edges of the cell, where the delete
    // button sits.
    ASSERT_TRUE(clickCell(others(), u"tid_image_a1"_s, QPoint(cell.width() - 16, 16)));  // its corner button
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(removed, std::vector<QString>{u"a1"_s});
    EXPECT_FALSE(picker.selectedUrl().has_value());
    EXPECT_EQ(toasts(), 1);
    confirmDelete = false;
    // The fake only records removals, so a1 is still in the gallery and the same address can be
    // tried again. With the answer no, the count stays at one.
    picker.deleteAccountImage(pickerAccount()[0].url);
    testing_support::drainEvents();
    EXPECT_EQ(removed.size(), 1u);
}

}  // namespace
