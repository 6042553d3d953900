/*
 * Shows the family's web visits in a filterable table and opens a dialog with the pages of the
 * visit that is tapped. Visits come from a feed that the table reopens through itemsStream, while
 * the names of users, modes and devices come from three separate subscriptions made in postInit().
 * deliver() joins the two: whenever either side changes, it hands the table a new row object made
 * of the current records and the current name snapshot. A generation number ties each feed to the
 * table's latest request, so late chunks of an earlier one are dropped. Copying and the row menu
 * work from the table's current row.
 */
#include "app/ui/mobile_settings/mobile_web_history_view.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/url_opener.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"web_history"_s;
// Looks a key up on this page's own texts unless another text page is named; the column titles
// pass the global one.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kWebHistoryDash = u"\u2014"_s;
constexpr char16_t kWebHistoryBlockGlyph = 0xe14b;  // block
constexpr char16_t kWebHistoryCheckGlyph = 0xe86c;  // check_circle
constexpr char16_t kWebHistoryClockGlyph = 0xe8b5;  // schedule
constexpr char16_t kWebHistoryOpenGlyph = 0xe89e;   // open_in_new

QString webHistorySiteColumn() { return loc(u"title"_s, u"global"_s); }
// Also the key by which itemsStream finds the date filter among the table's filters, so the column
// and that search must both take the name from here.
QString webHistoryCreatedColumn() { return loc(u"created"_s, u"global"_s); }
QString webHistoryTimeUsedColumn() { return loc(u"time_used"_s, u"global"_s); }
QString webHistoryUserColumn() { return loc(u"user"_s, u"global"_s); }
QString webHistoryModeColumn() { return loc(u"mode"_s, u"global"_s); }
QString webHistoryDeviceColumn() { return loc(u"device"_s, u"global"_s); }

// The cast is unchecked. It holds because deliver() is what feeds the table, and it passes
// WebHistoryPageRows; rows of another type must not reach these column callbacks.
const WebHistoryPageRows& webHistoryTableRows(const TableRows& rows) {
    return static_cast<const WebHistoryPageRows&>(rows);
}

const WebHistoryRecord& webHistoryRecordAt(const TableRows& rows, int row) {
    return webHistoryTableRows(rows).record(row);
}

QDateTime webHistoryLocal(qint64 ms) {
    return TimestampExtensions::toDateTime(platform::Timestamp::fromMillisecondsSinceEpoch(ms));
}

QString webHistoryOrDash(const QString& text) { return text.isEmpty() ? kWebHistoryDash : text; }

// A name that is not known gives no value to sort or filter by.
TableValue webHistoryNameValue(const QString& name) { return name.isEmpty() ? TableValue() : TableValue(name); }

// A label that never reads its text as markup: the texts come from web pages.
QLabel* webHistoryLabel(const QString& text, QWidget* parent, int size, const QColor& color, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The font is replaced after the label is made, because the glyph is a code point of the icon font
// and the text font would not draw the symbol.
QLabel* webHistoryIcon(char16_t glyph, QWidget* parent, int size, const QColor& color) {
    QLabel* icon = webHistoryLabel(MaterialIcons::glyph(glyph), parent, size, color);
    icon->setFont(MaterialIcons::font(size));
    return icon;
}

// The category pill as the table paints it: the mark's colour on its 10 % tint.
void paintWebHistoryBadge(QPainter& painter, const QRect& at, const QString& text, const QColor& color) {
    painter.save();
    painter.setFont(KitFonts::regular(11));
    // The 14 px are the 6 px insets on both sides plus 2 px to spare, so text that fits is not
    // elided. A text of 40 px gives a pill of 54 px with 42 px for the text; in a cell of 50 px
    // the pill is 50 px and the text is cut to 38 px.
    const int width = std::min(at.width(), painter.fontMetrics().horizontalAdvance(text) + 14);
    const QRect pill(at.left(), at.top(), width, at.height());
    QColor fill = color;
    fill.setAlphaF(0.1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, 6, 6);
    painter.setPen(color);
    painter.drawText(pill.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, pill.width() - 12));
    painter.restore();
}

