/*
 * Builds the staff page for release notes and release notifications as two live tables in tabs,
 * and runs the add, edit and delete flows behind them. Each table factory wires a stream, columns,
 * row taps and buttons into settings, and those handlers start the coroutines at the end. A
 * coroutine waits for a dialog or confirmation, then for the write, and hands the result to
 * tellFailure. Nothing here changes the rows after a write: the tables follow only what their
 * streams deliver. The page can be destroyed during any wait, so the coroutines hold a guarded
 * pointer to it and test it before going on.
 */
#include "app/ui/super_admin/releases/releases_view.h"

#include "app/constants/confirmation.h"
#include "app/constants/table_label.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kReleasesDeleteGlyph = 0xe872;  // delete
constexpr char16_t kReleasesAddGlyph = 0xe145;     // add
// Must equal the number of entries in both tabs and pages in the constructor, because tabOf and
// the initial index clamp to it. A third tab added without raising it could not be reached by
// either.
constexpr int kReleasesTabCount = 2;

// Returns a reference into rows, so it is good only while rows lives. Handlers that start a
// coroutine copy the record or its id first.
const ReleaseNote& releasesNoteAt(const TableRows& rows, int row) { return typed_table::rowAt<ReleaseNote>(rows, row); }

const ReleaseNotification& releasesNotificationAt(const TableRows& rows, int row) {
    return typed_table::rowAt<ReleaseNotification>(rows, row);
}

// Fixed words, not translated. The force-update column and the mobile card share this so that both
// show the same text.
QString releasesFlag(bool on) { return on ? u"true"_s : u"false"_s; }

// A column of the cell's record, filtered by value when asked.
template <typename T, typename F>
CellWidget releasesColumn(const QString& label, F text, bool filtered = false, double width = 1.0) {
    // T has to be named at the call, since no parameter reveals it, while F is deduced from the
    // lambda. The lambda supplies the column's value; a caller that wants different text in the
    // cell sets cellText afterwards, as the notification platform column does.
    CellWidget column;
    column.columnName = label;
    column.filterType = filtered ? FilterTypeEnum::ENUM : FilterTypeEnum::NONE;
    column.width = width;
    column.getValue = typed_table::valueOf<T>(text);
    return column;
}

}  // namespace

// With two tabs, "1" gives 1, "7" is clamped to 1 and "-3" to 0. Text that is not an int, such as
// "abc" or "1.5", gives 0, and so does a number too large for int: that fails to parse instead of
// clamping to the last tab.
int ReleasesView::tabOf(const std::optional<QString>& value) {
    if (!value) return 0;
    bool ok = false;
    const int index = value->toInt(&ok);
    if (!ok) return 0;
    return std::clamp(index, 0, kReleasesTabCount - 1);
}

ReleasesView::ReleasesView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_releases_view"_s);
    setAccessibleName(u"ReleasesView"_s);
    TablePageCard card = addTablePageCard(this, u"tid_releases_card"_s);
    // Tabs and pages are matched by position, so both lists must keep the same order. The pages
    // are given as factories that capture this page. initialTab is a plain int from the caller and
    // is clamped here because it need not have passed through tabOf.
    tabs_ = new MaterialTabsNew(
        {.tabs = {MaterialTab{locText(u"page_super_admin"_s, u"release_notes"_s)},
                  MaterialTab{locText(u"page_super_admin"_s, u"release_notifications"_s)}},
         .pages = {[this] { return notesTable(); }, [this] { return notificationsTable(); }},
         .initialIndex = std::clamp(dependencies_.initialTab, 0, kReleasesTabCount - 1),
         .queryKey = u"releases_tab"_s},
        card.card);
    card.column->addWidget(tabs_, 1);
}

// The key serves twice, as the end of the test id and as the text's key: "add_release_note" gives
// "page_super_admin::add_release_note". The handler returns its task to the button instead of
// starting it detached, so the button can follow the whole flow, dialog included.
QWidget* ReleasesView::addButton(QWidget* parent, const QString& key, std::function<QCoro::Task<void>()> onPressed) {
    return new ProgressButton({.testId = u"page_super_admin::"_s + key,
                               .onPressedAsync = std::move(onPressed),
                               .style = ButtonStyles::PRIMARY_OUTLINED(),
                               .text = locText(u"page_super_admin"_s, key),
                               .icon = kReleasesAddGlyph,
                               .height = 36},
                              parent);
}

QWidget* ReleasesView::deleteButton(QWidget* parent, const QString& id, std::function<void()> onPressed) {
    auto* button = new KsIconButton({.glyph = kReleasesDeleteGlyph,
                                     .onPressed = std::move(onPressed),
                                     .tooltip = locText(u"global"_s, u"delete"_s),
                                     .iconSize = 18,
                                     .color = KitColors::kSystemError,
                                     .padding = 5},
                                    parent);
    // The record's id keeps the names of buttons in different rows apart. A record without id
    // leaves just the prefix.
    button->setObjectName(u"tid_release_delete_"_s + id);
    button->setAccessibleName(locText(u"global"_s, u"delete"_s));
    return button;
}

