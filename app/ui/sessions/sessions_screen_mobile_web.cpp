/*
 * Shows sessions in a filterable table and feeds it from a live query joined with live avatars,
 * modes and devices. The lookups are subscribed in postInit, and the table is built in refresh
 * once the avatars are known, with a spinner until then. The table engine asks for sessions
 * through the itemsStream callback, which keeps its data handler; deliver joins the latest
 * sessions with the lookups and hands the rows over, after new sessions as well as after a changed
 * name. Statuses depend on the clock, so a timer repaints the rows between deliveries. Column
 * titles double as filter keys, which ties the quick filter chips to the user column.
 */
#include "app/ui/sessions/sessions_screen_mobile_web.h"

#include "app/enum/user_type.h"
#include "app/extensions/custom_date_range.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Besides the text lookup, this key is the prefix of the object names of the kids and all chips
// and of the test id of the add button.
const QString kLocPage = u"sessions_page"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Stands for a device id with no known record and for a free session that was against the rules.
const QString kDash = u"\u2014"_s;
constexpr char16_t kAddGlyph = 0xe145;  // add
constexpr int kAmountIcon = 20;

// The titles are looked up at each call. They also identify the columns: filter entries carry the
// title as their label and are compared with these functions, so a column and the code that looks
// for its filters must use the same one.
QString deviceColumn() { return loc(u"device"_s, u"global"_s); }
QString userColumn() { return loc(u"user"_s, u"global"_s); }
QString modeColumn() { return loc(u"mode"_s, u"global"_s); }
QString createdColumn() { return loc(u"created"_s, u"global"_s); }
QString timeUsedColumn() { return loc(u"time_used"_s, u"global"_s); }

const SessionsPageRow& rowAt(const TableRows& rows, int row) { return typed_table::rowAt<SessionsPageRow>(rows, row); }

QDateTime localOf(const platform::Timestamp& instant) { return TimestampExtensions::toDateTime(instant); }

// The two overloads let byId take records whose id is a plain string as well as those whose id is
// optional; an absent id becomes an empty one, which byId drops.
QString recordId(const QString& id) { return id; }
QString recordId(const std::optional<QString>& id) { return id.value_or(QString()); }

// A record without an id is left out.
template <typename T>
QHash<QString, T> byId(const std::vector<T>& records) {
    // When two records share an id the later one wins, because insert replaces the value already
    // stored under a key.
    QHash<QString, T> map;
    for (const T& record : records) {
        const QString id = recordId(record.id);
        if (!id.isEmpty()) map.insert(id, record);
    }
    return map;
}

// The two halves of the time-used cell: token time and free time, each after its mark.
void paintAmounts(QPainter& painter, const QRect& cell, const Session& session) {
    // The painter is shared with the rest of the table, so font, pen, brush and hint are put back
    // on both ways out, the early return included.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(KitFonts::regular(13));
    // A free session has no split to show, so one centred text takes the whole cell. The time-used
    // cellText makes the same choice; change both together.
    if (session.isFreeSession()) {
        painter.setPen(KitColors::kText);
        painter.drawText(cell, Qt::AlignCenter,
                         session.illegally ? kDash : loc(u"free_session_label"_s, u"child_style_sessions"_s));
        painter.restore();
        return;
    }
    // Integer halves: a cell 161 wide gives two boxes of 80, at offsets 0 and 80, and the odd
    // pixel stays empty at the right edge.
    const int half = cell.width() / 2;
    const std::pair<QString, QColor> halves[] = {
        {IntExtensions::formatSecondsToHm(SessionsScreenMobileWeb::tokenSeconds(session)), KitColors::kTokenGold},
        {IntExtensions::formatSecondsToHm(SessionsScreenMobileWeb::freeSeconds(session)), KitColors::kFreeTimeBlue}};
    for (int i = 0; i < 2; ++i) {
        const QRect box(cell.left() + i * half, cell.top(), half, cell.height());
        const QString& text = halves[i].first;
        const int textWidth = painter.fontMetrics().horizontalAdvance(text);
        // Centres mark, gap and text as one group. With a box from 0 to 79 the centre is 39; a
        // text 40 wide makes a group of 20 + 6 + 40 = 66, so the mark starts at 39 - 33 = 6 and
        // the text at 6 + 20 + 6 = 32.
        const int left = box.center().x() - (kAmountIcon + 6 + textWidth) / 2;
        const QRectF mark(left, box.center().y() - kAmountIcon / 2.0, kAmountIcon, kAmountIcon);
        if (i == 0) {
            painter.drawPixmap(mark.toRect(), BalancePictures::picture(BalanceCurrency::tokens, kAmountIcon));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(halves[i].second);
            // The inset of 3 on each side makes a circle 14 across within the 20 wide mark, so
            // both halves keep the same text offset.
            painter.drawEllipse(mark.adjusted(3, 3, -3, -3));
        }
        // The circle was drawn without a pen, so the pen has to be set again or the free time
        // would not appear.
        painter.setPen(KitColors::kText);
        painter.drawText(QRectF(mark.right() + 6, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter, text);
    }
    painter.restore();
}

}  // namespace