template <typename T>
QHash<QString, std::shared_ptr<const T>> webHistoryById(const std::optional<std::vector<T>>& records) {
    // Missing records give an empty map, so lookups find nothing and the cells fall back to a
    // dash. Of records with the same id, the last one stays.
    QHash<QString, std::shared_ptr<const T>> map;
    if (!records) return map;
    for (const T& record : *records) {
        const QString id = [&] {
            // Some record types have a plain id and others an optional one; the branch is chosen
            // at compile time, so each type needs only the form it has.
            if constexpr (std::is_same_v<decltype(record.id), QString>)
                return record.id;
            else
                return record.id.value_or(QString());
        }();
        // Records without an id are left out; otherwise a visit with an empty id would be matched
        // to them. The map holds copies, independent of the list the subscription passed in.
        if (!id.isEmpty()) map.insert(id, std::make_shared<const T>(record));
    }
    return map;
}

template <typename T>
std::optional<T> webHistoryValue(const std::shared_ptr<const T>& record) {
    // Turns the shared record into the optional copy that the text widgets take; null becomes an
    // empty optional.
    return record ? std::optional<T>(*record) : std::nullopt;
}

std::shared_ptr<const Avatar> webHistoryAvatarOf(const WebHistoryRecord& record,
                                                 const QHash<QString, std::shared_ptr<const Avatar>>& avatars) {
    // A visit may have no user at all. That and an id missing from the map both end as null.
    return record.avatarId ? avatars.value(*record.avatarId) : nullptr;
}

}  // namespace

// ---- The table's rows --------------------------------------------------------------------

std::shared_ptr<const Avatar> WebHistoryPageRows::avatar(int row) const {
    // Names are looked up on each call in the snapshot this row object was made with. A later
    // change of names does not alter it; deliver() makes a new row object instead.
    return webHistoryAvatarOf(record(row), names_->avatars);
}

std::shared_ptr<const Profile> WebHistoryPageRows::mode(int row) const {
    return names_->modes.value(record(row).modeId);
}

std::shared_ptr<const Device> WebHistoryPageRows::device(int row) const {
    return names_->devices.value(record(row).deviceId);
}

QString WebHistoryPageRows::userName(int row) const {
    // An empty result means the user is not known. The column shows it as a dash but gives the
    // table no value for it.
    const auto found = avatar(row);
    return found ? found->name : QString();
}

QString WebHistoryPageRows::modeName(int row) const {
    const auto found = mode(row);
    return found ? found->displayName() : QString();
}

QString WebHistoryPageRows::deviceName(int row) const {
    const auto found = device(row);
    return found ? found->name : QString();
}

// ---- Texts of a visit --------------------------------------------------------------------

QString MobileWebHistoryView::pagePath(const QString& url) {
    // Shortens an address to what follows the host: path "/a" with query "b=1" gives "/a?b=1", and
    // a bare host gives "/". A fragment is dropped. Text that does not parse strictly, or that has
    // no host part, comes back unchanged so that something readable remains.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.authority().isEmpty()) return url;
    QString path = parsed.path(QUrl::FullyEncoded);
    if (parsed.hasQuery()) path += u'?' + parsed.query(QUrl::FullyEncoded);
    return path.isEmpty() ? u"/"_s : path;
}

