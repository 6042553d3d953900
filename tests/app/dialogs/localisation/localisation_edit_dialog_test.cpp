/*
 * Tests the dialog that edits one text in all its languages, with reads, writes and removals going
 * through the collection code to the test back end. open() wires the dialog's dependencies:
 * storage calls go through texts(), while confirmation, toasts and, by default, translation are
 * recorded and answered from fixture fields. A typical test seeds texts with store(), opens the
 * dialog, waits for loading when it edits an existing text, then runs save, remove or translate
 * and reads the outcome back with stored(). The field result tells how the dialog ended and stays
 * empty while it is open.
 */
#include "app/dialogs/localisation/localisation_edit_dialog.h"

#include "app/constants/generated_environment.h"
#include "app/services/localisation_collections.h"
#include "app/services/translate_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "platform/value/value_json.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// The editor over the per-language collections of a fresh back end; the confirmation and
// the machine translation answer what the test prepared, and one language's write can
// be made to fail.
class LocalisationEditDialogTest : public testing_support::ScreenTest {
protected:
    // Built on first use and then shared, so seeded texts and the dialog's own writes land in the
    // same collections.
    LocalisationCollections& texts() {
        if (!texts_) texts_ = std::make_unique<LocalisationCollections>(*backend().serverFirestore());
        return *texts_;
    }
    // ASSERT_TRUE leaves only this helper when a write fails; the calling test is marked failed
    // but runs on.
    void store(const LocalisationNew& text) { ASSERT_TRUE(run(texts().save(text))); }
    // A failed read gives nullopt just as a missing document does, so an expected absence does not
    // tell the two apart.
    std::optional<LocalisationNew> stored(const QString& id, LangEnum language) {
        auto found = run(texts().getById(id, language));
        return found ? *found : std::nullopt;
    }
    // The lambdas read failingLanguage, confirm and translates on each call, so a test may change
    // them while the dialog is open. The translator is chosen only here and must be set before.
    LocalisationEditDialog* open(LocalisationEditDialog::Start start) {
        LocalisationEditDialog::Dependencies d;
        d.getById = [this](QString id, LangEnum language) { return texts().getById(std::move(id), language); };
        d.save = [this](LocalisationNew text) -> QCoro::Task<platform::Expected<void>> {
            if (text.locale == failingLanguage) co_return platform::Error{u"unavailable"_s, u"refused"_s};
            auto saving = texts().save(std::move(text));
            co_return co_await std::move(saving);
        };
        d.remove = [this](QString id, LangEnum language) { return texts().remove(std::move(id), language); };
        if (translator)
            d.translate = [this](QString text, QString from, QString to) {
                return translator->translate(std::move(text), std::move(from), std::move(to));
            };
        else
            d.translate = [this](QString text, QString from, QString to) -> QCoro::Task<std::optional<QString>> {
                // Logged even when no answer follows, as source, target and text: en>de:Good
                // morning. The fake's answer to that is DE Good morning.
                translations.append(from + u">"_s + to + u":"_s + text);
                if (!translates) co_return std::nullopt;
                co_return to.toUpper() + u" "_s + text;
            };
        d.confirm = [this](QWidget*, QString title, QString) -> QCoro::Task<bool> {
            asked.append(title);
            co_return confirm;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        dialog = show(new LocalisationEditDialog(std::move(d), std::move(start)));
        // Closing with no value and closing with false both store false; only a dialog that has
        // not finished leaves result empty.
        QObject::connect(dialog, &DialogFrame::finished,
                         [this](const BlurredPopup::Result& r) { result = r && r->toBool(); });
        return dialog;
    }
    // Closes the window first, while the fields and collections that the dialog's callbacks reach
    // through this fixture still exist.
    void TearDown() override {
        closeWindow();
        ScreenTest::TearDown();
    }
    void typeKeys(const QString& page, const QString& key) {
        dialog->pageKeyField()->setText(page);
        dialog->textKeyField()->setText(key);
    }

    std::unique_ptr<LocalisationCollections> texts_;
    LocalisationEditDialog* dialog = nullptr;
    // As an optional it counts as true in a condition once the dialog has finished, whatever the
    // answer: EXPECT_FALSE(result) means not finished, and a false answer needs EXPECT_EQ(result,
    // false).
    std::optional<bool> result;
    std::optional<LangEnum> failingLanguage;
    QStringList asked;
    QStringList translations;
    bool confirm = true;
    bool translates = true;
    std::vector<std::pair<QString, ToastType>> toasts;
    // When set, the editor translates through the program's own translation client.
    std::unique_ptr<TranslateService> translator;
};

// A new text writes a document in each of the eight collections, empty values too, and
// its comment only into English.
TEST_F(LocalisationEditDialogTest, SavingWritesEveryLanguage) {
    open({});
    EXPECT_FALSE(dialog->isLoading());
    EXPECT_FALSE(dialog->deleteButton());
    run(dialog->save());
    EXPECT_FALSE(result);  // both keys are required
    EXPECT_TRUE(dialog->pageKeyField()->isInError());
    EXPECT_TRUE(dialog->textKeyField()->isInError());
    typeKeys(u"Global Page"_s, u"Hello"_s);
    dialog->commentField()->setText(u"Greeting"_s);
    dialog->setValue(LangEnum::EN, u"Hello"_s);
    dialog->setValue(LangEnum::DE, u"Hallo"_s);
    run(dialog->save());
    ASSERT_EQ(result, true);
    EXPECT_TRUE(asked.isEmpty());
    for (const LangEnum language : LocalisationEditDialog::languages()) {
        // The id joins both keys in lower case with underscores: Global Page and Hello give
        // global_page_hello. The page key itself is stored as typed.
        const auto text = stored(u"global_page_hello"_s, language);
        ASSERT_TRUE(text) << LangEnumExt::code(language).toStdString();
        EXPECT_EQ(text->pageKey, u"Global Page"_s);
        // The six languages left blank must still have a document, with an empty value.
        EXPECT_EQ(text->value, language == LangEnum::EN   ? u"Hello"_s
                               : language == LangEnum::DE ? u"Hallo"_s
                                                          : QString());
        EXPECT_EQ(text->comment.has_value() && !text->comment->isEmpty(), language == LangEnum::EN);
    }
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, locText(u"page_super_admin"_s, u"snackbar_saved"_s));
}