// ---- The avatar filter -------------------------------------------------------------------

std::optional<SessionsAvatarFilter> SessionsAvatarFilter::fromValue(const platform::Value& value) {
    // Expects exactly the pair that toValue writes: id first, then the name of the type. Anything
    // else gives no filter at all, not a partly filled one.
    const platform::ValueList* list = value.asList();
    if (!list || list->size() != 2) return std::nullopt;
    const platform::Value& id = (*list)[0];
    const platform::Value& kind = (*list)[1];
    // A null id is accepted and leaves avatarId absent; the type has to be a text.
    if (!kind.isText() || !(id.isText() || id.isNull())) return std::nullopt;
    // The name must match in case too, and an unknown name rejects the whole value.
    const auto type = parseEnumByName<DataFilterTypeEnum>(*kind.asText(), Qt::CaseSensitive);
    if (!type) return std::nullopt;
    SessionsAvatarFilter filter{.type = *type};
    if (id.isText()) filter.avatarId = *id.asText();
    return filter;
}

// The counterpart of fromValue: an absent avatarId is written as null in the first place, so the
// list has two entries either way and can be read back.
platform::Value SessionsAvatarFilter::toValue() const {
    return platform::Value(platform::ValueList{avatarId ? platform::Value(*avatarId) : platform::Value(),
                                               platform::Value(enumName(type))});
}

// ---- Texts of a session ------------------------------------------------------------------

QString SessionsScreenMobileWeb::deviceText(const Session& session, const QHash<QString, Device>& devices) {
    // The known record is tried first; the id itself is examined only when the lookup fails, to
    // tell a session without a device from one whose device is not in the map. The latter also
    // happens while the devices are still loading, and the next deliver corrects the text.
    const auto device = devices.constFind(session.deviceId);
    if (device != devices.constEnd()) return device->name;
    // A session added by hand has no device.
    if (session.deviceId.isEmpty()) return loc(u"session_manual"_s);
    return kDash;
}

QString SessionsScreenMobileWeb::avatarText(const Session& session, const QHash<QString, Avatar>& avatars) {
    const auto avatar = avatars.constFind(session.avatarId);
    return avatar != avatars.constEnd() ? avatar->name : u"-"_s;
}

// An unknown mode gives an empty text, unlike the dash of an unknown device or the hyphen of an
// unknown avatar.
QString SessionsScreenMobileWeb::modeText(const Session& session, const QHash<QString, Profile>& modes) {
    const auto mode = modes.constFind(session.profileId);
    return mode != modes.constEnd() ? mode->displayName() : QString();
}