// Only http and https addresses with a host may go to the browser. The address was recorded from a
// visit, so other schemes, such as a local file, are refused here for both the button and
// openAddress().
bool MobileWebHistoryView::isOpenable(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

QColor MobileWebHistoryView::markColor(const WebHistoryRecord& record) {
    return record.blocked ? KitColors::kVisitBlocked : KitColors::kVisitAllowed;
}

char16_t MobileWebHistoryView::markGlyph(const WebHistoryRecord& record) {
    return record.blocked ? kWebHistoryBlockGlyph : kWebHistoryCheckGlyph;
}

QString MobileWebHistoryView::pagesCountText(const WebHistoryRecord& record) {
    return StringExtensions::inject(loc(u"pages_count"_s), QString::number(record.pages.size()));
}

// Start and end are in milliseconds, and the division drops the rest: 61,500 ms count as 61 s and
// 999 ms as 0 s.
qint64 MobileWebHistoryView::pageSeconds(const WebHistoryPage& page) { return (page.end - page.start) / 1000; }

// ---- The page ----------------------------------------------------------------------------

MobileWebHistoryView::MobileWebHistoryView(Dependencies dependencies, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_web_history_page"_s);
    stack_ = new QStackedLayout(this);
    // The table shows at once, before the family's names arrive.
    buildTable();
}

MobileWebHistoryView::~MobileWebHistoryView() {
    // The name callbacks capture this page and call deliver(), so they are ended before the table
    // goes.
    subscriptions().clear();
    // The table's feed ends first, while the page's members exist.
    delete panel_.data();
}

QCoro::Task<void> MobileWebHistoryView::postInit() {
    // The three subscriptions work alike and may answer in any order. Each copies the present
    // snapshot, replaces its own map and swaps the copy in, so the other two maps are kept and
    // rows already handed to the table go on reading the old snapshot undisturbed. names_ must not
    // be null here.
    SubscriptionBag& bag = subscriptions();
    if (dependencies_.avatars)
        bag.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            auto names = std::make_shared<WebHistoryNames>(*names_);
            names->avatars = webHistoryById(avatars);
            names_ = std::move(names);
            deliver();
            updState();
        }));
    if (dependencies_.modes)
        bag.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            auto names = std::make_shared<WebHistoryNames>(*names_);
            names->modes = webHistoryById(modes);
            names_ = std::move(names);
            deliver();
            updState();
        }));
    if (dependencies_.devices)
        bag.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            auto names = std::make_shared<WebHistoryNames>(*names_);
            names->devices = webHistoryById(devices);
            names_ = std::move(names);
            deliver();
            updState();
        }));
    co_return;
}

// Nothing to do: new records and names reach the table through deliver().
void MobileWebHistoryView::refresh() {}

void MobileWebHistoryView::deliver() {
    // Names often have nothing to go with yet. Without this test, names arriving before the first
    // chunk would send the table an empty list, which looks the same as a day without visits.
    if (onRows_ && hasRecords_) onRows_(std::make_shared<const WebHistoryPageRows>(records_, names_));
}

void MobileWebHistoryView::buildTable() {
    auto* panel = new QWidget(this);
    panel_ = panel;
    TablePageCard card = addTablePageCard(panel, u"tid_web_history_card"_s);
    // The column and stream callbacks made by settings() capture this page, so the table must not
    // outlive it; the destructor sees to that.
    table_ = new AdvancedTableWidget(settings(), dependencies_.table, card.card);
    card.column->addWidget(table_, 1);
    stack_->addWidget(panel);
    stack_->setCurrentWidget(panel);
    QAbstractItemView& view = table_->rowsView();
    // Both are watched because key presses go to the view, while the mouse's context menu event
    // goes to its viewport.
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);
}

