/*
 * Shows the account's event log as a table of rows that join each action with the members and
 * devices it names. A spinner stands until both members and devices have arrived; then the table
 * is built once and starts its own queries through the items stream set up in tableSettings. Each
 * query has a Feed that keeps the last list of actions and the table's callback. When members or
 * devices change later, the rows are built again from that list, without a new query. The
 * painters, the CSV export and the phone cards read the finished rows.
 */
#include "app/ui/actions/events_screen_mobile_web.h"

#include "app/extensions/custom_date_range.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/markdown_escape.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/kit_colors.h"

#include <QAbstractTextDocumentLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kEventsSystemUser = u"SYSTEM_USER"_s;
const QString kEventsNoName = u"—"_s;

const EventsPageRow& eventsRow(const TableRows& rows, int row) { return typed_table::rowAt<EventsPageRow>(rows, row); }

QStringList eventsNames(const std::vector<Avatar>& avatars) {
    QStringList names;
    for (const Avatar& avatar : avatars) names.append(avatar.name);
    return names;
}

// The avatars' names and then the device's name: what the column filters, sorts and searches by.
std::vector<TableValue> eventsPartyValues(const std::vector<Avatar>& avatars, const std::optional<Device>& device) {
    std::vector<TableValue> values;
    for (const Avatar& avatar : avatars) values.emplace_back(avatar.name);
    if (device) values.emplace_back(device->name);
    return values;
}

// Joins without a space and puts the device last: members Ann and Bob with the device Phone give
// "Ann,Bob,Phone". With neither members nor a device the field is empty, where the cells show a
// dash.
QString eventsPartyCsv(const std::vector<Avatar>& avatars, const std::optional<Device>& device) {
    QStringList parts = eventsNames(avatars);
    if (device) parts.append(device->name);
    return parts.join(u","_s);
}

QString eventsNamesLine(const std::vector<Avatar>& avatars) {
    return avatars.empty() ? kEventsNoName : eventsNames(avatars).join(u", "_s);
}

// A label and its colon; a label whose text already ends in one keeps just that.
QString eventsLabel(const QString& key) {
    // Both "Reason" and "Reason:" come out as "Reason: ", so a translation may carry its own
    // colon.
    const QString label = locText(u"page_actions"_s, key);
    return label.endsWith(u':') ? label + u" "_s : label + u": "_s;
}

QString eventsCreated(const Action& action) {
    return TZDateTimeExtensions::formatDateTimeDMHM(TimestampExtensions::toDateTime(action.createdAt));
}

// Two lines, the second grey: the names over the device, the date over the time.
void eventsPaintTwoLines(QPainter& painter, const QStyleOptionViewItem& option, const QString& first,
                         const QString& second) {
    // A rect 64 high leaves 56 after the insets, so each line gets 28. The first line sits on the
    // bottom of its half and the second hangs from the top of the other, which keeps them together
    // in the middle of the cell.
    const QRect cell = option.rect.adjusted(8, 4, -8, -4);
    const int half = cell.height() / 2;
    painter.save();
    // The texts are shortened with option.fontMetrics, so the painter has to draw with the same
    // font or the cut would not fit the width.
    painter.setFont(option.font);
    painter.setPen(KitColors::kTextInk);
    painter.drawText(QRect(cell.left(), cell.top(), cell.width(), half), Qt::AlignLeft | Qt::AlignBottom,
                     option.fontMetrics.elidedText(first, Qt::ElideRight, cell.width()));
    painter.setPen(KitColors::kTextGrey);
    // The lower half takes what is left, so an odd height loses no pixel: 55 splits into 27 and
    // 28.
    painter.drawText(QRect(cell.left(), cell.top() + half, cell.width(), cell.height() - half),
                     Qt::AlignLeft | Qt::AlignTop, option.fontMetrics.elidedText(second, Qt::ElideRight, cell.width()));
    painter.restore();
}

