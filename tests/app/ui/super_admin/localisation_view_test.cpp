#include "app/ui/super_admin/localisation_view.h"

#include "app/root/staff_page_table.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/typed_rows.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// What the saver was handed.
class LocalisationCapturingSaver : public CsvFileSaver {
public:
    void save(QWidget*, const QString& proposedName, const QByteArray& bytes,
              std::function<void(std::optional<QString>)> done) override {
        names.append(proposedName);
        saved.push_back(bytes);
        done(std::nullopt);
    }
    QStringList names;
    std::vector<QByteArray> saved;
};

// The CSV: the header, then the languages in the order chosen; fields quoted as CSV asks,
// a value a spreadsheet would run as a formula guarded; a language without texts adds no
// line.
TEST(LocalisationViewCsv, LanguagesInOrderQuotedAndGuarded) {
    const QStringList header{u"Language"_s, u"Page"_s, u"Key"_s, u"Value"_s};
    const QByteArray file = LocalisationView::csvOf(
        header, {{LangEnum::UK, {LocalisationNew(u"p"_s, u"a"_s, u"Привіт, \"світ\""_s, LangEnum::UK)}},
                 {LangEnum::FI, {}},
                 {LangEnum::EN,
                  {LocalisationNew(u"p"_s, u"a"_s, u"Hello "_s, LangEnum::EN, u"not exported"_s),
                   LocalisationNew(u"p"_s, u"b"_s, u"=HYPERLINK(\"x\")"_s, LangEnum::EN),
                   LocalisationNew(u"p"_s, u"c"_s, u"two\nlines"_s, LangEnum::EN)}}});
    EXPECT_EQ(QString::fromUtf8(file), u"Language,Page,Key,Value\r\n"
                                       u"uk,p,a,\"Привіт, \"\"світ\"\"\"\r\n"
                                       u"en,p,a,\"Hello \"\r\n"
                                       u"en,p,b,\"'=HYPERLINK(\"\"x\"\")\"\r\n"
                                       u"en,p,c,\"two\nlines\""_s);
    EXPECT_FALSE(file.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(LocalisationView::csvOf(header, {{LangEnum::JA, {}}}), QByteArray("Language,Page,Key,Value"));
}

TEST(LocalisationViewValue, ValuesAreCutAfterTwoHundredCharacters) {
    EXPECT_EQ(LocalisationView::shownValue(u"short"_s), u"short"_s);
    EXPECT_EQ(LocalisationView::shownValue(QString(200, u'a')), QString(200, u'a'));
    EXPECT_EQ(LocalisationView::shownValue(QString(201, u'a')), QString(200, u'a') + u"..."_s);
}

struct LocalisationEditorCall {
    std::optional<QString> textId;
    std::optional<QString> pageKey;
    std::optional<QString> textKey;
};

// The page over stand-in collections, language choice and editor.
class LocalisationViewTest : public testing_support::ScreenTest {
protected:
    LocalisationView* open(bool canAdd = false) {
        LocalisationView::Dependencies d;
        d.stream = [this](LangEnum language, std::function<void(const LocalisationView::Texts&)> onTexts) {
            streamed.push_back(language);
            onTexts(std::vector<LocalisationNew>{
                LocalisationNew(u"page"_s, u"greeting"_s, u"Hi"_s, language, u"Said first"_s),
                LocalisationNew(u"page"_s, u"farewell"_s, u"Bye"_s, language)});
            return platform::Subscription();
        };
        d.getAllByLang = [this](LangEnum language) -> QCoro::Task<LocalisationView::Texts> {
            read.push_back(language);
            if (language == failingLanguage) co_return platform::Error{u"unavailable"_s, u"refused"_s};
            co_return std::vector<LocalisationNew>{LocalisationNew(u"page"_s, u"greeting"_s, u"Hi"_s, language)};
        };
        d.chooseLanguages = [this](QWidget*) -> QCoro::Task<std::optional<std::vector<LangEnum>>> {
            // A copy: returning the member itself would move it out.
            const std::optional<std::vector<LangEnum>> answer = choice;
            co_return answer;
        };
        d.openEditor = [this](QWidget*, std::optional<LocalisationNew> text, std::optional<QString> pageKey,
                              std::optional<QString> textKey) -> QCoro::Task<bool> {
            editorCalls.push_back({text ? std::optional<QString>(text->id()) : std::nullopt, pageKey, textKey});
            co_return false;
        };
        d.showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); };
        d.canAdd = canAdd;
        d.initialLanguage = LangEnum::EN;
        d.table.fileSaver = saver;
        view = show(new LocalisationView(std::move(d)));
        waitForRows();
        return view;
    }
    void waitForRows() {
        ASSERT_TRUE(waitUntil([&] {
            AdvancedTableWidget* table = view->table();
            return table && table->engine().shownItems().has_value() && !table->engine().isPassRunning() &&
                   table->engine().allCount() == 2;
        }));
    }
    // The control a column's cell shows for `row` while it is hovered.
    QWidget* cellControl(const QString& column, int row) {
        AdvancedTableWidget* table = view->table();
        const CellWidget* cell = table->engine().column(locText(u"page_super_admin"_s, column));
        EXPECT_TRUE(cell && cell->cellEditor);
        return cell->cellEditor(view, *table->engine().allItems(), row);
    }

    LocalisationView* view = nullptr;
    std::shared_ptr<LocalisationCapturingSaver> saver = std::make_shared<LocalisationCapturingSaver>();
    std::vector<LangEnum> streamed;
    std::vector<LangEnum> read;
    std::optional<LangEnum> failingLanguage;
    std::optional<std::vector<LangEnum>> choice;
    std::vector<LocalisationEditorCall> editorCalls;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// Download writes the languages in the order ticked, under the header in the staff