AdvancedTableWidget::Settings MobileWebHistoryView::settings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"web_history_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    settings.mobileStyle = false;
    // The family's names reach the rows at once; chunks change the length and are never
    // held anyway.
    settings.engine.dataThrottleMs = 0;
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>& filters,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        // Each opening of the feed gets its own number, and the old records are dropped at once.
        // Otherwise a name update between two feeds would deliver rows of the previous date range
        // under the new filter. All of this is set before the feed is opened, as its first chunk
        // may come during that call.
        const int generation = ++feedGeneration_;
        onRows_ = std::move(onData);
        records_ = WebHistoryRows();
        hasRecords_ = false;
        if (!dependencies_.history) return std::nullopt;
        TableDateRange range;
        // Only the date filter is passed to the feed, to narrow what is fetched. Without one, or
        // with a value of another kind, the range stays as constructed.
        for (const TableFilterEntry& entry : filters) {
            if (entry.label != webHistoryCreatedColumn()) continue;
            if (const auto* value = std::get_if<TableDateRange>(&entry.value)) range = *value;
            break;
        }
        auto feed = dependencies_.history(range, [this, generation](Rows records) {
            // After a change of filter from feed 1 to feed 2, a chunk still under way from feed 1
            // carries the number 1 and is ignored.
            if (generation != feedGeneration_) return;
            // A chunk replaces the records held so far instead of being added to them, so each one
            // has to bring the complete list.
            records_ = std::move(records);
            hasRecords_ = true;
            deliver();
        });
        if (!feed) return std::nullopt;
        auto inner = std::make_shared<platform::Subscription>(std::move(*feed));
        return platform::Subscription([this, generation, inner] {
            inner->cancel();
            // The table may open the next feed before it cancels this one. The handler then
            // belongs to the newer feed and must stay; clearing it would cut that feed off.
            if (generation == feedGeneration_) onRows_ = {};
        });
    };

    std::vector<CellWidget> columns;

    CellWidget site;
    site.columnName = webHistorySiteColumn();
    site.filterType = FilterTypeEnum::ENUM;
    site.width = 1.7;
    // Domain and category go in as one value of two parts, so the column's filter is given both. A
    // visit without a category contributes the dash as its second part.
    site.getValue = [](const TableRows& rows, int row) {
        const WebHistoryRecord& record = webHistoryRecordAt(rows, row);
        return TableValue(
            std::vector<TableValue>{TableValue(record.domain), TableValue(record.category.value_or(kWebHistoryDash))});
    };
    site.cellText = [](const TableRows& rows, int row) -> QString {
        const WebHistoryRecord& record = webHistoryRecordAt(rows, row);
        return record.domain + u'\n' + pagesCountText(record);
    };
    site.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const WebHistoryRecord& record = webHistoryRecordAt(rows, row);
        const QColor mark = markColor(record);
        // The painter is shared with the rest of the table, so each cell painter here saves it and
        // restores it before returning.
        painter.save();
        const QRect box = option.rect.adjusted(8, 6, -8, -6);
        painter.setFont(MaterialIcons::font(20));
        painter.setPen(mark);
        painter.drawText(QRect(box.left(), box.top(), 22, box.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(markGlyph(record)));
        painter.setFont(KitFonts::regular(12));
        const QString count = pagesCountText(record);
        // A narrow column keeps the domain and drops the count.
        int countWidth = painter.fontMetrics().horizontalAdvance(count);
        // The domain keeps at least 80 px, or the count goes. A box of 200 px with a count of 50
        // px leaves 200 - 30 - 50 - 8 = 112 px, so both are drawn. With 150 px only 62 px would be
        // left, so the count is dropped; the -8 then cancels the gap and the domain gets all 120
        // px.
        if (box.width() - 30 - countWidth - 8 < 80)
            countWidth = -8;
        else {
            painter.setPen(KitColors::kTextSecondary);
            // QRect's right edge is its last pixel, so the extra pixel of width makes the count
            // end exactly at the edge of the box.
            painter.drawText(QRect(box.right() - countWidth, box.top(), countWidth + 1, box.height()),
                             Qt::AlignVCenter | Qt::AlignRight, count);
        }
        // The 30 px are the 22 px of the mark and a gap of 8. The width is held at 0 or more for a
        // column narrower than that.
        const QRect text(box.left() + 30, box.top(), std::max(0, box.width() - 30 - countWidth - 8), box.height());
        painter.setFont(KitFonts::bold(13));
        painter.setPen(KitColors::kText);
        // With a category the domain takes the upper half and the pill goes below it; without one
        // it is centred over the full height.
        const QRect domain = record.category ? QRect(text.left(), text.top(), text.width(), text.height() / 2) : text;
        painter.drawText(domain, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(record.domain, Qt::ElideRight, text.width()));
        if (record.category)
            paintWebHistoryBadge(painter, QRect(text.left(), domain.bottom() + 2, text.width(), 20), *record.category,
                                 mark);
        painter.restore();
    };
    settings.engine.columns.push_back(std::move(site));

    CellWidget created;
    created.columnName = webHistoryCreatedColumn();
    created.filterType = FilterTypeEnum::DATE_DB;
    created.sortable = true;
    created.width = 0.8;
    // The raw start time is the value, so sorting follows the instant and not the formatted text.
    created.getValue = [](const TableRows& rows, int row) {
        return TableValue::instantMs(webHistoryRecordAt(rows, row).start);
    };
    // The table opens on today's visits. The day is worked out when the table asks for it, not
    // when the column is made.
    created.defaultFilterValues = [this]() {
        const auto today = CustomDateRange::fromSelectionType(
            DateSelectionType::today, dependencies_.now ? dependencies_.now() : platform::Timestamp());
        return std::vector<TableFilterValue>{DatePopup::toFilterValue(*today)};
    };
    // The date is that of the start alone: a visit from 23:50 to 00:10 shows the day it began,
    // followed by both times.
    created.cellText = [](const TableRows& rows, int row) -> QString {
        const WebHistoryRecord& record = webHistoryRecordAt(rows, row);
        const QDateTime start = webHistoryLocal(record.start);
        return TZDateTimeExtensions::toFriendlyDate(start) + u'\n' + TZDateTimeExtensions::toFriendlyTime(start) +
               u" - "_s + TZDateTimeExtensions::toFriendlyTime(webHistoryLocal(record.end));
    };
    created.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const WebHistoryRecord& record = webHistoryRecordAt(rows, row);
        const QDateTime start = webHistoryLocal(record.start);
        painter.save();
        const QRect box = option.rect.adjusted(8, 6, -8, -6);
        const QRect first(box.left(), box.top(), box.width(), box.height() / 2);
        // The second line takes what the first leaves over, so an odd pixel of height goes to it:
        // a box of 41 px is split into 20 and 21.
        const QRect second(box.left(), first.bottom(), box.width(), box.height() - first.height());
        painter.setFont(KitFonts::regular(13));
        painter.setPen(KitColors::kText);
        painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, TZDateTimeExtensions::toFriendlyDate(start));
        painter.setPen(KitColors::kTextSecondary);
        painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                         TZDateTimeExtensions::toFriendlyTime(start) + u" - "_s +
                             TZDateTimeExtensions::toFriendlyTime(webHistoryLocal(record.end)));
        painter.restore();
    };
    settings.engine.columns.push_back(std::move(created));

    CellWidget used;
    used.columnName = webHistoryTimeUsedColumn();
    used.filterType = FilterTypeEnum::DURATION;
    used.sortable = true;
    used.width = 0.5;
    // The table's durations are in microseconds while the record counts seconds: 90 s become
    // 90,000,000. The cell text uses the seconds directly.
    used.getValue = [](const TableRows& rows, int row) {
        return TableValue::durationMicros(webHistoryRecordAt(rows, row).durationInSeconds() * 1'000'000);
    };
    used.cellText = [](const TableRows& rows, int row) -> QString {
        return IntExtensions::formatSecondsToHm(webHistoryRecordAt(rows, row).durationInSeconds());
    };
    used.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        const QRect box = option.rect.adjusted(8, 0, -8, 0);
        painter.setFont(MaterialIcons::font(16));
        painter.setPen(KitColors::kTextSecondary);
        painter.drawText(QRect(box.left(), box.top(), 18, box.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(kWebHistoryClockGlyph));
        painter.setFont(KitFonts::regular(13));
        painter.setPen(KitColors::kText);
        // The text starts after the 18 px of the clock and a gap of 4.
        painter.drawText(box.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         IntExtensions::formatSecondsToHm(webHistoryRecordAt(rows, row).durationInSeconds()));
        painter.restore();
    };
    settings.engine.columns.push_back(std::move(used));

    CellWidget user;
    user.columnName = webHistoryUserColumn();
    user.filterType = FilterTypeEnum::ENUM;
    user.width = 0.6;
    user.getValue = [](const TableRows& rows, int row) {
        return webHistoryNameValue(webHistoryTableRows(rows).userName(row));
    };
    user.cellText = [](const TableRows& rows, int row) {
        return webHistoryOrDash(webHistoryTableRows(rows).userName(row));
    };
    // User, mode and device are shown by widgets instead of painters. An id that is not known
    // reaches them as an empty optional, while cellText gives the dash for the same row.
    user.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return AvatarsTextWidget::single(webHistoryValue(webHistoryTableRows(rows).avatar(row)), parent);
    };
    settings.engine.columns.push_back(std::move(user));

    CellWidget mode;
    mode.columnName = webHistoryModeColumn();
    mode.filterType = FilterTypeEnum::ENUM;
    mode.width = 0.7;
    mode.getValue = [](const TableRows& rows, int row) {
        return webHistoryNameValue(webHistoryTableRows(rows).modeName(row));
    };
    mode.cellText = [](const TableRows& rows, int row) {
        return webHistoryOrDash(webHistoryTableRows(rows).modeName(row));
    };
    mode.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return ModesTextWidget::single(webHistoryValue(webHistoryTableRows(rows).mode(row)), parent);
    };
    settings.engine.columns.push_back(std::move(mode));

    CellWidget device;
    device.columnName = webHistoryDeviceColumn();
    device.filterType = FilterTypeEnum::ENUM;
    device.width = 0.7;
    device.getValue = [](const TableRows& rows, int row) {
        return webHistoryNameValue(webHistoryTableRows(rows).deviceName(row));
    };
    device.cellText = [](const TableRows& rows, int row) {
        return webHistoryOrDash(webHistoryTableRows(rows).deviceName(row));
    };
    device.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return DevicesTextWidget::single(webHistoryValue(webHistoryTableRows(rows).device(row)), parent);
    };
    settings.engine.columns.push_back(std::move(device));

    // The group key follows a row while chunks arrive, so the current row and the
    // scroll stay where they were.
    settings.rowTestId = [](const TableRows& rows, int row) -> QString { return webHistoryTableRows(rows).key(row); };
    // The record belongs to the row object and is used only during the call; the dialog takes
    // copies of what it needs later.
    settings.onRowTap = [this](const TableRows& rows, int row) { openDetail(webHistoryRecordAt(rows, row)); };
    return settings;
}