// Lays the markdown out in a document of its own for every paint and cuts off what is taller than
// the cell. The column's tool tip gives the whole text.
void eventsPaintMarkdown(QPainter& painter, const QStyleOptionViewItem& option, const QString& markdown) {
    const QRect cell = option.rect.adjusted(8, 4, -8, -4);
    QTextDocument document;
    document.setDefaultFont(option.font);
    document.setDocumentMargin(0);
    // Raw HTML in a stored text stays text.
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(
                                       QFlag(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML)));
    // Without a width the document would not wrap its lines to the cell.
    document.setTextWidth(cell.width());
    painter.save();
    // The document draws from its own origin, so the painter moves to the cell's corner first. The
    // clip is set after that and is therefore given in the moved coordinates, starting at 0, 0.
    painter.translate(cell.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), cell.size()));
    // The document layout takes its default text colour from this palette and not from the
    // painter's pen, so setting a pen here would not colour the text.
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    context.palette.setColor(QPalette::Text, KitColors::kTextInk);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

// The chips of a creator or receiver cell: the members (each opens its settings), the
// device under them (it opens the device).
QWidget* eventsPartyEditor(QWidget* parent, const std::vector<Avatar>& avatars, const std::optional<Device>& device,
                           const QString& testId) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(testId);
    auto* column = new QVBoxLayout(cell);
    // The same insets as the painters use, so the chips keep the distance from the cell's edges
    // that the painted text has.
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    column->addWidget(new AvatarsTextWidget(avatars, 0, cell));
    column->addWidget(DevicesTextWidget::single(device, cell));
    return cell;
}

}  // namespace

// The layout and the spinner are made before the sources are subscribed, because a callback can
// lead to buildWhenReady, which uses both. If either source is missing, its map is never filled
// and the spinner stays.
EventsScreenMobileWeb::EventsScreenMobileWeb(Dependencies dependencies, EventsScreenArguments arguments,
                                             QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_events_screen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    spinner_->setObjectName(u"tid_events_spinner"_s);
    layout->addWidget(spinner_, 1, Qt::AlignCenter);
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { onAvatars(avatars); }));
    if (dependencies_.devices)
        subscriptions_.add(
            dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) { onDevices(devices); }));
}

// The member and device callbacks capture this, so they are dropped first. Clearing onData then
// keeps a late list of actions from calling rowsOf on a page that is gone: the stream's callback
// checks onData before it touches the page.
EventsScreenMobileWeb::~EventsScreenMobileWeb() {
    subscriptions_.clear();
    if (feed_) feed_->onData = nullptr;
}

void EventsScreenMobileWeb::onAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    // An unset value means nothing has arrived yet, so what the page already knows is kept.
    if (!avatars) return;
    QHash<QString, std::vector<Avatar>> byUser;
    // One user can have several avatars, and all of them are kept in the order they came. Avatars
    // without a user id are left out, since actions are matched by user id.
    for (const Avatar& avatar : *avatars)
        if (!avatar.userId.isEmpty()) byUser[avatar.userId].push_back(avatar);
    avatarsByUserId_ = std::move(byUser);
    // The first arrival may complete the pair and build the table; a later one finds the table
    // built, and deliver refreshes the names in its rows.
    buildWhenReady();
    deliver();
}

void EventsScreenMobileWeb::onDevices(const std::optional<std::vector<Device>>& devices) {
    if (!devices) return;
    QHash<QString, Device> byId;
    // If two devices share an id, the later one replaces the earlier.
    for (const Device& device : *devices) byId.insert(device.id, device);
    devicesById_ = std::move(byId);
    buildWhenReady();
    deliver();
}

