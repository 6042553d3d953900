/*
 * Shows the stored automation tests in a table whose rows come from a live stream, and sends every
 * change out through the functions in its dependencies. tableSettings describes the columns once,
 * in the constructor; their callbacks later read the typed row behind an index. Status and CI
 * changes go out directly from the cell editors, while edit, create, delete and upload run through
 * dialogs opened by this class. No handler here alters the rows itself: a change becomes part of
 * them when the stream delivers a new list.
 */
#include "app/ui/super_admin/testing/automation_edit_table.h"

#include "app/ui/super_admin/testing/automation_edit_dialog.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/ts_button_icon.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/dialogs/ok_cancel_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/tooltip/advanced_tooltip.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <array>
#include <set>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_super_admin"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kAutomationTableEdit = 0xe3c9;
constexpr char16_t kAutomationTableDelete = 0xe872;

const AutomationTest& automationRow(const TableRows& rows, int row) { return typed_table::rowAt<AutomationTest>(rows, row); }

// Takes milliseconds since the epoch and prints them in the app's time zone, day first: 5 March
// 2024, 14:07 there, reads "05-03-2024 14:07".
QString automationCreatedText(qint64 millis) {
    return AppTimeZone::fromMillis(millis).toString(u"dd-MM-yyyy HH:mm"_s);
}

// These words are the CI column's values, so they are also what its filter works on; they are not
// translated.
QString automationYesNo(bool value) { return value ? u"Yes"_s : u"No"_s; }

}  // namespace

// Sums up the tests it is given, counting each suite name once. Two tests of suite A with the
// statuses "OK" and "ok" and one of suite B with "PENDING" give 2 suites, 3 tests, 1 PENDING and 1
// OK. A status that matches no name adds to the total only, so the four counts can come to less
// than the number of tests.
QString AutomationEditTable::footerText(const std::vector<const AutomationTest*>& shown) {
    std::set<QString> suites;
    // Starts at zero and is indexed by the numeric value of the status, so the enum's values have
    // to run from 0 without gaps.
    std::array<int, enumCount<AutomationTestStatus>()> statuses{};
    int onCi = 0;
    for (const AutomationTest* test : shown) {
        suites.insert(test->suiteName);
        // Exact names only: "ok" is shown as OK in the drop-down but not counted here.
        for (AutomationTestStatus status : enumValues<AutomationTestStatus>())
            if (test->status == enumName(status)) ++statuses[std::size_t(status)];
        if (test->runOnCI) ++onCi;
    }
    const auto count = [&](AutomationTestStatus status) { return QString::number(statuses[std::size_t(status)]); };
    return u"Total for "_s + QString::number(suites.size()) + u" suites and "_s + QString::number(shown.size()) +
           u" tests. "_s + u"Statuses: "_s + count(AutomationTestStatus::PENDING) + u" PENDING, "_s +
           count(AutomationTestStatus::UPDATE_REQUITED) + u" UPDATE_REQUITED, "_s + count(AutomationTestStatus::FAILED) +
           u" FAILED, "_s + count(AutomationTestStatus::OK) + u" OK. "_s + u"Marked to run on CI "_s +
           QString::number(onCi) + u" tests."_s;
}

AutomationEditTable::AutomationEditTable(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_automation_table_"_s + dependencies_.collectionName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // dependencies_ must be filled by now, since tableSettings copies the collection name and the
    // stream out of it.
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, this);
    column->addWidget(table_);
}

AutomationEditTable::~AutomationEditTable() = default;