// For a finished session the text is its end, taken from the time of its last update; for a
// running one it is a word. The status comes as an argument so that callers can work it out once
// for the current moment and use it for the colour and icon as well.
QString SessionsScreenMobileWeb::statusText(SessionStatusEnum status, const Session& session) {
    switch (status) {
    case SessionStatusEnum::FINISHED_NORMAL:
    case SessionStatusEnum::FINISHED_ILLEGAL: return TZDateTimeExtensions::toFriendlyTime(localOf(session.updatedAt));
    case SessionStatusEnum::LIVE:
    case SessionStatusEnum::LIVE_ILLEGAL: return SessionStatus::LIVE();
    case SessionStatusEnum::LIVE_OFFLINE: return SessionStatus::OFFLINE();
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new status is not handled.
    return {};
}

// Fractions are cut, not rounded: 59.9 seconds count as 59.
qint64 SessionsScreenMobileWeb::tokenSeconds(const Session& session) {
    return qint64(std::trunc(session.secondsOnPoints));
}

// The sum is cut once, after adding: 10.6 offline and 20.6 online give 31.2 and so 31, where
// cutting each part first would give 30.
qint64 SessionsScreenMobileWeb::countedSeconds(const Session& session) {
    return qint64(std::trunc(session.secondsOffline + session.secondsOnline));
}

// The twelve titles stand in the order of the values in csvRow. The two lists are joined by
// position alone, so a column added, removed or moved in one needs the same change in the other.
QStringList SessionsScreenMobileWeb::csvHeader() {
    QStringList header;
    for (const QString& key : {u"user"_s, u"device"_s, u"mode"_s, u"created"_s, u"start"_s, u"end"_s, u"duration"_s,
                               u"counted"_s, u"token_time"_s, u"token_used"_s, u"discount"_s, u"multipliers"_s})
        header.append(loc(key, u"global"_s));
    return header;
}

// Date and start both come from the creation time. The end column holds statusText, so a session
// still running at `now` exports its status word there instead of a time.
QStringList SessionsScreenMobileWeb::csvRow(const SessionsPageRow& row, const platform::Timestamp& now) {
    const Session& s = row.session;
    const QDateTime created = localOf(s.createdAt);
    return {row.user,
            row.device,
            row.mode,
            TZDateTimeExtensions::toFriendlyDate(created),
            TZDateTimeExtensions::toFriendlyTime(created),
            statusText(s.getSessionStatusAt(now), s),
            IntExtensions::formatSecondsToHm(qint64(std::trunc(s.getRealDurationSeconds()))),
            IntExtensions::formatSecondsToHm(countedSeconds(s)),
            IntExtensions::formatSecondsToHm(tokenSeconds(s)),
            QString::number(s.timeInTokens, 'f', 1),
            IntExtensions::formatSecondsToHm(qint64(std::trunc(s.discountedSeconds))),
            s.getHistoricalMultiplier().first};
}

// ---- The page ----------------------------------------------------------------------------

SessionsScreenMobileWeb::SessionsScreenMobileWeb(Dependencies dependencies,
                                                 std::optional<SessionsAvatarFilter> avatarFilter, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), avatarFilter_(avatarFilter) {
    // The base class is initialised before the members, so the facts are read from `dependencies`
    // before it is moved into the member. Swapping that use for a later one would read a
    // moved-from object.
    setObjectName(u"tid_sessions_page"_s);
    stack_ = new QStackedLayout(this);
    QLabel* spinner = WaitingScreen::makeSpinner(KitColors::kPrimary, this);
    spinner->setObjectName(u"tid_sessions_loading"_s);
    auto* waiting = new QWidget(this);
    auto* centre = new QVBoxLayout(waiting);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    // The first widget added to a stacked layout becomes the current one, so the spinner shows
    // until buildTable switches the page.
    stack_->addWidget(waiting);
    statusTimer_.setInterval(kStatusRepaintMs);
    connect(&statusTimer_, &QTimer::timeout, this, &SessionsScreenMobileWeb::refreshStatuses);
    statusTimer_.start();
}

// Only asks for a repaint: the painters read the clock and work out each status as they draw, so a
// session can turn offline on screen without new data. Before the table exists a tick does
// nothing.
void SessionsScreenMobileWeb::refreshStatuses() {
    if (table_) table_->rowsView().viewport()->update();
}

SessionsScreenMobileWeb::~SessionsScreenMobileWeb() {
    // The timer and the subscriptions call into this object, so they are ended before anything
    // they use is taken down.
    statusTimer_.stop();
    subscriptions().clear();
    // The table's feed ends first, while the page's members exist.
    delete panel_.data();
}

// Sources that are not set are skipped. Callbacks that change a lookup call deliver first, to
// rebuild the rows with the new names, and then updState for the rest of the page. The bag owns
// the subscriptions, and the destructor clears it, which matters because the callbacks capture
// `this`.
QCoro::Task<void> SessionsScreenMobileWeb::postInit() {
    SubscriptionBag& bag = subscriptions();
    if (dependencies_.avatars)
        bag.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // An absent list keeps the last known avatars, and before the first list it keeps the
            // table from being built. Modes and devices differ: an absent list empties their maps,
            // and the rows fall back to the texts for unknown records.
            if (!avatars) return;
            // The list is kept next to the map because childNames needs the order of the records
            // and the chips need their number, while the map has no order and omits records
            // without an id.
            avatarList_ = *avatars;
            avatars_ = byId(*avatars);
            deliver();
            updState();
        }));
    if (dependencies_.modes)
        bag.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            modes_ = modes ? byId(*modes) : QHash<QString, Profile>();
            deliver();
            updState();
        }));
    if (dependencies_.devices)
        bag.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            devices_ = devices ? byId(*devices) : QHash<QString, Device>();
            deliver();
            updState();
        }));
    if (dependencies_.selectedAvatar)
        bag.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            // No deliver here, since the rows do not depend on the selected avatar; it matters to
            // the chip for the user's own sessions.
            selectedAvatar_ = avatar;
            updState();
        }));
    co_return;
}