// ---- Copying and opening -----------------------------------------------------------------

QString MobileWebHistoryView::currentAddress() const {
    if (!table_) return {};
    const QModelIndex current = table_->rowsView().currentIndex();
    if (!current.isValid()) return {};
    const std::shared_ptr<const TableRows>& list = table_->engine().shownList();
    const auto& shown = table_->engine().shownItems();
    // The view's row is a position in the shown items, which hold indices into the full list:
    // after sorting or filtering, view row 0 may be record 7. The current row can also lie past
    // the end once the list has shrunk, hence the bound.
    if (!list || !shown || current.row() >= int(shown->size())) return {};
    return webHistoryRecordAt(*list, (*shown)[std::size_t(current.row())]).domain;
}

void MobileWebHistoryView::copyCurrentAddress() {
    const QString address = currentAddress();
    if (!address.isEmpty()) copyAddress(address);
}

// A supplied copyText takes the place of the system clipboard entirely; the text does not go to
// both.
void MobileWebHistoryView::copyAddress(const QString& url) {
    if (dependencies_.copyText)
        dependencies_.copyText(url);
    else
        QApplication::clipboard()->setText(url);
}

bool MobileWebHistoryView::openAddress(const QString& url) {
    // Checked again here although the dialog disables its button for such addresses, so that other
    // callers are held to the same rule. False means nothing was opened.
    if (!isOpenable(url)) return false;
    const QUrl parsed(url, QUrl::StrictMode);
    if (dependencies_.openUrl) return dependencies_.openUrl(parsed);
    return UrlOpener::open(parsed);
}