// Runs its body once: table_ is the guard. Both maps must be set, but they may be empty, so a
// family without devices still gets its table.
void EventsScreenMobileWeb::buildWhenReady() {
    if (table_ || !avatarsByUserId_ || !devicesById_) return;
    spinner_->hide();
    auto* page = new QWidget(this);
    const TablePageCard card = addTablePageCard(page, u"tid_events_card"_s);
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card.card);
    // The row height applies only when the rows are shown in a QTableView; for another kind of
    // view the cast gives null and nothing is set.
    if (auto* grid = qobject_cast<QTableView*>(&table_->rowsView()))
        grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    card.column->addWidget(table_);
    layout()->addWidget(page);
}

// Sends the last list again with the members and devices known now. It does nothing before the
// table is built, before a query has started or before its first list has come, nor after the
// query was cancelled, since cancelling clears onData.
void EventsScreenMobileWeb::deliver() {
    if (table_ && feed_ && feed_->actions && feed_->onData) feed_->onData(rowsOf(*feed_->actions));
}

// Staff get 1000 entries and others 500; without an isStaff function the user counts as not staff.
qint64 EventsScreenMobileWeb::limit() const {
    return dependencies_.isStaff && dependencies_.isStaff() ? kStaffLimit : kLimit;
}

EventsScreenMobileWeb::Status EventsScreenMobileWeb::statusOf(const Action& action) {
    // Done wins over failed: an action with both times is done, one with only failedAt is failed,
    // and one with neither is pending.
    if (action.doneAt) return Status::done;
    return action.failedAt ? Status::failed : Status::pending;
}

QString EventsScreenMobileWeb::statusText(Status status) {
    // The switch has no default, so a compiler that checks enum switches can point out a status
    // added later. Done leaves the switch and takes the return below it.
    switch (status) {
    case Status::pending: return locText(u"global"_s, u"label_pending"_s);
    case Status::failed: return locText(u"global"_s, u"label_failed"_s);
    case Status::done: break;
    }
    return locText(u"global"_s, u"label_success"_s);
}

QColor EventsScreenMobileWeb::statusColor(Status status) {
    switch (status) {
    case Status::pending: return KitColors::kTextGrey;
    case Status::failed: return KitColors::kRed;
    case Status::done: break;
    }
    return KitColors::kGreen;
}

QString EventsScreenMobileWeb::descriptionOf(const Action& action) {
    QString text;
    if (action.reason) text = eventsLabel(u"label_reason"_s) + MarkdownEscape::escape(*action.reason);
    // Two spaces before the line end are a hard break in markdown; a bare line end would run both
    // reasons together on one line.
    if (action.failureReason)
        text += u"  \n"_s + eventsLabel(u"label_failure_reason"_s) + MarkdownEscape::escape(*action.failureReason);
    if (action.action == u"User changed"_s || action.action == u"Mode changed"_s) {
        // An unreadable payload leaves the values out; the rest of the entry still shows.
        if (const auto diff = action.getPayloadDiffAsString(); diff && !diff->isEmpty()) text += u"\n\n"_s + *diff;
    }
    return text;
}

// Copies just the bounds the range has; a missing one stays unset, and the items stream skips
// unset bounds too. The choice goes along so that the filter still says "today" and not merely two
// instants.
TableDateRange EventsScreenMobileWeb::todayRange(const QDateTime& now) {
    const auto range =
        CustomDateRange::fromSelectionType(DateSelectionType::today, platform::Timestamp::fromDateTime(now));
    TableDateRange value{.choice = DateSelectionType::today};
    if (range->startDate()) value.startMs = range->startDate()->millisecondsSinceEpoch();
    if (range->endDate()) value.endMs = range->endDate()->millisecondsSinceEpoch();
    return value;
}

std::vector<Avatar> EventsScreenMobileWeb::avatarsOf(const std::optional<QString>& userId) const {
    if (!userId) return {};
    // The system user is answered before the family is looked at, so its entries get their avatar
    // even if no member has that id.
    if (*userId == kEventsSystemUser) return {Action::systemAvatar()};
    if (!avatarsByUserId_) return {};
    // An id the family does not know gives an empty list, which the cells show as a dash.
    return avatarsByUserId_->value(*userId);
}