struct LocalisationMoveCase {
    const char* name;
    QString page;
    QString key;
    QString id;  // where the text is afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure would print the raw bytes of the case.
void PrintTo(const LocalisationMoveCase& c, std::ostream* os) { *os << c.name; }

class LocalisationEditDialogMoves : public LocalisationEditDialogTest,
                                    public ::testing::WithParamInterface<LocalisationMoveCase> {};

// Case and surrounding blanks keep the id; other words move the text in every language.
TEST_P(LocalisationEditDialogMoves, ChangedKeysMoveTheTextOnlyWhenTheIdChanges) {
    const LocalisationMoveCase& c = GetParam();
    // Each language gets its own value, such as v-de or v-ja, so a copy from the wrong collection
    // shows up.
    for (const LangEnum language : LocalisationEditDialog::languages())
        store(LocalisationNew(u"page"_s, u"hello"_s, u"v-"_s + LangEnumExt::code(language), language));
    open({.text = LocalisationNew(u"page"_s, u"hello"_s, u"v-de"_s, LangEnum::DE)});
    // Only the German text is handed over; the other languages are read from their collections, so
    // the test waits before it types or saves.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    EXPECT_EQ(dialog->value(LangEnum::JA), u"v-ja"_s);
    typeKeys(c.page, c.key);
    run(dialog->save());
    ASSERT_EQ(result, true);
    for (const LangEnum language : LocalisationEditDialog::languages()) {
        const auto moved = stored(c.id, language);
        ASSERT_TRUE(moved) << LangEnumExt::code(language).toStdString();
        EXPECT_EQ(moved->value, u"v-"_s + LangEnumExt::code(language));
        // Where the id stays page_hello the text must still be there; where it becomes
        // page_hello_there the old documents must be gone.
        EXPECT_EQ(stored(u"page_hello"_s, language).has_value(), c.id == u"page_hello"_s);
    }
    EXPECT_TRUE(asked.isEmpty());
}

// Page with blanks around it and HELLO are trimmed and lowered back to page_hello, while the inner
// blank of hello there becomes an underscore and gives a new id. The case names contain blanks,
// which GoogleTest does not allow in test names, so they are only printed and the cases go by
// number.
INSTANTIATE_TEST_SUITE_P(
    Keys, LocalisationEditDialogMoves,
    ::testing::Values(LocalisationMoveCase{"same keys", u"page"_s, u"hello"_s, u"page_hello"_s},
                      LocalisationMoveCase{"case and blanks", u" Page "_s, u"HELLO"_s, u"page_hello"_s},
                      LocalisationMoveCase{"other words", u"page"_s, u"hello there"_s, u"page_hello_there"_s}));

// Keys that name an existing text ask before overwriting it; refusing writes nothing.
TEST_F(LocalisationEditDialogTest, OverwritingAnotherTextAsksFirst) {
    store(LocalisationNew(u"page"_s, u"taken"_s, u"Old"_s, LangEnum::EN, u"Keep"_s));
    open({.pageKey = u"page"_s});
    // Taken differs from the stored key only in case and so gives the same id, page_taken.
    typeKeys(u"page"_s, u"Taken"_s);
    dialog->setValue(LangEnum::EN, u"New"_s);
    confirm = false;
    run(dialog->save());
    EXPECT_FALSE(result);
    // The refusal must also end the saving state, because the second save below runs in the same
    // dialog.
    EXPECT_FALSE(dialog->isSaving());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(stored(u"page_taken"_s, LangEnum::EN)->value, u"Old"_s);
    confirm = true;
    run(dialog->save());
    EXPECT_EQ(result, true);
    EXPECT_EQ(stored(u"page_taken"_s, LangEnum::EN)->value, u"New"_s);
}

// Delete asks first and then removes the text from every language.
TEST_F(LocalisationEditDialogTest, DeletingAsksThenRemovesEveryLanguage) {
    for (const LangEnum language : LocalisationEditDialog::languages())
        store(LocalisationNew(u"page"_s, u"gone"_s, u"x"_s, language));
    open({.text = LocalisationNew(u"page"_s, u"gone"_s, u"x"_s, LangEnum::EN)});
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    ASSERT_TRUE(dialog->deleteButton());
    EXPECT_TRUE(dialog->deleteButton()->isVisible());
    confirm = false;
    run(dialog->remove());
    EXPECT_FALSE(result);
    EXPECT_TRUE(stored(u"page_gone"_s, LangEnum::FI));
    confirm = true;
    run(dialog->remove());
    EXPECT_EQ(result, true);
    for (const LangEnum language : LocalisationEditDialog::languages())
        EXPECT_FALSE(stored(u"page_gone"_s, language)) << LangEnumExt::code(language).toStdString();
    // Two questions for two calls: one per deletion, not one per language.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(toasts.back().first, locText(u"page_super_admin"_s, u"snackbar_deleted"_s));
}

// A write that fails keeps the dialog open, leaves saving, tells the staff member and
// deletes nothing under the old id.
TEST_F(LocalisationEditDialogTest, AFailedSaveKeepsTheDialogAndTheOldText) {
    for (const LangEnum language : LocalisationEditDialog::languages())
        store(LocalisationNew(u"page"_s, u"old"_s, u"x"_s, language));
    open({.text = LocalisationNew(u"page"_s, u"old"_s, u"x"_s, LangEnum::EN)});
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    typeKeys(u"page"_s, u"new"_s);
    // One refused write out of eight is enough: the text under page_old must then stay in every
    // language, so removal has to wait until the writes have succeeded.
    failingLanguage = LangEnum::PT;
    run(dialog->save());
    EXPECT_FALSE(result);
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_FALSE(dialog->closed());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    for (const LangEnum language : LocalisationEditDialog::languages())
        EXPECT_TRUE(stored(u"page_old"_s, language)) << LangEnumExt::code(language).toStdString();
}

// The translate button asks the translation server on loopback through the program's
// own client: English to the row's language, and its answer becomes the value.
TEST_F(LocalisationEditDialogTest, TranslatesThroughTheTranslationServer) {
    FakeHttpServer server;
    server.answer(u"/translate"_s, {200, R"({"translatedText": "Guten Morgen"})"});
    GeneratedEnvironment::set({{u"translateUrl"_s, server.base()}, {u"ksTranslateApiKey"_s, u"k1"}});
    // The client must exist before open(), which decides there whether the dialog calls it or the
    // fake.
    translator = std::make_unique<TranslateService>();
    open({});
    dialog->setValue(LangEnum::EN, u"Good morning"_s);
    run(dialog->translate(LangEnum::DE));
    EXPECT_EQ(dialog->value(LangEnum::DE), u"Guten Morgen"_s);
    const auto sent = platform::parseJson(QByteArrayView(server.lastBody));
    ASSERT_TRUE(sent && sent->asMap());
    EXPECT_EQ(*sent->asMap()->find(u"q"_s), platform::Value(u"Good morning"_s));
    EXPECT_EQ(*sent->asMap()->find(u"source"_s), platform::Value(u"en"_s));
    EXPECT_EQ(*sent->asMap()->find(u"target"_s), platform::Value(u"de"_s));
    // No engine behind the address: the value stays as it was.
    server.answer(u"/translate"_s, {503, R"({"error": "no engine"})"});
    dialog->setValue(LangEnum::FR, u"Bonjour"_s);
    run(dialog->translate(LangEnum::FR));
    EXPECT_EQ(dialog->value(LangEnum::FR), u"Bonjour"_s);
}

// Translate buttons appear once English is typed, never on English; an answer replaces
// the value, no answer leaves it.
TEST_F(LocalisationEditDialogTest, TranslatesFromEnglishOnly) {
    open({});
    EXPECT_FALSE(dialog->translateButton(LangEnum::DE));
    dialog->setValue(LangEnum::EN, u"  Good morning "_s);
    EXPECT_TRUE(dialog->translateButton(LangEnum::DE));
    EXPECT_FALSE(dialog->translateButton(LangEnum::EN));
    run(dialog->translate(LangEnum::DE));
    EXPECT_EQ(translations, QStringList{u"en>de:Good morning"_s});
    EXPECT_EQ(dialog->value(LangEnum::DE), u"DE Good morning"_s);
    translates = false;
    dialog->setValue(LangEnum::FR, u"Bonjour"_s);
    run(dialog->translate(LangEnum::FR));
    EXPECT_EQ(dialog->value(LangEnum::FR), u"Bonjour"_s);
    grab(*dialog, u"localisation_edit_dialog"_s);
    // Esc cancels: the dialog closes with false and writes nothing.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Compared with false, not tested as a condition: Esc must finish the dialog with an answer,
    // not leave result empty.
    EXPECT_EQ(result, false);
}

// A text opened from another language's table gets the English comment, so saving
// keeps it.
TEST_F(LocalisationEditDialogTest, TheEnglishCommentIsKept) {
    store(LocalisationNew(u"page"_s, u"hint"_s, u"Hint"_s, LangEnum::EN, u"For translators"_s));
    store(LocalisationNew(u"page"_s, u"hint"_s, u"Hinweis"_s, LangEnum::DE));
    open({.text = LocalisationNew(u"page"_s, u"hint"_s, u"Hinweis"_s, LangEnum::DE)});
    ASSERT_TRUE(waitUntil([&] { return !dialog->isLoading(); }));
    // The German document has no comment, so this one was loaded from the English one. Saving
    // writes the comment into English from this field, which is why the field must hold it by
    // then.
    EXPECT_EQ(dialog->commentField()->text(), u"For translators"_s);
    run(dialog->save());
    EXPECT_EQ(stored(u"page_hint"_s, LangEnum::EN)->comment, u"For translators"_s);
}

}  // namespace