void MobileWebHistoryView::showRowMenu(const QPoint& at) {
    // No menu without a row to act on, since copying is all it offers.
    if (currentAddress().isEmpty()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"tid_web_history_row_menu"_s);
    // popup() returns at once, so the menu has to live on the heap. Without this flag each closed
    // menu would stay as a child of the page until the page itself goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(loc(u"copy_address"_s));
    copy->setObjectName(u"tid_web_history_copy"_s);
    // Shows the key beside the entry. With no menu open, the key is handled by eventFilter().
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &MobileWebHistoryView::copyCurrentAddress);
    menu->popup(at);
}

bool MobileWebHistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (table_ && (watched == &table_->rowsView() || watched == table_->rowsView().viewport())) {
        // Consumed, because the item view has its own answer to the copy key and would put the
        // cell's text on the clipboard.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            copyCurrentAddress();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QAbstractItemView& view = table_->rowsView();
            // The event may come from the view or from its viewport, whose local coordinates
            // differ; going through the global position suits both.
            const QModelIndex at = view.indexAt(view.viewport()->mapFromGlobal(menuEvent->globalPos()));
            // The row under the pointer becomes current first, because the menu copies from the
            // current row. A click beside the rows leaves the current one as it is.
            if (at.isValid()) view.setCurrentIndex(at);
            showRowMenu(menuEvent->globalPos());
            return true;
        }
    }
    return BaseState::eventFilter(watched, event);
}