QWidget* ReleasesView::notesTable() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"release_notes_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.engine.dataThrottleMs = 0;
    // The filter entries are ignored: the source delivers the full list whatever filters are set.
    // Without a source there is no subscription. onData is captured by value because the source
    // calls it long after this lambda has returned.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!dependencies_.notes) return std::nullopt;
        return dependencies_.notes([onData](const platform::Expected<std::vector<ReleaseNote>>& notes) {
            // A failed query shows no rows rather than a list it cannot vouch for.
            onData(typed_table::rowsOf(notes ? *notes : std::vector<ReleaseNote>()));
        });
    };
    std::vector<CellWidget> columns;
    columns.push_back(
        releasesColumn<ReleaseNote>(TableLabel::PLATFORM_NAME(), [](const ReleaseNote& n) { return n.getPlatformName(); },
                                    true));
    columns.push_back(releasesColumn<ReleaseNote>(TableLabel::VERSION_AND_BUILD(),
                                                  [](const ReleaseNote& n) { return n.versionWithBuild(); }));
    columns.push_back(releasesColumn<ReleaseNote>(TableLabel::PREAMBLE(), [](const ReleaseNote& n) { return n.preamble; },
                                                  false, 2.0));
    // The delete column has no heading and no value, and its text is empty, so the button is all
    // the cell shows.
    CellWidget remove;
    remove.width = 0.3;
    remove.cellText = [](const TableRows&, int) { return QString(); };
    remove.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        // The id is copied out of the row because the click comes later, when rows may have been
        // replaced by newer data.
        const QString id = releasesNoteAt(rows, row).id.value_or(QString());
        return deleteButton(parent, id, [this, id] { guarded(this, deleteNote(id), [] {}); });
    };
    columns.push_back(std::move(remove));
    settings.engine.columns = std::move(columns);
    settings.onRowTap = [this](const TableRows& rows, int row) {
        // editNote takes the note by value, so the coroutine keeps its own copy while the dialog
        // is open and the live list moves on.
        guarded(this, editNote(releasesNoteAt(rows, row)), [] {});
    };
    settings.rowTestId = [](const TableRows& rows, int row) {
        return u"tid_release_note_"_s + releasesNoteAt(rows, row).id.value_or(QString());
    };
    settings.mobileCardCells = [](const TableRows& rows, int row) {
        const ReleaseNote& note = releasesNoteAt(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{TableLabel::PLATFORM_NAME(), note.getPlatformName(), 1},
             {TableLabel::VERSION_AND_BUILD(), note.versionWithBuild(), 1}},
            {{TableLabel::PREAMBLE(), note.preamble, 1}}};
    };
    settings.headerAction = [this](QWidget* parent) {
        // An empty note has no id, which is what makes editNote add instead of update.
        return addButton(parent, u"add_release_note"_s, [this] { return editNote(ReleaseNote()); });
    };
    auto* table = new AdvancedTableWidget(std::move(settings), dependencies_.table);
    // Points to the table built last, whichever factory ran. It is a QPointer, so it turns null by
    // itself when that table is destroyed.
    table_ = table;
    return table;
}

QWidget* ReleasesView::notificationsTable() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"release_notifications_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.engine.dataThrottleMs = 0;
    // This source delivers a plain list with no error case, so the typed helper can turn it into
    // rows. The notes source delivers an Expected and has to be unwrapped by hand.
    settings.engine.itemsStream = typed_table::itemsStreamOf<ReleaseNotification>(
        [this](const std::vector<TableFilterEntry>&, std::function<void(std::vector<ReleaseNotification>)> onItems)
            -> std::optional<platform::Subscription> {
            if (!dependencies_.notifications) return std::nullopt;
            return dependencies_.notifications(
                [onItems](const std::vector<ReleaseNotification>& all) { onItems(all); });
        });
    std::vector<CellWidget> columns;
    CellWidget platform = releasesColumn<ReleaseNotification>(
        TableLabel::PLATFORM_NAME(), [](const ReleaseNotification& n) { return n.getPlatformName(); }, true);
    // The column's value, on which its filter works, stays getPlatformName(), while the cell shows
    // the stored platformName. The mobile card below shows platformName as well.
    platform.cellText = [](const TableRows& rows, int row) { return releasesNotificationAt(rows, row).platformName; };
    columns.push_back(std::move(platform));
    columns.push_back(releasesColumn<ReleaseNotification>(
        TableLabel::VERSION_AND_BUILD(), [](const ReleaseNotification& n) { return n.versionWithBuild(); }));
    columns.push_back(releasesColumn<ReleaseNotification>(
        TableLabel::FORCE_UPDATE(), [](const ReleaseNotification& n) { return releasesFlag(n.forceUpdate); }));
    // Groups are joined without a space: "a" and "b" show as "a,b", and an empty list as empty
    // text.
    columns.push_back(releasesColumn<ReleaseNotification>(
        TableLabel::RELEASE_GROUPS(), [](const ReleaseNotification& n) { return n.releaseGroup.join(u','); }));
    CellWidget remove;
    remove.width = 0.3;
    remove.cellText = [](const TableRows&, int) { return QString(); };
    remove.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const QString id = releasesNotificationAt(rows, row).id.value_or(QString());
        return deleteButton(parent, id, [this, id] { guarded(this, deleteNotification(id), [] {}); });
    };
    columns.push_back(std::move(remove));
    settings.engine.columns = std::move(columns);
    settings.onRowTap = [this](const TableRows& rows, int row) {
        guarded(this, editNotification(releasesNotificationAt(rows, row)), [] {});
    };
    settings.rowTestId = [](const TableRows& rows, int row) {
        return u"tid_release_notification_"_s + releasesNotificationAt(rows, row).id.value_or(QString());
    };
    settings.mobileCardCells = [](const TableRows& rows, int row) {
        const ReleaseNotification& n = releasesNotificationAt(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{TableLabel::PLATFORM_NAME(), n.platformName, 1}, {TableLabel::VERSION_AND_BUILD(), n.versionWithBuild(), 1}},
            {{TableLabel::RELEASE_GROUPS(), n.releaseGroup.join(u','), 1},
             {TableLabel::FORCE_UPDATE(), releasesFlag(n.forceUpdate), 2}}};
    };
    settings.headerAction = [this](QWidget* parent) {
        return addButton(parent, u"add_release_notification"_s,
                         [this] { return editNotification(ReleaseNotification()); });
    };
    auto* table = new AdvancedTableWidget(std::move(settings), dependencies_.table);
    table_ = table;
    return table;
}