// Builds everything the table needs to know: where rows come from, how each column gets its value,
// text, painting and editor, and what the footer and header hold. A value, text or painter
// callback gets the row list and an index, so it keeps no row of its own.
AdvancedTableWidget::Settings AutomationEditTable::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"automation_table_"_s + dependencies_.collectionName;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.engine.dataThrottleMs = 0;
    settings.engine.itemsStream =
        [stream = dependencies_.automationStream](const std::vector<TableFilterEntry>&,
                                                  TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!stream) return std::nullopt;
        return stream([onData = std::move(onData)](const platform::Expected<std::vector<AutomationTest>>& tests) {
            // A list that cannot be read keeps the rows shown; the service logged it.
            if (tests) onData(typed_table::rowsOf(*tests));
        });
    };

    std::vector<CellWidget> columns;
    CellWidget suite;
    suite.columnName = loc(u"table_label_automation_suite_name"_s);
    suite.filterType = FilterTypeEnum::ENUM;
    suite.sortable = true;
    suite.getValue = typed_table::valueOf<AutomationTest>([](const AutomationTest& t) { return t.suiteName; });
    columns.push_back(std::move(suite));

    CellWidget name;
    name.columnName = loc(u"table_label_automation_test_name"_s);
    name.width = 1.5;
    name.sortable = true;
    name.getValue = typed_table::valueOf<AutomationTest>([](const AutomationTest& t) { return t.name; });
    columns.push_back(std::move(name));

    CellWidget created;
    created.columnName = loc(u"table_label_automation_created"_s);
    created.filterType = FilterTypeEnum::DATE;
    created.sortable = true;
    // The value is the instant itself, so sorting does not depend on the day-first text, in which
    // 01-12-2023 would come before 02-01-2023.
    created.getValue = [](const TableRows& rows, int row) {
        return TableValue::instantMs(automationRow(rows, row).timestamp);
    };
    created.cellText = [](const TableRows& rows, int row) { return automationCreatedText(automationRow(rows, row).timestamp); };
    columns.push_back(std::move(created));

    CellWidget version;
    version.columnName = loc(u"table_label_automation_version"_s);
    version.width = 0.5;
    version.filterType = FilterTypeEnum::ENUM;
    version.sortable = true;
    version.getValue = typed_table::valueOf<AutomationTest>([](const AutomationTest& t) { return t.version; });
    columns.push_back(std::move(version));

    CellWidget status;
    status.columnName = loc(u"table_label_automation_status"_s);
    status.filterType = FilterTypeEnum::ENUM;
    status.sortable = true;
    // The value is the stored text as it stands, while the cell shows the name it parses to. A
    // stored "ok" therefore reads OK in the cell but keeps "ok" as its value, and a text that
    // parses to no status leaves the cell blank.
    status.getValue = typed_table::valueOf<AutomationTest>([](const AutomationTest& t) { return t.status; });
    status.cellText = [](const TableRows& rows, int row) {
        const auto chosen = toAutomationTestStatus(automationRow(rows, row).status);
        return chosen ? enumName(*chosen) : QString();
    };
    // The handler copies the function and the test's id instead of the row index, because a new
    // list from the stream can put another test at that index. A test without an id passes an
    // empty one.
    status.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const AutomationTest& test = automationRow(rows, row);
        const std::vector<AutomationTestStatus> values(enumValues<AutomationTestStatus>().begin(),
                                                       enumValues<AutomationTestStatus>().end());
        return new InputDropdownField<AutomationTestStatus>(
            {.items = values,
             .value = toAutomationTestStatus(test.status),
             .onChanged =
                 [change = dependencies_.changeStatus, id = test.id.value_or(QString())](const AutomationTestStatus& s) {
                     if (change) change(s, id);
                 },
             .itemLabel = [](const AutomationTestStatus& s) { return enumName(s); },
             .id = u"tid_automation_test_status"_s},
            parent);
    };
    columns.push_back(std::move(status));

    CellWidget ci;
    ci.columnName = loc(u"table_label_automation_ci"_s);
    ci.width = 0.5;
    ci.filterType = FilterTypeEnum::ENUM;
    ci.getValue = typed_table::valueOf<AutomationTest>([](const AutomationTest& t) { return automationYesNo(t.runOnCI); });
    // Paints a check box indicator for cells without an editor, 18 x 18 px in the middle of the
    // cell. It takes the style from the option's widget and draws nothing when there is none.
    ci.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        QStyleOptionButton box;
        box.rect = QRect(QPoint(0, 0), QSize(18, 18));
        box.rect.moveCenter(option.rect.center());
        box.state = QStyle::State_Enabled | (automationRow(rows, row).runOnCI ? QStyle::State_On : QStyle::State_Off);
        QStyle* style = option.widget ? option.widget->style() : nullptr;
        if (style) style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, option.widget);
    };
    ci.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const AutomationTest& test = automationRow(rows, row);
        auto* holder = new QWidget(parent);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox(holder);
        box->setObjectName(u"tid_automation_test_ci"_s);
        box->setAccessibleName(loc(u"table_label_automation_ci"_s));
        // Set before the signal is connected. The other way round, opening the editor of a test
        // marked for CI would emit toggled and send out a change nobody made.
        box->setChecked(test.runOnCI);
        QObject::connect(box, &QCheckBox::toggled, holder,
                         [toggle = dependencies_.toggleRunOnCi, id = test.id.value_or(QString())](bool value) {
                             if (toggle) toggle(value, id);
                         });
        line->addWidget(box, 0, Qt::AlignCenter);
        return holder;
    };
    columns.push_back(std::move(ci));

    CellWidget actions;
    actions.width = 1;
    // Draws the two icons as plain glyphs where no editor is open. Around a centre at x = 100 the
    // edit icon takes 24 px from 74 and the delete icon 24 px from 102, which leaves a gap of 4.
    actions.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows&, int) {
        // The font and pen set below would otherwise carry over to whatever is painted next with
        // the same painter.
        painter.save();
        painter.setFont(MaterialIcons::font(20));
        painter.setPen(KitColors::kRowAction);
        const QRect area = option.rect;
        painter.drawText(QRect(area.center().x() - 26, area.top(), 24, area.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(kAutomationTableEdit));
        painter.drawText(QRect(area.center().x() + 2, area.top(), 24, area.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(kAutomationTableDelete));
        painter.restore();
    };
    actions.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        // A copy, not a reference: the edit button's handler keeps the test for as long as the
        // button lives, while the row list is only lent for this call.
        const AutomationTest test = automationRow(rows, row);
        auto* holder = new QWidget(parent);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch();
        // Both handlers check this pointer first, so a tap that arrives after the table is
        // destroyed does nothing.
        QPointer<AutomationEditTable> table(this);
        auto* edit = new TsButtonIcon({.glyph = kAutomationTableEdit,
                                       .size = 20,
                                       .onTap =
                                           [table, test] {
                                               if (table) table->showEditDialog(test);
                                           },
                                       .tooltip = locText(u"global"_s, u"edit"_s)},
                                      holder);
        edit->setObjectName(u"tid_automation_test_edit"_s);
        // Deleting needs just the id, so the handler keeps that alone; a test without one passes
        // an empty id.
        auto* remove = new TsButtonIcon({.glyph = kAutomationTableDelete,
                                         .size = 20,
                                         .onTap =
                                             [table, id = test.id.value_or(QString())] {
                                                 if (table) table->confirmDelete(id);
                                             },
                                         .tooltip = locText(u"global"_s, u"delete"_s)},
                                        holder);
        remove->setObjectName(u"tid_automation_test_delete"_s);
        line->addWidget(edit);
        line->addWidget(remove);
        line->addStretch();
        return holder;
    };
    columns.push_back(std::move(actions));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) {
        return u"tid_automation_test_"_s + automationRow(rows, row).id.value_or(QString());
    };
    // The shown entries are indexes into the rows. The pointers collected here are valid only
    // while the row list is, which is enough because footerText returns a finished text.
    settings.footerCells = [](const TableRows& rows, const std::vector<int>& shown) {
        std::vector<const AutomationTest*> tests;
        tests.reserve(shown.size());
        for (int row : shown) tests.push_back(&automationRow(rows, row));
        return QStringList{footerText(tests)};
    };
    settings.headerAction = [this](QWidget* parent) { return makeHeaderActions(parent); };
    return settings;
}