std::optional<Device> EventsScreenMobileWeb::deviceOf(const std::optional<QString>& deviceId) const {
    if (!deviceId || !devicesById_) return std::nullopt;
    const auto found = devicesById_->constFind(*deviceId);
    // An unknown device counts as none, so an entry outlives the device it names and just shows a
    // dash in its place.
    if (found == devicesById_->constEnd()) return std::nullopt;
    return *found;
}

// Makes one row for each action, in the order given. Names, status text and description are fixed
// here as copies, so a change in the family shows only after the rows are built again, which
// deliver does.
std::vector<EventsPageRow> EventsScreenMobileWeb::rowsOf(const std::vector<Action>& actions) const {
    std::vector<EventsPageRow> rows;
    rows.reserve(actions.size());
    for (const Action& action : actions)
        rows.push_back({.action = action,
                        .creators = avatarsOf(action.userId),
                        .creatorDevice = deviceOf(action.deviceId),
                        .receivers = avatarsOf(action.targetUserId),
                        .receiverDevice = deviceOf(action.targetDeviceId),
                        .status = statusText(statusOf(action)),
                        .description = descriptionOf(action)});
    return rows;
}

std::vector<EventsPageRow> EventsScreenMobileWeb::shownRows() const {
    std::vector<EventsPageRow> shown;
    if (!table_) return shown;
    const TableEngine& engine = table_->engine();
    if (!engine.shownItems() || !engine.shownList()) return shown;
    // shownItems holds indexes into shownList, and their order is the shown order. Indexes 2, 0
    // give the third row of the list and then the first.
    for (int row : *engine.shownItems()) shown.push_back(eventsRow(*engine.shownList(), row));
    return shown;
}