// Can run many times; the check of panel_ lets the table be built once, and later calls just bring
// the chips up to date.
void SessionsScreenMobileWeb::refresh() {
    // The user column's default names need the family's avatars.
    if (!panel_ && initialized() && avatarList_) buildTable();
    refreshQuickFilters();
}

// Gives the names of both child types in the order of the avatars, and an empty list while the
// avatars are unknown. The result serves as the default user filter, as the filter of the kids
// chip and as the test for whether that chip is lit.
QStringList SessionsScreenMobileWeb::childNames() const {
    QStringList names;
    for (const Avatar& avatar : avatarList_.value_or(std::vector<Avatar>()))
        if (avatar.userType == UserType::CHILD || avatar.userType == UserType::TRUSTED_CHILD) names.append(avatar.name);
    return names;
}

// Joins each session with the lookups as they are now, keeping the order of the sessions. The
// names become part of the row, so a renamed avatar or device shows only after another deliver.
std::vector<SessionsPageRow> SessionsScreenMobileWeb::rowsOf(const std::vector<Session>& sessions) const {
    std::vector<SessionsPageRow> rows;
    rows.reserve(sessions.size());
    for (const Session& session : sessions) {
        SessionsPageRow row{.session = session,
                            .device = deviceText(session, devices_),
                            .user = avatarText(session, avatars_),
                            .mode = modeText(session, modes_),
                            .avatar = session.getAvatar(avatars_),
                            .deviceRecord = session.getDevice(devices_),
                            .modeRecord = session.getProfile(modes_)};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Needs both a handler from the engine and an answer from the current feed. Without the second
// condition a change of names just after a new query would report data before the feed had
// answered.
void SessionsScreenMobileWeb::deliver() {
    if (onRows_ && sessions_) onRows_(typed_table::rowsOf(rowsOf(*sessions_)));
}

void SessionsScreenMobileWeb::buildTable() {
    // The avatars must be known by now, as the default filter of the user column is made from
    // them.
    auto* panel = new QWidget(this);
    panel_ = panel;
    TablePageCard card = addTablePageCard(panel, u"tid_sessions_card"_s);
    // A page opened for one avatar gets no chips; kids_, all_ and mine_ then stay null, and
    // refreshQuickFilters relies on that.
    if (!avatarFilter_) {
        // The quick filters of the user column scroll sideways when narrow.
        auto* strip = new QScrollArea(card.card);
        strip->setObjectName(u"tid_sessions_quick_filters"_s);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setWidgetResizable(true);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* buttons = new QWidget(strip);
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 4);
        row->setSpacing(8);
        // The references captured here are used while the strip is being built and not afterwards;
        // what outlives this block is the tap handler, which captures the page.
        const auto chip = [&](const QString& page, const QString& key, std::function<void()> tap) {
            auto* button = new NumberedOutlinedButtonNew(
                {.onTap = std::move(tap), .accent = KitColors::kFilterBlue, .label = locText(page, key)}, buttons);
            button->setObjectName(page + u"::"_s + key);
            button->setToolTip(button->text().isEmpty() ? locText(page, key) : button->text());
            row->addWidget(button);
            return button;
        };
        kids_ = chip(kLocPage, u"kids_sessions"_s, [this] { showKids(); });
        all_ = chip(kLocPage, u"all_sessions"_s, [this] { showAll(); });
        mine_ = chip(u"child_style_sessions"_s, u"my_sessions"_s, [this] { showMine(); });
        row->addStretch(1);
        strip->setWidget(buttons);
        strip->setFixedHeight(buttons->sizeHint().height() + 4);
        card.column->addWidget(strip);
    }
    table_ = new AdvancedTableWidget(settings(), dependencies_.table, card.card);
    card.column->addWidget(table_, 1);
    // Filters can also be changed in the table itself, so the chips follow the engine's state and
    // not their own taps.
    connect(&table_->engine(), &TableEngine::stateChanged, this, [this] { refreshQuickFilters(); });
    stack_->addWidget(panel);
    // A widget added to a stack that already has a current one stays hidden, so the switch away
    // from the spinner is explicit.
    stack_->setCurrentWidget(panel);
    // The connection above is made after the table was constructed, so the filters it started with
    // are read here once.
    refreshQuickFilters();
}

// Puts together the feed, the five columns, the export and the header button. The callbacks
// capture the page and read its lookups, filter and clock when they run, not the values at the
// time of building.
AdvancedTableWidget::Settings SessionsScreenMobileWeb::settings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"sessions_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    settings.itemLimit = rowLimit();
    // Live sessions change every tick; the rows follow at once.
    settings.engine.dataThrottleMs = 0;
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>& filters,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        // Each query gets its own number, and callbacks from an earlier one compare theirs with
        // the current. If query 2 starts while query 1 can still answer, the late sessions of 1
        // carry number 1 and are dropped.
        const int generation = ++feedGeneration_;
        onRows_ = std::move(onData);
        // The old sessions belong to the previous filters; kept, they would reach the new handler
        // with the next change of a name.
        sessions_.reset();
        if (!dependencies_.sessionsTable) return std::nullopt;
        std::optional<platform::Timestamp> start;
        std::optional<platform::Timestamp> end;
        for (const TableFilterEntry& entry : filters) {
            // Of the active filters only the creation date is turned into query bounds; entries of
            // other columns are passed over here. A side of the range that is not set leaves its
            // bound absent.
            if (entry.label != createdColumn()) continue;
            if (const auto* range = std::get_if<TableDateRange>(&entry.value)) {
                if (range->startMs) start = platform::Timestamp::fromMillisecondsSinceEpoch(*range->startMs);
                if (range->endMs) end = platform::Timestamp::fromMillisecondsSinceEpoch(*range->endMs);
            }
            break;
        }
        std::optional<QString> avatarId;
        // The avatar narrows the query itself only for the DB type; otherwise the query covers all
        // avatars and the default value of the user column does the selecting.
        if (avatarFilter_ && avatarFilter_->type == DataFilterTypeEnum::DB) avatarId = avatarFilter_->avatarId;
        auto feed = dependencies_.sessionsTable(avatarId, start, end, rowLimit(),
                                                [this, generation](const std::vector<Session>& sessions) {
                                                    if (generation != feedGeneration_) return;
                                                    sessions_ = sessions;
                                                    deliver();
                                                });
        if (!feed) return std::nullopt;
        // Shared ownership lets the closure below own the feed and still be copyable, as a
        // callable kept in a standard function wrapper has to be.
        auto inner = std::make_shared<platform::Subscription>(std::move(*feed));
        return platform::Subscription([this, generation, inner] {
            inner->cancel();
            // The old subscription may be cancelled after its successor has started. Clearing the
            // handler without this check would then cut off the new query.
            if (generation == feedGeneration_) onRows_ = {};
        });
    };

    std::vector<CellWidget> columns;

    CellWidget device;
    device.columnName = deviceColumn();
    device.filterType = FilterTypeEnum::ENUM;
    device.getValue = typed_table::valueOf<SessionsPageRow>([](const SessionsPageRow& r) { return r.device; });
    device.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return DevicesTextWidget::single(rowAt(rows, row).deviceRecord, parent);
    };
    columns.push_back(std::move(device));

    CellWidget user;
    user.columnName = userColumn();
    user.filterType = FilterTypeEnum::ENUM;
    user.customFilterVisibilityEnum = CustomFilterVisibilityEnum::BOTH;
    user.showTagsInBarFilter = bool(avatarFilter_);
    // The value is the bare name, the same text that setUserFilter puts in its entries. The note
    // is added only in cellText and the painter, so it does not become part of the filter value.
    user.getValue = typed_table::valueOf<SessionsPageRow>([](const SessionsPageRow& r) { return r.user; });
    user.defaultFilterValues = [this]() {
        std::vector<TableFilterValue> values;
        // With a page filter the single default value is that avatar's name. Without one there is
        // a value for each child, so two children give two entries and the table opens with the
        // kids chip lit.
        if (avatarFilter_) {
            const auto avatar =
                avatarFilter_->avatarId ? avatars_.constFind(*avatarFilter_->avatarId) : avatars_.constEnd();
            values.emplace_back(TableValue(avatar != avatars_.constEnd() ? avatar->name : QString()));
            return values;
        }
        for (const QString& name : childNames()) values.emplace_back(TableValue(name));
        return values;
    };
    user.cellText = [](const TableRows& rows, int row) -> QString {
        const SessionsPageRow& r = rowAt(rows, row);
        if (!r.session.info.note || r.session.info.note->isEmpty()) return r.user;
        return r.user + u'\n' + loc(u"note"_s, u"global"_s) + u": "_s + *r.session.info.note;
    };
    user.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const SessionsPageRow& r = rowAt(rows, row);
        painter.save();
        const QRect box = option.rect.adjusted(8, 6, -8, -6);
        painter.setPen(KitColors::kText);
        painter.setFont(KitFonts::regular(13));
        const bool note = r.session.info.note && !r.session.info.note->isEmpty();
        // With a note the cell is split into two lines; without one the name is centred over the
        // full height.
        const QRect first = note ? QRect(box.left(), box.top(), box.width(), box.height() / 2) : box;
        painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(r.user, Qt::ElideRight, box.width()));
        if (note) {
            painter.setFont(KitFonts::regular(11));
            painter.setPen(KitColors::kTextSecondary);
            const QString text = loc(u"note"_s, u"global"_s) + u": "_s + *r.session.info.note;
            painter.drawText(QRect(box.left(), first.bottom(), box.width(), box.height() / 2),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
        }
        painter.restore();
    };
    user.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return AvatarsTextWidget::single(rowAt(rows, row).avatar, parent);
    };
    columns.push_back(std::move(user));

    CellWidget mode;
    mode.columnName = modeColumn();
    mode.filterType = FilterTypeEnum::ENUM;
    mode.getValue = typed_table::valueOf<SessionsPageRow>([](const SessionsPageRow& r) { return r.mode; });
    mode.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return ModesTextWidget::single(rowAt(rows, row).modeRecord, parent);
    };
    columns.push_back(std::move(mode));

    CellWidget created;
    created.columnName = createdColumn();
    created.filterType = FilterTypeEnum::DATE_DB;
    // Sorting does not rest on this value alone: entitySortComparator below looks at whether the
    // session is finished before it compares the times.
    created.getValue = [](const TableRows& rows, int row) {
        return TableValue::instantMs(rowAt(rows, row).session.createdAt.millisecondsSinceEpoch());
    };
    created.defaultFilterValues = [this]() {
        const auto today = CustomDateRange::fromSelectionType(
            DateSelectionType::today, dependencies_.now ? dependencies_.now() : platform::Timestamp());
        return std::vector<TableFilterValue>{DatePopup::toFilterValue(*today)};
    };
    // Running sessions first, then the newest: a finished session is the smaller.
    created.entitySortComparator = [](const TableRows& rows, int a, int b) {
        const Session& x = rowAt(rows, a).session;
        const Session& y = rowAt(rows, b).session;
        // Whether it is finished outweighs the time: a finished session created at 12:00 is
        // smaller than a running one created at 09:00.
        if (x.finished != y.finished) return x.finished ? -1 : 1;
        if (x.createdAt == y.createdAt) return 0;
        return x.createdAt < y.createdAt ? -1 : 1;
    };
    // Descending order turns the comparator round, which brings the larger, running sessions to
    // the top; ascending they would be last.
    created.defaultSortValue = std::pair(0, SortTypeEnum::DESC);
    created.cellText = [this](const TableRows& rows, int row) -> QString {
        const Session& s = rowAt(rows, row).session;
        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        const QDateTime at = localOf(s.createdAt);
        return TZDateTimeExtensions::toFriendlyDate(at) + u'\n' + TZDateTimeExtensions::toFriendlyTime(at) + u" - "_s +
               statusText(s.getSessionStatusAt(now), s);
    };
    created.cellColor = [this](const TableRows& rows, int row) {
        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        return DeviceStatusIcon::colorOf(rowAt(rows, row).session.getSessionStatusAt(now));
    };
    created.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
        const Session& s = rowAt(rows, row).session;
        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        // Worked out once per painting, so icon, colour and text of a cell agree even when the
        // status changes at that moment.
        const SessionStatusEnum status = s.getSessionStatusAt(now);
        const QDateTime at = localOf(s.createdAt);
        painter.save();
        const QRect box = option.rect.adjusted(8, 6, -8, -6);
        const QRect first(box.left(), box.top(), box.width(), box.height() / 2);
        // The second line takes what the first leaves: a box 37 high gives 18 and 19. It is not
        // const because the icon may push its left edge.
        QRect second(box.left(), first.bottom(), box.width(), box.height() - first.height());
        painter.setFont(KitFonts::regular(13));
        painter.setPen(KitColors::kText);
        painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, TZDateTimeExtensions::toFriendlyDate(at));
        // A normally finished session has no icon and its text starts at the edge; the other
        // statuses, an illegal finish included, draw one.
        if (status != SessionStatusEnum::FINISHED_NORMAL) {
            DeviceStatusIcon::paintStatus(painter,
                                          QRectF(second.left(), second.center().y() - DeviceStatusIcon::kSize / 2.0 + 1,
                                                 DeviceStatusIcon::kSize, DeviceStatusIcon::kSize),
                                          status, 0.8);
            // Moving the left edge keeps the right one, so the width shrinks by icon and gap, and
            // the text below is shortened to the room that is left.
            second.setLeft(second.left() + DeviceStatusIcon::kSize + 4);
        }
        painter.setPen(DeviceStatusIcon::colorOf(status));
        const QString line = TZDateTimeExtensions::toFriendlyTime(at) + u" - "_s + statusText(status, s);
        painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(line, Qt::ElideRight, second.width()));
        painter.restore();
    };
    columns.push_back(std::move(created));

    CellWidget used;
    used.columnName = timeUsedColumn();
    // A header of two lines: the title above, and below it two labels of equal stretch that stand
    // over the two halves painted by paintAmounts.
    used.widget = [](QWidget* parent) -> QWidget* {
        auto* header = new QWidget(parent);
        header->setObjectName(u"tid_sessions_time_used_header"_s);
        auto* column = new QVBoxLayout(header);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(0);
        auto* title = new QLabel(timeUsedColumn(), header);
        title->setAlignment(Qt::AlignCenter);
        title->setFont(KitFonts::bold(12));
        column->addWidget(title);
        auto* halves = new QHBoxLayout;
        for (const QString& key : {u"tokens"_s, u"free"_s}) {
            auto* half = new QLabel(loc(key, u"global"_s), header);
            half->setAlignment(Qt::AlignCenter);
            half->setFont(KitFonts::regular(11));
            halves->addWidget(half, 1);
        }
        column->addLayout(halves);
        return header;
    };
    // The text form of what paintAmounts draws, with a bar in place of the marks; the order is
    // tokens, then free time, as in the header.
    used.cellText = [](const TableRows& rows, int row) -> QString {
        const Session& s = rowAt(rows, row).session;
        if (s.isFreeSession()) return s.illegally ? kDash : loc(u"free_session_label"_s, u"child_style_sessions"_s);
        return IntExtensions::formatSecondsToHm(tokenSeconds(s)) + u" | "_s +
               IntExtensions::formatSecondsToHm(freeSeconds(s));
    };
    used.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        paintAmounts(painter, option.rect, rowAt(rows, row).session);
    };
    columns.push_back(std::move(used));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_session_"_s + rowAt(rows, row).session.id;
    };
    settings.onRowTap = [this](const TableRows& rows, int row) { openSession(rowAt(rows, row).session); };
    // The clock is read for each exported row, so a running session is exported with its status at
    // that moment.
    settings.csvExport = AdvancedTableWidget::CsvExport{
        .header = csvHeader(), .row = [this](const TableRows& rows, int row) {
            return csvRow(rowAt(rows, row), dependencies_.now ? dependencies_.now() : platform::Timestamp());
        }};
    // The button exists only if an opener is registered when the settings are made. It is looked
    // up again on each press, since the registration may have changed by then.
    if (Openers::current().addManualSession)
        settings.headerAction = [this](QWidget* parent) -> QWidget* {
            auto* button =
                new ProgressButton({.testId = kLocPage + u"::add_session_manually"_s,
                                    .onPressed =
                                        [this] {
                                            if (const auto& open = Openers::current().addManualSession)
                                                open(this, avatarFilter_ ? avatarFilter_->avatarId : std::nullopt);
                                        },
                                    .style = ButtonStyles::PRIMARY_OUTLINED(),
                                    .text = loc(u"add_session_manually"_s),
                                    .icon = kAddGlyph,
                                    .height = 36,
                                    .width = 180,
                                    .tooltip = loc(u"add_session_manually"_s)},
                                   parent);
            return button;
        };
    return settings;
}