// Builds the upload and create buttons, each wrapped in a tooltip. They act through a guarded
// pointer to this table, and create opens the same dialog as edit, with no test.
QWidget* AutomationEditTable::makeHeaderActions(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    QPointer<AutomationEditTable> table(this);
    // Captures by reference, so this helper must not be kept after the function returns; the press
    // handlers it receives are moved into the buttons and hold their own pointer.
    const auto button = [&](const QString& key, const QString& tooltipKey, std::function<void()> onPressed) {
        auto* pressed = new ProgressButton({.testId = u"global::"_s + key,
                                            .onPressed = std::move(onPressed),
                                            .style = ButtonStyles::PRIMARY_OUTLINED(),
                                            .text = locText(u"global"_s, key),
                                            .height = 36,
                                            .width = 140});
        return new AdvancedTooltip({.message = loc(tooltipKey), .view = pressed, .showDurationMs = 3000}, holder);
    };
    line->addWidget(button(u"btn_upload"_s, u"tooltip_upload_automation"_s, [table] {
        if (table) table->upload();
    }));
    line->addWidget(button(u"btn_create"_s, u"tooltip_create_automation"_s, [table] {
        if (table) table->showEditDialog(std::nullopt);
    }));
    return holder;
}

// Starts an upload and shows a report dialog from the first callback; the second one does nothing.
// Without an upload function the press has no effect.
void AutomationEditTable::upload() {
    if (!dependencies_.uploadToDb) return;
    QPointer<AutomationEditTable> table(this);
    dependencies_.uploadToDb(
        [table] {
            // The callback can arrive after the table is gone, and the dialog needs it as its
            // parent.
            if (!table) return;
            auto* alert = new OkCancelDialog(loc(u"automation_upload_report"_s), loc(u"automation_upload_report_error"_s));
            guarded(table, OkCancelDialog::showConfirmDialog(table, alert), [] {});
        },
        [] {});
}

