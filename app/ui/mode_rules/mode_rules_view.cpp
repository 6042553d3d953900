/*
 * Shows the mode rules as a table, with the ids in each rule turned into the names of modes,
 * avatars and devices. Four subscriptions keep the latest lists in lists_, and each delivery calls
 * republish(), which makes all rows anew through rowsOf() and hands them to feed_. feed_ is set
 * while the table listens to its items stream; lists that came earlier are sent when it starts to
 * listen. Cells are painted from the rows, and the row in use gets real widgets from the cell
 * editors. Changes leave through updateRule and addRule, and the table shows them when the rules
 * are delivered again.
 */
#include "app/ui/mode_rules/mode_rules_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_mode_rule"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kModeRulesDash = u"\u2014"_s;

const ModeRulesRow& modeRulesRow(const TableRows& rows, int row) { return typed_table::rowAt<ModeRulesRow>(rows, row); }

QString modeRulesTestId(const ModeRulesRow& row, const QString& suffix) { return u"tid_"_s + row.rule().name + suffix; }

// The names a column lists: the word "ALL" alone when the rule's list holds it, else
// the names of the records it names that still exist.
TableValue modeRulesColumnNames(const QStringList& ids, const QStringList& found) {
    std::vector<TableValue> values;
    // The word wins over any ids beside it, so {"ALL", "m1"} gives the one value "ALL".
    if (ids.contains(ModeRulesView::kAll)) {
        values.emplace_back(ModeRulesView::kAll);
    } else {
        values.reserve(std::size_t(found.size()));
        for (const QString& name : found) values.emplace_back(name);
    }
    return TableValue(std::move(values));
}

// A cell's text: the names found; else "ALL" for the word. A rule whose records are all
// gone, or whose lists have not arrived, names nothing that exists: a dash, never "ALL",
// which would read as every one.
QString modeRulesCellText(const QStringList& ids, const QStringList& found) {
    // With ids {"a1", "a2"} of which just a2 still exists, named Tom, the cell reads "Tom". With
    // {"ALL"} and no record found it reads "ALL", and with {"a1"} alone it is the dash.
    if (!found.isEmpty()) return found.join(u", "_s);
    return ids.contains(ModeRulesView::kAll) ? ModeRulesView::kAll : kModeRulesDash;
}

// The real control of a cell of the row in use, over the row's own fill.
QWidget* modeRulesEditorCell(QWidget* parent, QWidget* content, Qt::Alignment alignment) {
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    // The same insets, 8 left and 4 right, as modeRulesPaintText() uses, so that a widget starts
    // where the painted text did.
    layout->setContentsMargins(8, 0, 4, 0);
    content->setParent(cell);
    // A centred control keeps its own width; chips get stretch 1 and with it the width of the
    // cell.
    layout->addWidget(content, alignment == Qt::AlignCenter ? 0 : 1, alignment);
    return cell;
}

// The editor over a rule this frame keeps, since the editor may hold on to it by
// reference until it closes.
QCoro::Task<std::optional<ModeRule>> modeRulesEdit(
    std::function<QCoro::Task<std::optional<ModeRule>>(QWidget*, const ModeRule&)> editRule, QWidget* from,
    ModeRule given) {
    // editRule is a copy in this frame too: if it wraps a coroutine lambda, the captures live in
    // the function object and must last until the editor closes, even if the page goes first.
    auto editing = editRule(from, given);
    co_return co_await std::move(editing);
}

// A cell's text, as the table draws it, laid out once and kept.
void modeRulesPaintText(CellTextCache& texts, QPainter& painter, const QStyleOptionViewItem& option,
                        const QString& text) {
    // The pen comes from the application's palette, so the text has one colour whether or not the
    // row is selected. In a cell from x = 0 and 100 wide the text gets 88 pixels, from 8 to 96.
    painter.setPen(QApplication::palette().color(QPalette::Text));
    texts.draw(painter, option.rect.adjusted(8, 0, -4, 0), text, option.font);
}

// A names cell: its text, except on the row in use where the chips stand in its place.
void modeRulesPaintNames(CellTextCache& texts, QPainter& painter, const QStyleOptionViewItem& option,
                         const ModeRulesNames& names) {
    // The test for places mirrors the cell editors, which return no widget when no record was
    // found. Without it "ALL" and the dash would vanish from a row under the mouse, with nothing
    // standing in their place.
    if (!names.places.empty() && (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))) return;
    modeRulesPaintText(texts, painter, option, names.text);
}

}  // namespace