// ---- The detail dialog -------------------------------------------------------------------

QWidget* MobileWebHistoryView::pageEntry(const WebHistoryPage& page, QWidget* parent) {
    auto* entry = new QWidget(parent);
    entry->setObjectName(u"tid_web_history_page_entry"_s);
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    QLabel* title = webHistoryLabel(webHistoryOrDash(page.title), entry, 13, KitColors::kText, true);
    title->setObjectName(u"tid_web_history_page_title"_s);
    title->setMinimumWidth(40);
    // Ignored lets the layout shrink the title below its text width, so a long title is clipped
    // instead of widening the dialog. The address below is treated the same way.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(title, 1);
    // Each inject() fills the next free placeholder, so the order of the calls decides the text:
    // first the time spent, then the start.
    const QString when = StringExtensions::inject(
        StringExtensions::inject(u"{} \u2022 {}"_s, IntExtensions::formatSecondsToHm(pageSeconds(page))),
        TZDateTimeExtensions::toFriendlyTime(webHistoryLocal(page.start)));
    top->addWidget(webHistoryLabel(when, entry, 12, KitColors::kTextSecondary));
    column->addLayout(top);
    auto* bottom = new QHBoxLayout;
    // Only the part after the host is shown, as the domain stands in the dialog's header. Copying
    // and opening use the full address.
    QLabel* address = webHistoryLabel(pagePath(page.url), entry, 12, KitColors::kLink);
    address->setObjectName(u"tid_web_history_page_address"_s);
    address->setToolTip(QString());
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The whole address is copied from the address's own menu.
    address->setContextMenuPolicy(Qt::CustomContextMenu);
    // The address is captured by value: the record that page belongs to may be replaced by a new
    // chunk while the dialog is open. The label is the connection's context, so the handler ends
    // with it.
    connect(address, &QWidget::customContextMenuRequested, address, [this, address, url = page.url](const QPoint& at) {
        auto* menu = new QMenu(address);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* copy = menu->addAction(loc(u"copy_address"_s));
        connect(copy, &QAction::triggered, this, [this, url] { copyAddress(url); });
        menu->popup(address->mapToGlobal(at));
    });
    bottom->addWidget(address, 1);
    auto* open = new QToolButton(entry);
    open->setObjectName(u"tid_web_history_open"_s);
    open->setAutoRaise(true);
    open->setFont(MaterialIcons::font(16));
    open->setText(MaterialIcons::glyph(kWebHistoryOpenGlyph));
    open->setToolTip(loc(u"open_in_browser"_s));
    open->setEnabled(isOpenable(page.url));
    connect(open, &QToolButton::clicked, this, [this, url = page.url] { openAddress(url); });
    bottom->addWidget(open);
    column->addLayout(bottom);
    return entry;
}

