/*
 * Shows the texts of one language in a table and lets staff add, copy, edit, upload and download
 * them. Choosing another language replaces the whole table, so all that depends on the language is
 * set up in buildTable(). A tap on a row, the copy buttons and the add button all end in
 * openEditor() and differ only in what they pass; changes come back through the live stream. The
 * download is separate from the table: it reads each chosen language in turn and saves them as one
 * CSV file.
 */
#include "app/ui/super_admin/localisation_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_one_line.h"
#include "app/widget/table/csv_writer.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/lang_badge_colors.h"
#include "app/widget/tooltip/advanced_tooltip.h"
#include "app/widget/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kLocalisationCopyGlyph = 0xe14d;      // content_copy
constexpr char16_t kLocalisationInfoGlyph = 0xe88e;      // info
constexpr char16_t kLocalisationDownloadGlyph = 0xf090;  // download
constexpr char16_t kLocalisationUploadGlyph = 0xf09b;    // upload
constexpr char16_t kLocalisationAddGlyph = 0xe145;       // add

// For the texts of this page's own section; shared ones such as the button labels are read from
// "global" directly.
QString localisationViewText(const QString& key) { return locText(u"page_super_admin"_s, key); }

// Gives a reference into the rows, so code that needs the text for longer must copy it, as a row
// tap does by passing it to openEditor() by value. The rows must hold LocalisationNew, as those
// made in buildTable() do.
const LocalisationNew& localisationRowAt(const TableRows& rows, int row) {
    return typed_table::rowAt<LocalisationNew>(rows, row);
}

// A comment of spaces alone counts as none. A true result also means the optional is filled, which
// the callers rely on when they read *comment.
bool localisationHasComment(const LocalisationNew& text) {
    return text.comment && !text.comment->trimmed().isEmpty();
}

// The order in which the dropdown offers the languages. A language missing here cannot be picked
// for the table.
const std::vector<LangEnum>& localisationViewLanguages() {
    static const std::vector<LangEnum> order = {LangEnum::EN, LangEnum::UK, LangEnum::ES, LangEnum::PT,
                                                LangEnum::DE, LangEnum::FR, LangEnum::FI, LangEnum::JA};
    return order;
}

// A key cell's text, after the comment's mark when there is one.
void localisationPaintKey(QPainter& painter, const QStyleOptionViewItem& option, const QString& text, bool marked) {
    // The painter's font and pen are changed below, so its state is saved and put back for
    // whatever is painted next.
    painter.save();
    // The 8 px on the left equal the margin in the cell's editor widget, and 36 px stay free on
    // the right. A cell 200 px wide leaves 156 for the text, or 132 once the mark has taken 24.
    QRect box = option.rect.adjusted(8, 0, -36, 0);
    if (marked) {
        painter.setFont(MaterialIcons::font(18));
        painter.setPen(KitColors::kPrimary);
        painter.drawText(QRect(box.left(), box.top(), 20, box.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(kLocalisationInfoGlyph));
        box.setLeft(box.left() + 24);
    }
    // Set before the text is shortened, because the font metrics are those of the painter's
    // current font; with the icon font still set the cut would fall in the wrong place.
    painter.setFont(KitFonts::regular(13));
    painter.setPen(KitColors::kText);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
    painter.restore();
}

// Leaves the antialiasing, pen and font changed, so the caller has to save and restore the painter
// around it.
void localisationPaintBadge(QPainter& painter, const QRectF& badge, LangEnum language) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(badge, 6, 6);
    painter.fillPath(path, LangBadgeColors::of(language));
    painter.setPen(LangBadgeColors::textOn(language));
    painter.setFont(KitFonts::bold(11));
    painter.drawText(badge, Qt::AlignCenter, LangEnumExt::code(language).toUpper());
}

}  // namespace