// member's language; a cancelled choice and a failed read write no file.
TEST_F(LocalisationViewTest, DownloadsTheChosenLanguages) {
    open();
    run(view->download());
    EXPECT_TRUE(saver->saved.empty());
    choice = std::vector<LangEnum>{LangEnum::UK, LangEnum::EN};
    run(view->download());
    ASSERT_EQ(saver->saved.size(), 1u);
    const QStringList lines = QString::fromUtf8(saver->saved[0]).split(u"\r\n"_s);
    EXPECT_EQ(lines, (QStringList{LocalisationView::csvHeader().join(u','), u"uk,page,greeting,Hi"_s,
                                  u"en,page,greeting,Hi"_s}));
    EXPECT_EQ(LocalisationView::csvHeader().first(), locText(u"page_super_admin"_s, u"label_locale_key"_s));
    EXPECT_TRUE(saver->names[0].endsWith(u".csv"_s));
    failingLanguage = LangEnum::EN;
    run(view->download());
    EXPECT_EQ(saver->saved.size(), 1u);
    EXPECT_EQ(read.size(), 4u);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
}

// The copy buttons open the editor for a new text: with the page key only, or with the
// page key and the text key followed by "_copy"; a row opens the text itself.
TEST_F(LocalisationViewTest, CopyButtonsAndRowsOpenTheEditor) {
    open();
    const TableRows& rows = *view->table()->engine().allItems();
    const int greeting = typed_table::rowAt<LocalisationNew>(rows, 0).textKey == u"greeting" ? 0 : 1;
    QWidget* pageCell = cellControl(u"localisation_page_key"_s, greeting);
    auto* copyPage = pageCell->findChild<QAbstractButton*>(u"tid_localisation_copy_page_page_greeting"_s);
    ASSERT_TRUE(copyPage);
    // A text with a comment shows it behind an information mark.
    EXPECT_TRUE(pageCell->findChild<QWidget*>(u"tid_localisation_comment_page_greeting"_s));
    copyPage->click();
    QWidget* keyCell = cellControl(u"localisation_text_key"_s, greeting);
    auto* copyKey = keyCell->findChild<QAbstractButton*>(u"tid_localisation_copy_text_page_greeting"_s);
    ASSERT_TRUE(copyKey);
    copyKey->click();
    ASSERT_TRUE(waitUntil([&] { return editorCalls.size() == 2; }));
    EXPECT_FALSE(editorCalls[0].textId);
    EXPECT_EQ(editorCalls[0].pageKey, u"page"_s);
    EXPECT_FALSE(editorCalls[0].textKey);
    EXPECT_EQ(editorCalls[1].pageKey, u"page"_s);
    EXPECT_EQ(editorCalls[1].textKey, u"greeting_copy"_s);
    delete pageCell;
    delete keyCell;
}

// Another language builds a new table over that language's list: search and filters
// start afresh.
TEST_F(LocalisationViewTest, AnotherLanguageStartsAFreshTable) {
    open();
    auto* search = view->table()->findChild<QLineEdit*>(u"tid_table_widget::search"_s);
    ASSERT_TRUE(search);
    search->setText(u"bye"_s);
    EXPECT_EQ(search->text(), u"bye"_s);
    const AdvancedTableWidget* english = view->table();
    view->showLanguage(LangEnum::DE);
    waitForRows();
    EXPECT_NE(view->table(), english);
    EXPECT_EQ(streamed.back(), LangEnum::DE);
    EXPECT_TRUE(view->table()->findChild<QLineEdit*>(u"tid_table_widget::search"_s)->text().isEmpty());
    EXPECT_TRUE(view->table()->engine().activeFilters().empty());
    checkModel(view->table()->rowsView());
    grab(*view, u"localisation_view_de"_s);
}

// Add is offered only in builds that are neither production nor staging.
TEST_F(LocalisationViewTest, AddOnlyOutsideProductionAndStaging) {
    open(false);
    EXPECT_TRUE(find(u"global::btn_download"_s));
    EXPECT_TRUE(find(u"global::btn_upload"_s));
    EXPECT_FALSE(find(u"global::btn_add_localisation"_s));
    closeWindow();
    open(true);
    EXPECT_TRUE(find(u"global::btn_add_localisation"_s));
}

// The staff page table builds the page for "/localisation".
TEST_F(LocalisationViewTest, TheStaffRouteBuildsThePage) {
    QWidget* page = show(StaffPageTable::makePage(container(), u"/localisation"_s, nullptr));
    EXPECT_TRUE(qobject_cast<LocalisationView*>(page));
}

}  // namespace