AdvancedTableWidget::Settings EventsScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"events_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.mobileStyle = dependencies_.phoneLayout;
    settings.rowHeight = kRowHeight;
    // Taken once, when the table is built; each query asks limit() again for itself.
    settings.itemLimit = int(limit());
    settings.engine.dataThrottleMs = 0;

    const QString eventLabel = locText(u"page_actions"_s, u"event_log_label"_s);
    const QString creatorLabel = locText(u"global"_s, u"table_label_creator"_s);
    const QString receiverLabel = locText(u"global"_s, u"table_label_receiver"_s);
    // This label is also the key by which the items stream finds the date filter, so the column
    // and the stream must use the same text.
    const QString createdLabel = locText(u"global"_s, u"created"_s);
    const QString statusLabel = locText(u"global"_s, u"status"_s);
    const QString descriptionLabel = locText(u"global"_s, u"description"_s);

    // Every query keeps the page's device: only the Created range comes from the table.
    settings.engine.itemsStream = typed_table::itemsStreamOf<EventsPageRow>(
        [this, createdLabel](
            const std::vector<TableFilterEntry>& filters,
            std::function<void(std::vector<EventsPageRow>)> onData) -> std::optional<platform::Subscription> {
            if (!dependencies_.actionsTableStream) return std::nullopt;
            CustomDateRange range;
            for (const TableFilterEntry& entry : filters) {
                const auto* dates = std::get_if<TableDateRange>(&entry.value);
                // Other filters are passed over here and do not reach the query. The first date
                // range under the Created label is used, and the loop ends with it.
                if (entry.label != createdLabel || !dates) continue;
                if (dates->startMs)
                    range.setTempStartDate(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->startMs));
                if (dates->endMs) range.setTempEndDate(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->endMs));
                range.setTempSelectionType(dates->choice);
                range.onSaveFilter();
                break;
            }
            // Each query gets its own feed, shared with the list callback and the cancel function.
            // A late list from an earlier query therefore lands in its own feed and cannot replace
            // the newer one's, while feed_ points to the latest for deliver.
            auto feed = std::make_shared<Feed>();
            feed->onData = std::move(onData);
            feed_ = feed;
            auto actions = dependencies_.actionsTableStream(range, limit(), arguments_.filterByDeviceId,
                                                            [this, feed](const std::vector<Action>& list) {
                                                                // The list is stored even when onData is already
                                                                // cleared, but rowsOf, which needs the page, runs
                                                                // only while it is set.
                                                                feed->actions = list;
                                                                if (feed->onData) feed->onData(rowsOf(list));
                                                            });
            // No query (no account yet): an empty list rather than a spinner for ever.
            if (!actions) {
                feed->actions = std::vector<Action>{};
                // The table's callback runs here before this function has returned its
                // subscription.
                feed->onData({});
                return platform::Subscription([feed] { feed->onData = nullptr; });
            }
            // The cancel function shares ownership of the running query, which so lives at least
            // as long as that function.
            auto held = std::make_shared<platform::Subscription>(std::move(*actions));
            return platform::Subscription([feed, held] {
                // The callback is cleared before the query is cancelled, so a list that comes
                // during the cancel is not passed on.
                feed->onData = nullptr;
                held->cancel();
            });
        });

    std::vector<CellWidget> columns;
    CellWidget event;
    event.columnName = eventLabel;
    event.width = 0.7;
    event.filterType = FilterTypeEnum::ENUM;
    event.sortable = true;
    event.getValue = typed_table::valueOf<EventsPageRow>([](const EventsPageRow& r) { return r.action.action; });
    columns.push_back(std::move(event));

    CellWidget creator;
    creator.columnName = creatorLabel;
    creator.filterType = FilterTypeEnum::ENUM;
    creator.getValue = [](const TableRows& rows, int row) {
        const EventsPageRow& r = eventsRow(rows, row);
        // A row with two members and a device has three values here, so it can be found by each of
        // them.
        return TableValue(eventsPartyValues(r.creators, r.creatorDevice));
    };
    creator.cellText = [](const TableRows& rows, int row) -> QString {
        const EventsPageRow& r = eventsRow(rows, row);
        return eventsNamesLine(r.creators) + u"\n"_s + (r.creatorDevice ? r.creatorDevice->name : kEventsNoName);
    };
    creator.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const EventsPageRow& r = eventsRow(rows, row);
        eventsPaintTwoLines(painter, option, eventsNamesLine(r.creators),
                            r.creatorDevice ? r.creatorDevice->name : kEventsNoName);
    };
    creator.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const EventsPageRow& r = eventsRow(rows, row);
        return eventsPartyEditor(parent, r.creators, r.creatorDevice, u"tid_event_creator"_s);
    };
    columns.push_back(std::move(creator));

    // Mirrors the creator column, with the avatars and device taken from the action's target ids.
    // A change to how one party is shown usually belongs in both columns, the CSV row and the
    // phone cards.
    CellWidget receiver;
    receiver.columnName = receiverLabel;
    receiver.filterType = FilterTypeEnum::ENUM;
    receiver.getValue = [](const TableRows& rows, int row) {
        const EventsPageRow& r = eventsRow(rows, row);
        return TableValue(eventsPartyValues(r.receivers, r.receiverDevice));
    };
    receiver.cellText = [](const TableRows& rows, int row) -> QString {
        const EventsPageRow& r = eventsRow(rows, row);
        return eventsNamesLine(r.receivers) + u"\n"_s + (r.receiverDevice ? r.receiverDevice->name : kEventsNoName);
    };
    receiver.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const EventsPageRow& r = eventsRow(rows, row);
        eventsPaintTwoLines(painter, option, eventsNamesLine(r.receivers),
                            r.receiverDevice ? r.receiverDevice->name : kEventsNoName);
    };
    receiver.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const EventsPageRow& r = eventsRow(rows, row);
        return eventsPartyEditor(parent, r.receivers, r.receiverDevice, u"tid_event_receiver"_s);
    };
    columns.push_back(std::move(receiver));

    CellWidget created;
    created.columnName = createdLabel;
    created.width = 0.7;
    created.filterType = FilterTypeEnum::DATE_DB;
    created.sortable = true;
    // The value is the instant in milliseconds, so sorting follows time and not the formatted
    // date.
    created.getValue = typed_table::valueOf<EventsPageRow>(
        [](const EventsPageRow& r) { return TableValue::instantMs(r.action.createdAt.millisecondsSinceEpoch()); });
    // Read at every start of a day, so "today" moves on with the days.
    const auto now = dependencies_.table.dateTimeNow;
    // The clock is copied into the function, which so does not depend on the page. Without a clock
    // the current UTC time is used.
    created.defaultFilterValues = [now] {
        return std::vector<TableFilterValue>{todayRange(now ? now() : QDateTime::currentDateTimeUtc())};
    };
    created.cellText = [](const TableRows& rows, int row) { return eventsCreated(eventsRow(rows, row).action); };
    created.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const QDateTime at = TimestampExtensions::toDateTime(eventsRow(rows, row).action.createdAt);
        eventsPaintTwoLines(painter, option, TZDateTimeExtensions::toFriendlyDate(at),
                            TZDateTimeExtensions::toFriendlyTime(at));
    };
    columns.push_back(std::move(created));

    CellWidget status;
    status.columnName = statusLabel;
    status.width = 0.5;
    status.filterType = FilterTypeEnum::ENUM;
    status.getValue = typed_table::valueOf<EventsPageRow>([](const EventsPageRow& r) { return r.status; });
    // The colour comes from the action itself and not from the row's status text, which changes
    // with the language.
    status.cellColor = [](const TableRows& rows, int row) {
        return statusColor(statusOf(eventsRow(rows, row).action));
    };
    columns.push_back(std::move(status));

    CellWidget description;
    description.columnName = descriptionLabel;
    description.width = 1.5;
    description.getValue = typed_table::valueOf<EventsPageRow>([](const EventsPageRow& r) { return r.description; });
    description.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) { eventsPaintMarkdown(painter, option, eventsRow(rows, row).description); };
    description.cellToolTip = [](const TableRows& rows, int row) { return eventsRow(rows, row).description; };
    columns.push_back(std::move(description));
    settings.engine.columns = std::move(columns);

    // The header and the row list their fields in the same order, which has to stay so: a column
    // added to one needs its place in the other.
    settings.csvExport = AdvancedTableWidget::CsvExport{
        .header = {eventLabel, creatorLabel, receiverLabel, createdLabel, statusLabel, descriptionLabel},
        .row = [](const TableRows& rows, int row) -> QStringList {
            const EventsPageRow& r = eventsRow(rows, row);
            return {r.action.action,
                    eventsPartyCsv(r.creators, r.creatorDevice),
                    eventsPartyCsv(r.receivers, r.receiverDevice),
                    eventsCreated(r.action),
                    r.status,
                    r.description};
        }};
    settings.mobileCardCells = [creatorLabel, receiverLabel, createdLabel, eventLabel, statusLabel, descriptionLabel](
                                   const TableRows& rows, int row) {
        const EventsPageRow& r = eventsRow(rows, row);
        // Three groups: the two parties with the time, then the event with its status, then the
        // description by itself.
        return std::vector<std::vector<CardCell>>{
            {{creatorLabel,
              eventsNamesLine(r.creators) + u"\n"_s + (r.creatorDevice ? r.creatorDevice->name : kEventsNoName)},
             {receiverLabel,
              eventsNamesLine(r.receivers) + u"\n"_s + (r.receiverDevice ? r.receiverDevice->name : kEventsNoName)},
             {createdLabel, eventsCreated(r.action)}},
            {{eventLabel, r.action.action}, {statusLabel, r.status}},
            {{descriptionLabel, r.description}}};
    };
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        // An entry without an id gets the bare prefix "tid_event_", so such rows share one test
        // id.
        return u"tid_event_"_s + eventsRow(rows, row).action.id.value_or(QString());
    };
    return settings;
}