// The order must match the fields that csvOf() writes: language, page key, text key, value.
QStringList LocalisationView::csvHeader() {
    return {localisationViewText(u"label_locale_key"_s), localisationViewText(u"localisation_page_key"_s),
            localisationViewText(u"localisation_text_key"_s), localisationViewText(u"label_locale_value"_s)};
}

// Puts all languages in one flat list and repeats the code on each line, so an English text "Hi"
// under home and title becomes en, home, title, Hi. Comments are not written. A language without
// texts adds no line, and with no languages only the header remains.
QByteArray LocalisationView::csvOf(const QStringList& header,
                                   const std::vector<std::pair<LangEnum, std::vector<LocalisationNew>>>& languages) {
    std::vector<QStringList> lines{header};
    for (const auto& [language, texts] : languages) {
        const QString code = LangEnumExt::code(language).toLower();
        for (const LocalisationNew& text : texts) lines.push_back({code, text.pageKey, text.textKey, text.value});
    }
    // The writer quotes as CSV asks and keeps a value starting with "=" from running as a formula.
    return CsvWriter::bytes(lines);
}

// Removes the Markdown before cutting, so the limit counts visible characters and no marker is cut
// in half. A text of exactly kValueCut characters stays whole; one more and it is cut to that
// length, with three dots added.
QString LocalisationView::shownValue(const QString& value) {
    const QString plain = MarkdownOneLine::plainText(value);
    return plain.size() > kValueCut ? plain.left(kValueCut) + u"..."_s : plain;
}

// The language is read from the member because the parameter has already been moved from. Members
// are initialised in the order of their declaration, so dependencies_ must stay declared before
// language_.
LocalisationView::LocalisationView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), language_(dependencies_.initialLanguage) {
    setObjectName(u"tid_localisation_view"_s);
    setAccessibleName(u"LocalisationView"_s);
    TablePageCard card = addTablePageCard(this, u"tid_localisation_card"_s);
    // Has to be set before buildTable(), which adds the table to this column.
    column_ = card.column;
    buildTable();
}

// Picking the language already shown leaves the table as it is, so it is not built anew for
// nothing.
void LocalisationView::showLanguage(LangEnum language) {
    if (language == language_ && table_) return;
    language_ = language;
    buildTable();
}

// Called for each new table, so the dropdown starts at the language that table shows. A change
// goes to showLanguage(), which replaces the very table this dropdown sits in.
QWidget* LocalisationView::languageChoice(QWidget* parent) {
    auto* choice = new InputDropdownField<LangEnum>(
        {.label = localisationViewText(u"select_languages_to_download"_s),
         .items = localisationViewLanguages(),
         .value = language_,
         .onChanged = [this](const LangEnum& language) { showLanguage(language); },
         .itemLabel = [](const LangEnum& language) { return LangEnumExt::title(language); },
         .id = u"tid_localisation_language"_s},
        parent);
    choice->setFixedWidth(148);
    choice->setAccessibleName(localisationViewText(u"select_languages_to_download"_s));
    return choice;
}

// Builds the buttons at the head of the table. Each runs a coroutine on press: download, upload
// or, where adding is allowed, the editor.
QWidget* LocalisationView::actions(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Captures by reference, which is fine because it is called only inside this method; the `run`
    // functions are moved into the buttons and outlive it.
    const auto button = [&](const QString& key, const ButtonStyle& style, int width, const QString& tooltip,
                            char16_t glyph, std::function<QCoro::Task<void>()> run) {
        auto* made = new ProgressButton({.testId = u"global::"_s + key,
                                         .onPressedAsync = std::move(run),
                                         .style = style,
                                         .text = locText(u"global"_s, key),
                                         .icon = glyph,
                                         .height = 36,
                                         .width = width,
                                         .tooltip = localisationViewText(tooltip),
                                         .iconSize = 18},
                                        box);
        row->addWidget(made);
    };
    button(u"btn_download"_s, ButtonStyles::GREEN_OUTLINED(), 120, u"tooltip_download_localisations"_s,
           kLocalisationDownloadGlyph, [this] { return download(); });
    button(u"btn_upload"_s, ButtonStyles::DANGER_OUTLINED(), 120, u"tooltip_upload_localisations"_s,
           kLocalisationUploadGlyph, [this]() -> QCoro::Task<void> {
               // Calling an empty std::function would throw, so without a picker the button gets a
               // task that ends at once. That inner coroutine captures nothing, so it does not
               // matter that its lambda is gone after the call.
               if (!dependencies_.pickUploadFile) return []() -> QCoro::Task<void> { co_return; }();
               return dependencies_.pickUploadFile(this);
           });
    // With all three arguments empty the editor is asked for a new text with no keys filled in.
    if (dependencies_.canAdd)
        button(u"btn_add_localisation"_s, ButtonStyles::PRIMARY_OUTLINED(), 160, u"tooltip_add_new_localisation"_s,
               kLocalisationAddGlyph, [this] { return openEditor(std::nullopt, std::nullopt, std::nullopt); });
    return box;
}