// Builds the dialog once from the record and the names known at this moment. Names or visits that
// arrive while it is open do not change it; opening the row again does.
QWidget* MobileWebHistoryView::makeDetail(const WebHistoryRecord& record) {
    const QColor mark = markColor(record);
    auto* content = new QWidget;
    content->setObjectName(u"tid_web_history_detail"_s);
    content->setMinimumWidth(520);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(10);

    auto* band = new QFrame(content);
    band->setObjectName(u"tid_web_history_detail_header"_s);
    // The palette's window colour is only painted when the widget fills its own background; the
    // divider further down needs this for the same reason.
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, KitColors::withAlpha(mark, 0.1));
    band->setPalette(bandPalette);
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(12, 10, 12, 10);
    bandRow->addWidget(webHistoryIcon(markGlyph(record), band, 24, mark), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    QLabel* domain = webHistoryLabel(record.domain, band, 18, KitColors::kText, true);
    domain->setObjectName(u"tid_web_history_detail_domain"_s);
    names->addWidget(domain);
    if (record.category) {
        auto* badge =
            new StatusBadge({.text = *record.category, .color = mark, .testId = u"tid_web_history_category"_s}, band);
        names->addWidget(badge, 0, Qt::AlignLeft);
    }
    bandRow->addLayout(names, 1);
    bandRow->addWidget(webHistoryLabel(pagesCountText(record), band, 13, KitColors::kTextSecondary), 0, Qt::AlignTop);
    column->addWidget(band);

    auto* who = new QHBoxLayout;
    // Puts a small caption over a value and adds the pair to the row with an equal share of the
    // width. The value must already have content as its parent.
    const auto labelled = [&](const QString& key, QWidget* value) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(webHistoryLabel(loc(key, u"global"_s), content, 12, KitColors::kTextSecondary));
        box->addWidget(value);
        who->addLayout(box, 1);
    };
    labelled(u"user"_s,
             AvatarsTextWidget::single(webHistoryValue(webHistoryAvatarOf(record, names_->avatars)), content));
    // Looked up in the page's present names, as the row object of the table is not passed in. An
    // id that is not known gives an empty optional.
    labelled(u"mode"_s, ModesTextWidget::single(webHistoryValue(names_->modes.value(record.modeId)), content));
    labelled(u"device"_s, DevicesTextWidget::single(webHistoryValue(names_->devices.value(record.deviceId)), content));
    column->addLayout(who);

    auto* times = new QHBoxLayout;
    const QDateTime start = webHistoryLocal(record.start);
    // Filled from left to right by three calls: date, start time, end time. As in the table, the
    // date is that of the start.
    QString line = u"{} {} - {}"_s;
    line = StringExtensions::inject(line, TZDateTimeExtensions::toFriendlyDate(start));
    line = StringExtensions::inject(line, TZDateTimeExtensions::toFriendlyTime(start));
    line = StringExtensions::inject(line, TZDateTimeExtensions::toFriendlyTime(webHistoryLocal(record.end)));
    times->addWidget(webHistoryLabel(line, content, 13, KitColors::kText), 1);
    QLabel* duration = webHistoryLabel(IntExtensions::formatSecondsToHm(record.durationInSeconds()), content, 13,
                                       KitColors::kText, true);
    duration->setObjectName(u"tid_web_history_detail_duration"_s);
    times->addWidget(duration);
    column->addLayout(times);
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, KitColors::kBorder);
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pages = new QWidget(scroll);
    auto* pageList = new QVBoxLayout(pages);
    pageList->setContentsMargins(0, 0, 0, 0);
    for (const WebHistoryPage& page : record.pages) pageList->addWidget(pageEntry(page, pages));
    // Takes up the spare height, so a few pages stay together at the top instead of being spread
    // out.
    pageList->addStretch(1);
    scroll->setWidget(pages);
    // About 56 px for each page plus 8, up to 360: one page asks for 64 px and six for 344, while
    // seven would need 400 and are held at 360, where the list scrolls.
    scroll->setMinimumHeight(std::min(360, int(record.pages.size()) * 56 + 8));
    column->addWidget(scroll, 1);

    auto* dialog = new BasicDialogHeadlessNew(content, {.showCancel = false});
    dialog->setObjectName(u"tid_web_history_dialog"_s);
    return dialog;
}

void MobileWebHistoryView::openDetail(const WebHistoryRecord& record) {
    // The method does not wait for the dialog: what showInPopup() returns is dropped, as the
    // dialog has no answer to act on.
    auto showing = PopupStack::showInPopup(this, makeDetail(record));
    (void)showing;
}