// Hands over the id and not the session, and does nothing when no opener is registered.
void SessionsScreenMobileWeb::openSession(const Session& session) {
    if (const auto& open = Openers::current().sessionDetail) open(this, session.id);
}

// Collects the plain values of the user column; entries of another kind, such as a date range, are
// left out. Before the table exists the list is empty.
QStringList SessionsScreenMobileWeb::userFilterValues() const {
    QStringList values;
    if (!table_) return values;
    for (const TableFilterEntry& entry : table_->engine().activeFilters())
        if (entry.label == userColumn())
            if (const auto* value = std::get_if<TableValue>(&entry.value)) values.append(value->textForm());
    return values;
}

// Replaces the user column's entries and keeps those of the other columns. With a date range and
// two names active, one new name leaves the range and that name. The whole list is set in one
// call, so the engine does not see a state between the old names and the new.
void SessionsScreenMobileWeb::setUserFilter(const QStringList& names) {
    if (!table_) return;
    std::vector<TableFilterEntry> filters;
    for (const TableFilterEntry& entry : table_->engine().activeFilters())
        if (entry.label != userColumn()) filters.push_back(entry);
    for (const QString& name : names) filters.push_back({userColumn(), TableValue(name)});
    table_->engine().setActiveFilters(std::move(filters));
}