// Retires the old table, describes the new one in `settings` and adds it to the column. The
// lambdas stored in the settings run after this method has returned, so they capture by value.
void LocalisationView::buildTable() {
    if (table_) {
        // The language choice inside the old table may be what asked for the new one.
        column_->removeWidget(table_);
        // Deletion waits for the event loop, so the old table is hidden now; otherwise it could
        // still be seen along with the new one.
        table_->hide();
        table_->deleteLater();
    }
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"localisation_table_"_s + LangEnumExt::code(language_);
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.engine.dataThrottleMs = 0;
    // A copy for the stream below. language_ moves on when another is chosen, while a table must
    // keep asking for the language it was built for.
    const LangEnum language = language_;
    // Ignores the filter entries it is given and passes on all texts of the language. Without a
    // stream there is no subscription.
    settings.engine.itemsStream = [this, language](const std::vector<TableFilterEntry>&, TableEngine::DataHandler onData)
        -> std::optional<platform::Subscription> {
        if (!dependencies_.stream) return std::nullopt;
        return dependencies_.stream(language, [onData](const Texts& texts) {
            // A list that cannot be read shows no rows.
            onData(typed_table::rowsOf(texts ? *texts : std::vector<LocalisationNew>()));
        });
    };
    settings.leadingAction = [this](QWidget* parent) { return languageChoice(parent); };
    settings.headerAction = [this](QWidget* parent) { return actions(parent); };
    // The text is copied into the coroutine, so the editor does not depend on the rows, which the
    // live list may replace while it is open.
    settings.onRowTap = [this](const TableRows& rows, int row) {
        guarded(this, openEditor(localisationRowAt(rows, row), std::nullopt, std::nullopt), [] {});
    };
    settings.rowTestId = [](const TableRows& rows, int row) {
        return u"tid_localisation_"_s + localisationRowAt(rows, row).id();
    };

    // A copy opens the editor with no text, only keys, so it is a new entry and not a change to
    // the row. The page key cell passes its page key alone, the text key cell passes both.
    const auto copyButton = [this](QWidget* parent, const QString& id, const QString& pageKey,
                                   std::optional<QString> textKey) {
        auto* copy = new KsIconButton({.glyph = kLocalisationCopyGlyph,
                                       .onPressed =
                                           [this, pageKey, textKey] {
                                               guarded(this, openEditor(std::nullopt, pageKey, textKey), [] {});
                                           },
                                       .tooltip = localisationViewText(u"copy_localisation"_s),
                                       .iconSize = 16,
                                       .color = KitColors::kPrimary,
                                       .padding = 4},
                                      parent);
        copy->setObjectName(id);
        copy->setAccessibleName(copy->toolTip());
        return copy;
    };
    // The page key as real widgets: the comment's mark when there is one, a label whose text can
    // be selected, and the copy button. It captures copyButton by value because the column's
    // lambda keeps it after buildTable() ends.
    const auto keyCell = [copyButton](QWidget* parent, const LocalisationNew& text, const QString& shown,
                                      std::optional<QString> textKey, const QString& copyId) {
        auto* box = new QWidget(parent);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(8, 0, 4, 0);
        line->setSpacing(4);
        if (localisationHasComment(text))
            line->addWidget(new AdvancedTooltip({.id = u"tid_localisation_comment_"_s + text.id(),
                                                 .message = *text.comment,
                                                 .glyph = kLocalisationInfoGlyph,
                                                 .color = KitColors::kPrimary},
                                                box));
        auto* label = new QLabel(shown, box);
        // Without this QLabel guesses the format, and a key that looks like HTML would be shown as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFont(KitFonts::regular(13));
        line->addWidget(label, 1);
        line->addWidget(copyButton(box, copyId + text.id(), text.pageKey, std::move(textKey)));
        return box;
    };

    CellWidget page;
    page.columnName = localisationViewText(u"localisation_page_key"_s);
    page.filterType = FilterTypeEnum::ENUM;
    page.sortable = true;
    page.getValue = typed_table::valueOf<LocalisationNew>([](const LocalisationNew& t) { return t.pageKey; });
    page.cellToolTip = [](const TableRows& rows, int row) {
        const LocalisationNew& text = localisationRowAt(rows, row);
        return localisationHasComment(text) ? *text.comment : QString();
    };
    // Paints the same content that cellEditor builds from widgets, except the copy button, so a
    // change to how the cell looks belongs in both.
    page.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const LocalisationNew& text = localisationRowAt(rows, row);
        localisationPaintKey(painter, option, text.pageKey, localisationHasComment(text));
    };
    page.cellEditor = [keyCell](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const LocalisationNew& text = localisationRowAt(rows, row);
        return keyCell(parent, text, text.pageKey, std::nullopt, u"tid_localisation_copy_page_"_s);
    };
    settings.engine.columns.push_back(std::move(page));

    // Like the page column, but without the comment's mark, which is shown once per row.
    CellWidget key;
    key.columnName = localisationViewText(u"localisation_text_key"_s);
    key.filterType = FilterTypeEnum::ENUM;
    key.sortable = true;
    key.getValue = typed_table::valueOf<LocalisationNew>([](const LocalisationNew& t) { return t.textKey; });
    key.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        localisationPaintKey(painter, option, localisationRowAt(rows, row).textKey, false);
    };
    key.cellEditor = [copyButton](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const LocalisationNew& text = localisationRowAt(rows, row);
        auto* box = new QWidget(parent);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(8, 0, 4, 0);
        auto* label = new QLabel(text.textKey, box);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFont(KitFonts::regular(13));
        line->addWidget(label, 1);
        // Suggests a new text key on the same page: "title" becomes "title_copy", so the copy does
        // not start with the key of its source.
        line->addWidget(copyButton(box, u"tid_localisation_copy_text_"_s + text.id(), text.pageKey,
                                   text.textKey + u"_copy"_s));
        return box;
    };
    settings.engine.columns.push_back(std::move(key));

    // The value column, given a width of 3. What it displays is the shortened text from
    // shownValue(), while getValue keeps the full one.
    CellWidget value;
    value.columnName = localisationViewText(u"label_locale_value"_s);
    value.width = 3;
    // Two entries for one cell, the full value and the comment, which is an empty string when
    // there is none.
    value.getValue = typed_table::valueOf<LocalisationNew>([](const LocalisationNew& t) {
        return std::vector<TableValue>{TableValue(t.value), TableValue(t.comment.value_or(QString()))};
    });
    value.cellText = [](const TableRows& rows, int row) { return shownValue(localisationRowAt(rows, row).value); };
    value.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const LocalisationNew& text = localisationRowAt(rows, row);
        painter.save();
        const QRect box = option.rect.adjusted(8, 0, -8, 0);
        // Centred by starting 10 px above the middle at a height of 20. The text begins 40 px in,
        // which leaves a gap of 8 after the badge's 32; in a cell 300 px wide it gets 244.
        const QRectF badge(box.left(), box.center().y() - 10, 32, 20);
        localisationPaintBadge(painter, badge, text.locale);
        // The badge left its own bold font and colour on the painter, so both are set again before
        // the text is measured and drawn.
        painter.setFont(KitFonts::regular(13));
        painter.setPen(KitColors::kText);
        const QRect shown = box.adjusted(40, 0, 0, 0);
        painter.drawText(shown, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(shownValue(text.value), Qt::ElideRight, shown.width()));
        painter.restore();
    };
    settings.engine.columns.push_back(std::move(value));

    // The narrow layout has two lines: the two keys side by side, then the value with the language
    // code as its label.
    settings.mobileCardCells = [](const TableRows& rows, int row) {
        const LocalisationNew& text = localisationRowAt(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{localisationViewText(u"localisation_page_key"_s), text.pageKey, 1},
             {localisationViewText(u"localisation_text_key"_s), text.textKey, 1}},
            {{LangEnumExt::code(text.locale).toUpper(), shownValue(text.value), 1}}};
    };
    // The settings are moved into the table, so each column and handler has to be in place before
    // this line.
    auto* table = new AdvancedTableWidget(std::move(settings), dependencies_.table, this);
    table_ = table;
    column_->addWidget(table, 1);
}