ModeRulesView::ModeRulesView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_mode_rules_page"_s);
    const auto [card, cardLayout] = addTablePageCard(this, u"tid_mode_rules_card"_s);

    // Each list is copied as it comes and the rows are made again from all four.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            if (!avatars) return;
            // A new vector is made and the pointer replaced; the old vector is never changed. Rows
            // already given to the table hold the earlier lists and index into them, so those
            // indices stay right until the rows are replaced.
            lists_.avatars = std::make_shared<const std::vector<Avatar>>(*avatars);
            republish();
        }));
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            if (!modes) return;
            lists_.modes = std::make_shared<const std::vector<Profile>>(*modes);
            republish();
        }));
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            if (!devices) return;
            lists_.devices = std::make_shared<const std::vector<Device>>(*devices);
            republish();
        }));
    if (dependencies_.rules)
        subscriptions_.add(dependencies_.rules([this](const std::optional<std::vector<ModeRule>>& rules) {
            if (!rules) return;
            lists_.rules = std::make_shared<const std::vector<ModeRule>>(*rules);
            republish();
        }));
    // Made after the subscriptions, so a list delivered during them finds no feed_ and is just
    // stored. The items stream calls republish() itself to make up for that.
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card);
    cardLayout->addWidget(table_, 1);
}

ModeRulesView::~ModeRulesView() {
    // First the deliveries end, so that none can reach republish() while the table is being taken
    // down.
    subscriptions_.clear();
    // The table's feed ends into this page's members: it goes while they exist.
    delete table_.data();
}