// Asks first and passes the deletion along as the action of the confirm dialog. The row is not
// taken out here; it leaves when the stream delivers a list without it.
void AutomationEditTable::confirmDelete(const QString& id) {
    auto* dialog = new MobileConfirmDialog({.title = loc(u"automation_delete_confirm_dialog_title"_s),
                                            .message = loc(u"automation_delete_confirm_dialog_message"_s),
                                            .submitType = ConfirmDialogSubmitType::DELETE});
    // A copy, so the action does not reach back into the table for the function.
    auto remove = dependencies_.remove;
    auto confirming = MobileConfirmDialog::showConfirmDialog(this, dialog, [remove, id]() -> QCoro::Task<void> {
        if (!remove) co_return;
        // The action ends only when the removal has finished. With no remove function it ends at
        // once and nothing is deleted.
        auto removing = remove(id);
        co_await std::move(removing);
    });
    guarded(this, std::move(confirming), [](bool) {});
}

// Serves both creating and editing: with a test its stored entry is updated, without one a new
// entry is added. The fields are written only after the dialog answers true.
void AutomationEditTable::showEditDialog(std::optional<AutomationTest> test) {
    if (!dependencies_.showDialog) return;
    // The width of the whole window, not of the table, because the dialog derives its editor's
    // size from it.
    const int width = window() ? window()->width() : 800;
    auto* dialog = new AutomationEditDialog(test, width);
    // Taken before the dialog is shown, since the dialog may no longer exist when the answer
    // comes; the shared object keeps the answers alive.
    const std::shared_ptr<AutomationEditDialog::Working> answers = dialog->working();
    guarded(this, dependencies_.showDialog(this, dialog), [this, test, answers](bool saved) {
                if (!saved) return;
                const QString& suiteName = answers->suiteName;
                const QString& testName = answers->testName;
                const platform::ValueList& steps = answers->steps;
                if (test) {
                    // Without an id there is no entry to address, so the edit is dropped rather
                    // than added as a new test.
                    if (!test->id || !dependencies_.update) return;
                    // Sends four fields only; the status, the CI mark and the creation time are
                    // not part of the update. The version is counted from the copy the dialog was
                    // opened with: version 3 is saved as 4, even if the stream has brought a newer
                    // one meanwhile.
                    auto updating = dependencies_.update(*test->id, platform::ValueMap{{u"suiteName"_s, suiteName},
                                                                                        {u"name"_s, testName},
                                                                                        {u"steps"_s, platform::Value(steps)},
                                                                                        {u"version"_s, test->version + 1}});
                    (void)updating;
                    return;
                }
                if (!dependencies_.add) return;
                // Without a clock the creation time is 0, which the table shows as the start of
                // 1970.
                const qint64 now = dependencies_.nowMillis ? dependencies_.nowMillis() : 0;
                // A new test starts inactive, off CI, PENDING and at version 1, so its first edit
                // saves version 2. No id is sent along.
                auto adding = dependencies_.add(platform::ValueMap{{u"active"_s, false},
                                                                   {u"runOnCI"_s, false},
                                                                   {u"status"_s, u"PENDING"_s},
                                                                   {u"version"_s, 1},
                                                                   {u"timestamp"_s, now},
                                                                   {u"suiteName"_s, suiteName},
                                                                   {u"name"_s, testName},
                                                                   {u"steps"_s, platform::Value(steps)}});
                (void)adding;
            });
}