// The shared way into the editor: a text alone edits it, keys alone start a copy, and nothing
// starts a blank one. The arguments are taken by value because the coroutine outlives the caller's
// row. After the wait it touches no member, so it needs no check that the page still exists.
QCoro::Task<void> LocalisationView::openEditor(std::optional<LocalisationNew> text, std::optional<QString> pageKey,
                                               std::optional<QString> textKey) {
    if (!dependencies_.openEditor) co_return;
    // The table's live list shows what the editor changed.
    auto opening = dependencies_.openEditor(this, std::move(text), std::move(pageKey), std::move(textKey));
    co_await std::move(opening);
}

// Asks for the languages, reads them one after another and saves a single file. The page may be
// closed during any wait, so `self` is checked after each one before a member is used.
QCoro::Task<void> LocalisationView::download() {
    if (!dependencies_.chooseLanguages || !dependencies_.getAllByLang) co_return;
    const QPointer<LocalisationView> self(this);
    auto choosing = dependencies_.chooseLanguages(this);
    const std::optional<std::vector<LangEnum>> chosen = co_await std::move(choosing);
    // A cancelled choice and an empty one both end here without a message.
    if (!self || !chosen || chosen->empty()) co_return;
    const QStringList header = csvHeader();
    std::vector<std::pair<LangEnum, std::vector<LocalisationNew>>> languages;
    // The file follows the order in which the languages were chosen. Lists are gathered in memory
    // and nothing is written until the last one has been read.
    for (const LangEnum language : *chosen) {
        auto reading = self->dependencies_.getAllByLang(language);
        Texts texts = co_await std::move(reading);
        if (!self) co_return;
        // A read that fails ends the download without a file.
        if (!texts) {
            if (self->dependencies_.showToast)
                self->dependencies_.showToast(locText(u"global"_s, u"export_failed"_s), ToastType::ERROR);
            co_return;
        }
        languages.emplace_back(language, std::move(*texts));
    }
    // The saver given with the table's dependencies comes first; the native one is made only when
    // there is none.
    std::shared_ptr<CsvFileSaver> saver = self->dependencies_.table.fileSaver;
    if (!saver) saver = std::make_shared<NativeCsvFileSaver>();
    const QString name = u"localisations.csv"_s;
    // Copied out because the save may finish after the page is gone, and the callback then needs
    // no member.
    auto showToast = self->dependencies_.showToast;
    // An error gives a toast; a file saved without one is not announced here.
    saver->save(self, name, csvOf(header, languages), [showToast](std::optional<QString> error) {
        if (error && showToast) showToast(locText(u"global"_s, u"export_failed"_s), ToastType::ERROR);
    });
}