// In a family without children the list is empty, which has the same effect as showAll.
void SessionsScreenMobileWeb::showKids() { setUserFilter(childNames()); }

// No entry for the user column means no restriction on it; the date filter stays.
void SessionsScreenMobileWeb::showAll() { setUserFilter({}); }

void SessionsScreenMobileWeb::showMine() { setUserFilter({selectedAvatar_ ? selectedAvatar_->name : QString()}); }

// Derives the three marks from the active filters alone, so they hold no state of their own. More
// than one can be lit: if the selected avatar is a child and the only value, both kids and mine
// are.
void SessionsScreenMobileWeb::refreshQuickFilters() {
    // The three chips are created together, so one check stands for all of them.
    if (!kids_) return;
    const QStringList values = userFilterValues();
    const QStringList children = childNames();
    // The test for an empty list is needed because all_of is true for one, and an unfiltered table
    // would light the kids chip. A single child's name is enough; not all children have to be
    // chosen.
    const bool kids = !values.isEmpty() &&
                      std::all_of(values.begin(), values.end(), [&](const QString& v) { return children.contains(v); });
    // Compares numbers, not names: with four avatars, four values count as everyone, as does an
    // empty filter.
    const bool all = values.isEmpty() || values.size() == qsizetype(avatarList_.value_or(std::vector<Avatar>()).size());
    const bool mine = values.size() == 1 && selectedAvatar_ && values.front() == selectedAvatar_->name;
    kids_->setSelected(kids);
    all_->setSelected(all);
    mine_->setSelected(mine);
}