// Works from its arguments alone. Without rules there are no rows; another list that is missing
// leaves its names unfound, and the cells show the dash or "ALL".
std::vector<ModeRulesRow> ModeRulesView::rowsOf(const ModeRulesLists& lists, const platform::Timestamp& now) {
    std::vector<ModeRulesRow> rows;
    if (!lists.rules) return rows;
    // Copies the pointers, not the vectors. All rows share this one object, which keeps alive the
    // lists their places point into.
    const auto shared = std::make_shared<const ModeRulesLists>(lists);
    // The records a rule names, by id, in the list's order; ids that match nothing count
    // for nothing. Each list is indexed once per delivery.
    const auto indexOf = [](const auto& list, const auto& idOf) {
        // Maps an id to its position in the list. A list that has not arrived gives an empty map;
        // if two records share an id, the later one counts.
        QHash<QString, std::size_t> places;
        if (list)
            for (std::size_t i = 0; i < list->size(); ++i) places.insert(idOf((*list)[i]), i);
        return places;
    };
    const auto modePlaces = indexOf(lists.modes, [](const Profile& m) { return m.id.value_or(QString()); });
    const auto avatarPlaces = indexOf(lists.avatars, [](const Avatar& a) { return a.id; });
    const auto devicePlaces = indexOf(lists.devices, [](const Device& d) { return d.id; });
    // Rules mostly name the same few lists of ids: each list's names are worked out once.
    using Known = QHash<QStringList, std::shared_ptr<const ModeRulesNames>>;
    // Returns the shared names of one list of ids, worked out on first sight. The order of the ids
    // is part of the key: {"a", "b"} and {"b", "a"} are worked out separately but give the same
    // places.
    const auto namesOf = [](const QStringList& ids, Known& known, const QHash<QString, std::size_t>& places,
                            const auto& nameAt) {
        // The lookup inserts a null pointer for a new list of ids, and null means not worked out
        // yet. The reference is filled in further down, so nothing may be added to `known` in
        // between.
        std::shared_ptr<const ModeRulesNames>& names = known[ids];
        if (names) return names;
        auto made = std::make_shared<ModeRulesNames>();
        for (const QString& id : ids)
            if (const auto at = places.constFind(id); at != places.constEnd()) made->places.push_back(*at);
        // Sorted into the order of the records, then freed of duplicates, which std::unique finds
        // only side by side. With a, b, c at 0, 1, 2, the ids {"c", "a", "c"} give 2, 0, 2, then
        // 0, 2, 2 and at last 0, 2.
        std::sort(made->places.begin(), made->places.end());
        made->places.erase(std::unique(made->places.begin(), made->places.end()), made->places.end());
        QStringList found;
        found.reserve(qsizetype(made->places.size()));
        for (std::size_t place : made->places) found.append(nameAt(place));
        made->values = modeRulesColumnNames(ids, found);
        made->text = modeRulesCellText(ids, found);
        names = std::move(made);
        return names;
    };
    Known knownModes;
    Known knownAvatars;
    Known knownDevices;
    // These dereference a list without a check: they are called with places from its index, and a
    // missing list has none.
    const auto modeName = [&lists](std::size_t m) { return (*lists.modes)[m].displayName(); };
    const auto avatarName = [&lists](std::size_t a) { return (*lists.avatars)[a].name; };
    const auto deviceName = [&lists](std::size_t d) { return (*lists.devices)[d].name; };
    // Lives for one call, since a title depends on `now` as well as on the calendar.
    QHash<QString, std::pair<Calendar, QString>> titles;
    const auto titleOf = [&titles, &now](const Calendar& calendar) {
        // Rules made from one another share calendars: each summary is made once.
        const auto known = titles.constFind(calendar.id.value_or(QString()));
        // The id alone is not enough: two rules may hold different calendars under one id. The
        // whole calendar is compared, and one that differs gets its own title, which takes over
        // the entry.
        if (known != titles.constEnd() && known->first == calendar) return known->second;
        const QString title = calendar.prettyTitle(now);
        titles.insert(calendar.id.value_or(QString()), {calendar, title});
        return title;
    };
    rows.reserve(lists.rules->size());
    for (std::size_t i = 0; i < lists.rules->size(); ++i) {
        const ModeRule& rule = (*lists.rules)[i];
        ModeRulesRow row{.lists = shared,
                         .index = i,
                         .modes = namesOf(rule.modes, knownModes, modePlaces, modeName),
                         .avatars = namesOf(rule.avatars, knownAvatars, avatarPlaces, avatarName),
                         .devices = namesOf(rule.devices, knownDevices, devicePlaces, deviceName)};
        // A single calendar shares the cached string instead of joining a new one. A rule without
        // calendars takes the other branch and gets an empty text.
        if (rule.calendars.size() == 1) {
            row.schedules = titleOf(rule.calendars.front());
        } else {
            QStringList schedules;
            for (const Calendar& calendar : rule.calendars) schedules.append(titleOf(calendar));
            row.schedules = schedules.join(u","_s);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Does nothing until the table listens and the rules have arrived. The other lists are not waited
// for: rules show at once and gain their names as those lists come in.
void ModeRulesView::republish() {
    if (feed_ && lists_.rules) feed_(rowsOf(lists_, dependencies_.now ? dependencies_.now() : platform::Timestamp()));
}

// Describes the table: its stream, columns, row tap and header button. The painters capture the
// shared text cache rather than the page, while the stream, the switch editor and the tap handlers
// capture `this` and so must not outlast it.
AdvancedTableWidget::Settings ModeRulesView::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_mode_rules_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    // A switch's write comes back as a delivery of the same length: it shows at once.
    settings.engine.dataThrottleMs = 0;
    // Rows are followed by the rule's id: two rules may share a name.
    settings.engine.selectionId = [](const TableRows& rows, int row) {
        return modeRulesRow(rows, row).rule().id.value_or(QString());
    };
    settings.engine.itemsStream = typed_table::itemsStreamOf<ModeRulesRow>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<ModeRulesRow>)> onData) -> std::optional<platform::Subscription> {
            // The filter entries are not used: the stream hands over all rows. Sending them right
            // here covers lists that arrived before the table listened, and ending the
            // subscription clears feed_, which needs the page to be alive still.
            feed_ = std::move(onData);
            republish();
            return platform::Subscription([this] { feed_ = nullptr; });
        });

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"name"_s, u"global"_s);
    name.getValue = typed_table::valueOf<ModeRulesRow>([](const ModeRulesRow& r) { return r.rule().name; });
    // The cache is captured by its pointer, so the text columns all draw through the same one.
    name.cellPainter = [texts = texts_](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                        int row) {
        modeRulesPaintText(*texts, painter, option, modeRulesRow(rows, row).rule().name);
    };
    columns.push_back(std::move(name));

    CellWidget type;
    type.columnName = loc(u"type"_s, u"global"_s);
    type.filterType = FilterTypeEnum::ENUM;
    // The stored word, the same in every language.
    type.getValue =
        typed_table::valueOf<ModeRulesRow>([](const ModeRulesRow& r) { return modeRuleTypeName(r.rule().ruleType); });
    type.cellPainter = [texts = texts_](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                        int row) {
        modeRulesPaintText(*texts, painter, option, modeRuleTypeName(modeRulesRow(rows, row).rule().ruleType));
    };
    columns.push_back(std::move(type));

    CellWidget modes;
    modes.columnName = loc(u"modes"_s, u"page_device_view"_s);
    modes.filterType = FilterTypeEnum::ENUM;
    // Values and text were made in rowsOf(), so reading a cell costs no lookup by id.
    modes.getValue = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).modes->values; };
    modes.cellText = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).modes->text; };
    modes.cellPainter = [texts = texts_](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                         int row) {
        modeRulesPaintNames(*texts, painter, option, *modeRulesRow(rows, row).modes);
    };
    modes.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const ModeRulesRow& r = modeRulesRow(rows, row);
        // No widget when nothing was found; modeRulesPaintNames() goes on painting the text in
        // that case. The two conditions have to stay alike.
        if (r.modes->places.empty()) return nullptr;
        std::vector<Profile> named;
        // Places are positions in the lists the row was made from. Using lists_ here could read a
        // newer list in which the same position is another mode or past the end.
        for (std::size_t m : r.modes->places) named.push_back((*r.lists->modes)[m]);
        auto* chips = new ModesTextWidget(std::move(named));
        chips->setObjectName(modeRulesTestId(r, u"_mode_name"_s));
        return modeRulesEditorCell(parent, chips, Qt::AlignLeft | Qt::AlignVCenter);
    };
    columns.push_back(std::move(modes));

    CellWidget avatars;
    avatars.columnName = loc(u"avatars"_s, u"global"_s);
    avatars.filterType = FilterTypeEnum::ENUM;
    // Built like the modes column, from the avatar names that rowsOf() found.
    avatars.getValue = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).avatars->values; };
    avatars.cellText = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).avatars->text; };
    avatars.cellPainter = [texts = texts_](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                           int row) {
        modeRulesPaintNames(*texts, painter, option, *modeRulesRow(rows, row).avatars);
    };
    avatars.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const ModeRulesRow& r = modeRulesRow(rows, row);
        if (r.avatars->places.empty()) return nullptr;
        std::vector<Avatar> named;
        // Read from the row's own lists, for the same reason as the modes.
        for (std::size_t a : r.avatars->places) named.push_back((*r.lists->avatars)[a]);
        auto* chips = new AvatarsTextWidget(std::move(named), 0);
        chips->setObjectName(modeRulesTestId(r, u"_mode_rule_avatar_names"_s));
        return modeRulesEditorCell(parent, chips, Qt::AlignLeft | Qt::AlignVCenter);
    };
    columns.push_back(std::move(avatars));

    CellWidget devices;
    devices.columnName = loc(u"devices"_s, u"page_devices"_s);
    devices.filterType = FilterTypeEnum::ENUM;
    devices.getValue = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).devices->values; };
    devices.cellText = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).devices->text; };
    devices.cellPainter = [texts = texts_](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                           int row) {
        modeRulesPaintNames(*texts, painter, option, *modeRulesRow(rows, row).devices);
    };
    // The chips get copies of the devices, so they do not depend on the row once they are made.
    devices.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const ModeRulesRow& r = modeRulesRow(rows, row);
        if (r.devices->places.empty()) return nullptr;
        std::vector<Device> named;
        for (std::size_t d : r.devices->places) named.push_back((*r.lists->devices)[d]);
        auto* chips = new DevicesTextWidget(std::move(named));
        chips->setObjectName(modeRulesTestId(r, u"_mode_rule_devices_name"_s));
        return modeRulesEditorCell(parent, chips, Qt::AlignLeft | Qt::AlignVCenter);
    };
    columns.push_back(std::move(devices));

    CellWidget schedules;
    schedules.columnName = loc(u"schedules"_s, u"global"_s);
    // Schedules are text alone: the titles joined by commas in rowsOf(), with no editor, so the
    // text stays painted on the row in use as well.
    schedules.cellText = [](const TableRows& rows, int row) { return modeRulesRow(rows, row).schedules; };
    schedules.cellPainter = [texts = texts_](QPainter& painter, const QStyleOptionViewItem& option,
                                             const TableRows& rows, int row) {
        modeRulesPaintText(*texts, painter, option, modeRulesRow(rows, row).schedules);
    };
    columns.push_back(std::move(schedules));

    CellWidget enable;
    enable.columnName = loc(u"enable"_s, u"global"_s);
    enable.cellText = [yes = loc(u"yes"_s, u"global"_s), no = loc(u"no"_s, u"global"_s)](
                          const TableRows& rows, int row) { return modeRulesRow(rows, row).rule().enabled ? yes : no; };
    enable.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        // A track of 40 by 20 around the middle of the cell: with the centre at (100, 30) it
        // starts at (80, 20).
        const QRectF area(option.rect.center().x() - 20, option.rect.center().y() - 10, 40, 20);
        SwitchField::paintTrack(painter, area, modeRulesRow(rows, row).rule().enabled, true);
    };
    enable.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const ModeRulesRow& r = modeRulesRow(rows, row);
        // Id and function are copied for the handler, since the row may be replaced while the
        // switch still exists.
        const std::optional<QString> id = r.rule().id;
        const auto update = dependencies_.updateRule;
        // Only the one field is written: the rest of the rule is left as stored.
        auto* toggle = new SwitchField({.value = r.rule().enabled,
                                        .onChanged =
                                            [id, update](bool enabled) {
                                                // A rule without an id has nothing to be written to,
                                                // so the switch then sends nothing. The row itself
                                                // is not changed here; its new state comes with the
                                                // next delivery of the rules.
                                                if (id && update)
                                                    update(*id, platform::ValueMap{{u"enabled"_s, enabled}});
                                            },
                                        .padding = QMargins(0, 0, 0, 0)});
        toggle->setObjectName(modeRulesTestId(r, u"_mode_rule_enable_disable_switch"_s));
        // The rule's name is added so that a screen reader can tell the switches of different rows
        // apart.
        toggle->setAccessibleName(loc(u"enable"_s, u"global"_s) + u" "_s + r.rule().name);
        return modeRulesEditorCell(parent, toggle, Qt::AlignCenter);
    };
    columns.push_back(std::move(enable));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) { return u"tid_"_s + modeRulesRow(rows, row).rule().name; };
    // Without an editor the table offers neither the tap on a row nor the button for a new rule.
    if (dependencies_.editRule) {
        settings.onRowTap = [this](const TableRows& rows, int row) {
            // The rule is copied into the optional argument, so rows replaced while the dialog is
            // open do not affect what is being edited.
            showModeRuleDialog(modeRulesRow(rows, row).rule());
        };
        settings.headerAction = [this](QWidget* parent) -> QWidget* {
            // No rule given means a new one, started from ModeRule::instance().
            return new ProgressButton({.testId = u"tid_add_mode_rule"_s,
                                       .onPressed = [this] { showModeRuleDialog(std::nullopt); },
                                       .style = ButtonStyles::PRIMARY_OUTLINED(),
                                       .text = loc(u"add_mode_rule"_s),
                                       .icon = char16_t(0xe145),  // add
                                       .height = 36,
                                       // Room for the label on one line in the desktop's font.
                                       .width = 170},
                                      parent);
        };
    }
    return settings;
}

void ModeRulesView::showModeRuleDialog(const std::optional<ModeRule>& rule) {
    if (!dependencies_.editRule) return;
    // Copied so that the handler below needs nothing from the page.
    const auto add = dependencies_.addRule;
    const auto update = dependencies_.updateRule;
    guarded(this, modeRulesEdit(dependencies_.editRule, this, rule.value_or(ModeRule::instance())),
            [add, update](std::optional<ModeRule> edited) {
                // The editor gave no rule back, so nothing is written.
                if (!edited) return;
                // The id of the returned rule decides between adding and updating, not the way the
                // dialog was opened.
                if (!edited->id) {
                    if (add) add(*edited);
                } else if (update) {
                    // Unlike the switch, which sends its one field, this sends what forRequest()
                    // makes of the edited rule.
                    update(*edited->id, edited->forRequest());
                }
            });
}