// Success is silent. Saves and deletions share the one failure message, and without a showToast a
// failure goes untold.
void ReleasesView::tellFailure(bool stored) {
    if (!stored && dependencies_.showToast)
        dependencies_.showToast(locText(u"global"_s, u"message_save_failed"_s), ToastType::ERROR);
}

// Serves both adding and editing. Whoever supplies openNoteDialog must also supply addNote and
// updateNote, which are called without a check.
QCoro::Task<void> ReleasesView::editNote(ReleaseNote note) {
    if (!dependencies_.openNoteDialog) co_return;
    const QPointer<ReleasesView> self(this);
    auto opening = dependencies_.openNoteDialog(this, std::move(note));
    const std::optional<ReleaseNote> edited = co_await std::move(opening);
    // self is tested first, since the page may have gone while the dialog was open. A cancelled
    // dialog ends here with nothing written.
    if (!self || !edited) co_return;
    // This reference points into the page, so it may be used only up to the next co_await.
    const Dependencies& d = self->dependencies_;
    // The id is read from the record the dialog returns, not from the one passed in, so the dialog
    // must carry it through. With id "n1" this updates "n1"; without one it adds.
    auto writing = edited->id ? d.updateNote(*edited->id, edited->forRequest()) : d.addNote(edited->forRequest());
    const bool stored = co_await std::move(writing);
    if (self) self->tellFailure(stored);
}

QCoro::Task<void> ReleasesView::editNotification(ReleaseNotification notification) {
    if (!dependencies_.openNotificationDialog) co_return;
    const QPointer<ReleasesView> self(this);
    auto opening = dependencies_.openNotificationDialog(this, std::move(notification));
    const std::optional<ReleaseNotification> edited = co_await std::move(opening);
    if (!self || !edited) co_return;
    const Dependencies& d = self->dependencies_;
    // Adding passes the whole notification, while updating passes its request fields. For notes,
    // both writes take the fields.
    auto writing = edited->id ? d.updateNotification(*edited->id, edited->forRequest()) : d.addNotification(*edited);
    const bool stored = co_await std::move(writing);
    if (self) self->tellFailure(stored);
}

QCoro::Task<void> ReleasesView::deleteNote(QString id) {
    // Both functions are checked before asking, so nobody confirms a deletion that could not be
    // carried out.
    if (!dependencies_.confirmDelete || !dependencies_.removeNote) co_return;
    const QPointer<ReleasesView> self(this);
    auto asking = dependencies_.confirmDelete(this, ConfirmationTitle::RELEASE_NOTE(), ConfirmationMessage::RELEASE_NOTE());
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    // The id is handed over only after confirmation, and this is its last use. The coroutine owns
    // it, so it outlives the button that was clicked.
    auto removing = self->dependencies_.removeNote(std::move(id));
    const bool removed = co_await std::move(removing);
    if (self) self->tellFailure(removed);
}

// Follows the same steps as deleteNote, with the notification's own confirmation texts and
// remover.
QCoro::Task<void> ReleasesView::deleteNotification(QString id) {
    if (!dependencies_.confirmDelete || !dependencies_.removeNotification) co_return;
    const QPointer<ReleasesView> self(this);
    auto asking = dependencies_.confirmDelete(this, ConfirmationTitle::RELEASE_NOTIFICATION(),
                                              ConfirmationMessage::RELEASE_NOTIFICATION());
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    auto removing = self->dependencies_.removeNotification(std::move(id));
    const bool removed = co_await std::move(removing);
    if (self) self->tellFailure(removed);
}
