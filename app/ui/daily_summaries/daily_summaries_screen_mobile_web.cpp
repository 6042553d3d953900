/*
 * Lists daily summaries in a filterable table, behind a spinner that stays until the first account
 * arrives. The table starts each query through the `itemsStream` callback made in settings(),
 * which keeps the table's handler in `onData_`; a delivery lands in `raw_`, and rebuildRows joins
 * it with `avatars_` and hands the rows over. New avatars therefore rebuild the rows without a new
 * query. A changed staff flag or a crossing of the phone width goes through showContent instead,
 * which replaces the whole table, because both are fixed in its settings.
 */
#include "app/ui/daily_summaries/daily_summaries_screen_mobile_web.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString kSummariesGlobal = u"global"_s;
const QString kSummariesDash = u"—"_s;
constexpr int kSummariesSymbol = 14;

// Gives a reference rather than a copy, so the result is used only while `rows` is alive.
const DailySummariesPageRow& summariesRow(const TableRows& rows, int row) {
    return typed_table::rowAt<DailySummariesPageRow>(rows, row);
}

QString summariesText(const QString& key, const QString& page = kSummariesGlobal) { return locText(page, key); }

// Turns the table's date filter into the range that the summaries source takes. The choice and
// both bounds are set before onSaveFilter, so that it sees all three together. With no date filter
// a default-constructed range is returned.
std::unique_ptr<CustomDateRange> summariesRangeOf(const std::optional<TableDateRange>& dates) {
    auto range = std::make_unique<CustomDateRange>();
    if (!dates) return range;
    range->setTempSelectionType(dates->choice);
    // A missing bound is passed on as no value, not as 0 ms, which would be a real date in 1970.
    range->setTempStartDate(dates->startMs
                                ? std::optional(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->startMs))
                                : std::nullopt);
    range->setTempEndDate(dates->endMs ? std::optional(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->endMs))
                                       : std::nullopt);
    range->onSaveFilter();
    return range;
}

// Draws one line of text, cut with an ellipsis when it is wider than `rect`. The font has to be
// set before the cut, because the width is measured with the painter's current font. Font and pen
// stay changed afterwards, so the cell painters wrap their calls in save() and restore().
void summariesPaint(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& colour,
                    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, align, painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

DailySummariesScreenMobileWeb::DailySummariesScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_daily_summaries_page"_s);
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    waiting->setObjectName(u"tid_daily_summaries_loading"_s);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting), 0, Qt::AlignCenter);
    stack_->addWidget(waiting);
    // The staff flag and the avatars are subscribed before the account: should a source deliver
    // during the call, their values are already there when the first account makes showContent
    // build the table.
    if (dependencies_.facts.isSuperAdmin)
        subscriptions_.add(dependencies_.facts.isSuperAdmin([this](const std::optional<bool>& staff) {
            // A repeated value must not get through, since showContent throws away the table
            // together with its running query.
            if (staff == staff_) return;
            staff_ = staff;
            // The row limit is the query's.
            if (panel_) showContent();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& list) {
            // No list yet is not the same as an empty list; the names stay as they are until a
            // real list comes.
            if (!list) return;
            avatars_ = *list;
            rebuildRows();
        }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            if (!account) return;
            // Has to be read before the assignment below, which makes `account_` set from then on.
            const bool first = !account_;
            account_ = account;
            // Only the first account builds the table. For later ones a repaint is enough, because
            // the balance cells read the currency from `account_` each time they are drawn, and
            // the table stays in place.
            if (first)
                showContent();
            else if (table_)
                table_->rowsView().viewport()->update();  // the currency symbol
        }));
}

DailySummariesScreenMobileWeb::~DailySummariesScreenMobileWeb() {
    // Ends the sources first, so that none of them calls back into a page that is being taken
    // down. The panel is then deleted by hand: left to ~QWidget, it would go only after this
    // class's members, which the table's callbacks reach through `this`.
    subscriptions_.clear();
    // The table's query ends first, while the page's members exist.
    delete panel_.data();
}

// An unknown staff flag counts as not staff: unset or false gives 500 rows, true gives 1000.
qint64 DailySummariesScreenMobileWeb::rowLimit() const { return staff_.value_or(false) ? kStaffRowLimit : kRowLimit; }

// Makes one row per summary, in the order given. The texts are worked out here once, so filtering,
// sorting and painting need no further avatar lookups.
std::vector<DailySummariesPageRow> DailySummariesScreenMobileWeb::rowsOf(const std::vector<DailySummary>& summaries,
                                                                         const std::vector<Avatar>& avatars) {
    std::vector<DailySummariesPageRow> rows;
    rows.reserve(summaries.size());
    for (const DailySummary& summary : summaries) {
        DailySummariesPageRow row;
        row.summary = summary;
        if (!summary.avatarMap.isEmpty()) {
            // "First" is by the map's own order. A value that is not text is turned into a string,
            // and an empty map leaves `firstAvatar` empty.
            const platform::Value& first = summary.avatarMap.begin()->second;
            row.firstAvatar = first.isText() ? *first.asText() : first.toString();
        }
        QStringList names;
        for (const Avatar& avatar : summary.getAvatar(avatars)) names.append(avatar.name);
        // Two matches named Ann and Ben give "Ann, Ben"; a summary whose avatars are not in the
        // list gives the dash.
        row.users = names.isEmpty() ? kSummariesDash : names.join(u", "_s);
        row.date = TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(summary.date));
        rows.push_back(std::move(row));
    }
    return rows;
}

QString DailySummariesScreenMobileWeb::amountText(double amount, bool money, bool startLine,
                                                  std::optional<CurrencyEnum> currency) {
    // Only an exact zero becomes a dash, so small or negative amounts are still formatted. With 0
    // gems the earned line shows "—", while the start line shows the formatted zero.
    if (amount == 0 && !startLine) return kSummariesDash;
    return money ? FriendlyTokenGems::toFriendlyMoneyPoints(amount, currency)
                 : FriendlyTokenGems::toFriendlyPoints(amount);
}

void DailySummariesScreenMobileWeb::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of 0 does not count as a phone; 599 does and 600 does not.
    const bool phone = event->size().width() > 0 && event->size().width() < kPhoneWidth;
    // Only crossing the limit matters. Without this check each step of a window drag would rebuild
    // the table and start its query again. Before the first account there is no panel, so the new
    // value is just kept for settings() to read later.
    if (phone == phone_) return;
    phone_ = phone;
    if (panel_) showContent();
}

// Builds the table page afresh, replacing an earlier one. It may run many times, but does nothing
// until an account is known.
void DailySummariesScreenMobileWeb::showContent() {
    if (!account_) return;
    if (panel_) {
        stack_->removeWidget(panel_);
        // Deleted at once rather than later, so the old table and its callbacks are gone before
        // the new one starts its own query. `panel_` is a QPointer and becomes null by itself.
        delete panel_.data();
    }
    // The handler belonged to the table just deleted. With both fields reset, an avatar update
    // that comes before the new query delivers stops in rebuildRows.
    onData_ = {};
    received_ = false;
    auto* panel = new QWidget(this);
    panel_ = panel;
    const TablePageCard card = addTablePageCard(panel, u"tid_daily_summaries_card"_s);
    auto* table = new AdvancedTableWidget(settings(), dependencies_.table, card.card);
    table_ = table;
    card.column->addWidget(table, 1);
    stack_->addWidget(panel);
    // A stacked layout does not switch to a page just because it was added, so without this call
    // the spinner would stay in front.
    stack_->setCurrentWidget(panel);
}

void DailySummariesScreenMobileWeb::rebuildRows() {
    // Until the current query has delivered, `raw_` may still hold the summaries of an earlier
    // range, and new avatars must not bring those back into the table.
    if (!received_ || !onData_) return;
    onData_(typed_table::rowsOf(rowsOf(raw_, avatars_)));
}

// Describes the table: its query, columns, row actions and phone cards. The row limit and `phone_`
// are read now and stay fixed for the life of the table, which is why a change of either needs
// showContent. Several callbacks capture `this`, so the page has to outlive the table.
AdvancedTableWidget::Settings DailySummariesScreenMobileWeb::settings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"daily_summaries_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.itemLimit = int(rowLimit());
    settings.rowHeight = kRowHeight;
    settings.mobileStyle = phone_;
    settings.engine.dataThrottleMs = 0;
    // Serves both as the date column's name and as the key by which the query below finds the date
    // filter, so the two must stay the same string.
    const QString dateLabel = summariesText(u"date"_s);
    settings.engine.itemsStream = [this, dateLabel](
                                      const std::vector<TableFilterEntry>& db,
                                      TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        // Numbers the queries so that late answers can be told apart. If the filter changes twice
        // quickly, the queries get numbers 4 and 5, and a delivery that captured 4 is dropped even
        // when it arrives last.
        const int generation = ++generation_;
        onData_ = std::move(onData);
        received_ = false;
        std::optional<TableDateRange> dates;
        for (const TableFilterEntry& entry : db)
            if (entry.label == dateLabel)
                if (const auto* range = std::get_if<TableDateRange>(&entry.value)) dates = *range;
        // Comes after the reset above, so even without a source no rows of an earlier query can be
        // shown again.
        if (!dependencies_.summaries) return std::nullopt;
        // The range lives only until this callback returns, so a source has to take what it needs
        // from it during the call.
        const std::unique_ptr<CustomDateRange> range = summariesRangeOf(dates);
        return dependencies_.summaries(*range, rowLimit(),
                                       [this, generation](const std::vector<DailySummary>& summaries) {
                                           if (generation != generation_) return;
                                           // Kept as delivered, without names, so that rebuildRows
                                           // can join it again when the avatars change.
                                           raw_ = summaries;
                                           received_ = true;
                                           rebuildRows();
                                       });
    };

    std::vector<CellWidget> columns;
    CellWidget user;
    user.columnName = summariesText(u"user"_s);
    user.filterType = FilterTypeEnum::ENUM;
    user.sortable = true;
    // The value and the shown text differ: rows are ordered by the stored avatar value, so the
    // names on screen need not be in alphabetical order.
    user.getValue =
        typed_table::valueOf<DailySummariesPageRow>([](const DailySummariesPageRow& r) { return r.firstAvatar; });
    user.cellText = typed_table::textOf<DailySummariesPageRow>([](const DailySummariesPageRow& r) { return r.users; });
    columns.push_back(std::move(user));

    CellWidget date;
    date.columnName = dateLabel;
    date.filterType = FilterTypeEnum::DATE_DB;
    date.sortable = true;
    date.width = 0.6;
    // Newest day first.
    date.defaultSortValue = std::pair(0, SortTypeEnum::DESC);
    // Worked out when it is asked for, so the last seven days count back from that moment and not
    // from when the page was built.
    date.defaultFilterValues = [this] {
        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        return std::vector<TableFilterValue>{
            DatePopup::toFilterValue(*CustomDateRange::fromSelectionType(DateSelectionType::last_7_days, now))};
    };
    // Sorts by the instant and not by the shown text, under which "10 Jan" would come before "2
    // Jan".
    date.getValue = [](const TableRows& rows, int row) {
        return TableValue::instantMs(summariesRow(rows, row).summary.date.millisecondsSinceEpoch());
    };
    date.cellText = typed_table::textOf<DailySummariesPageRow>([](const DailySummariesPageRow& r) { return r.date; });
    columns.push_back(std::move(date));

    CellWidget balance;
    balance.columnName = summariesText(u"balance"_s);
    balance.width = 1.5;
    const auto balanceLine = [this](const DailySummary& s, int line) {
        const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
        const ActivityReward& reward = line == 0 ? s.start : line == 1 ? s.earned : s.spent;
        const bool start = line == 0;
        return std::array<QString, 3>{amountText(reward.tokens, false, start, currency),
                                      amountText(reward.gems, false, start, currency),
                                      amountText(reward.poketMoney, true, start, currency)};
    };
    // Static, so the lambdas below can use it without capturing it, also after settings() has
    // returned.
    static const QString kLineKeys[] = {u"start"_s, u"earned"_s, u"spent"_s};
    balance.cellText = [balanceLine](const TableRows& rows, int row) {
        QStringList lines;
        for (int line = 0; line < 3; ++line) {
            const auto amounts = balanceLine(summariesRow(rows, row).summary, line);
            lines.append(summariesText(kLineKeys[line]) + u": "_s + amounts[0] + u' ' + amounts[1] + u' ' + amounts[2]);
        }
        return lines.join(u"\n"_s);
    };
    balance.cellPainter = [balanceLine](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                        int row) {
        const DailySummary& s = summariesRow(rows, row).summary;
        painter.save();
        const QRect area = option.rect.adjusted(8, 4, -8, -4);
        // A cell 76 high leaves 68 after the margins, which makes three lines of 22 with 2 pixels
        // left over at the bottom.
        const int lineHeight = area.height() / 3;
        const BalanceCurrency kinds[] = {BalanceCurrency::tokens, BalanceCurrency::gems, BalanceCurrency::money};
        for (int line = 0; line < 3; ++line) {
            const QRect rect(area.left(), area.top() + line * lineHeight, area.width(), lineHeight);
            const QString label = summariesText(kLineKeys[line]) + u": "_s;
            painter.setFont(KitFonts::regular(12));
            const int labelWidth = std::min(rect.width() / 4, painter.fontMetrics().horizontalAdvance(label) + 4);
            summariesPaint(painter, QRect(rect.left(), rect.top(), labelWidth, rect.height()), label,
                           KitFonts::regular(12), KitColors::kTextSecondary);
            const auto amounts = balanceLine(s, line);
            const int part = (rect.width() - labelWidth) / 3;
            for (int k = 0; k < 3; ++k) {
                const QRect cell(rect.left() + labelWidth + k * part, rect.top(), part, rect.height());
                painter.drawPixmap(QPoint(cell.left(), cell.center().y() - kSummariesSymbol / 2),
                                   BalancePictures::picture(kinds[k], kSummariesSymbol));
                // The text starts 17 pixels into its part, after the 14 pixel symbol and a gap of
                // 3, and is cut to what remains so that it cannot run into the next amount.
                summariesPaint(painter, cell.adjusted(kSummariesSymbol + 3, 0, 0, 0), amounts[std::size_t(k)],
                               KitFonts::bold(12), BalancePictures::colour(kinds[k]));
            }
        }
        painter.restore();
    };
    columns.push_back(std::move(balance));

    CellWidget time;
    time.columnName = summariesText(u"time_used"_s);
    // Free time comes from `spentSeconds` and token time from `secondsOnPoints`; the painter and
    // the phone card pair them in the same way.
    time.cellText = [](const TableRows& rows, int row) {
        const DailySummary& s = summariesRow(rows, row).summary;
        return summariesText(u"free"_s) + u": "_s + IntExtensions::formatSecondsToHm(s.spentSeconds) + u", "_s +
               summariesText(u"tokens"_s) + u": "_s + IntExtensions::formatSecondsToHm(s.secondsOnPoints);
    };
    time.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const DailySummary& s = summariesRow(rows, row).summary;
        painter.save();
        const QRect area = option.rect.adjusted(4, 4, -4, -4);
        const int half = area.width() / 2;
        // The height of the heading half. The figures get the rest, so an odd pixel goes to them:
        // a height of 69 splits into 34 and 35.
        const int top = area.height() / 2;
        summariesPaint(painter, QRect(area.left(), area.top(), half, top), summariesText(u"free"_s),
                       KitFonts::regular(11), KitColors::kTextSecondary, Qt::AlignCenter);
        summariesPaint(painter, QRect(area.left() + half, area.top(), half, top), summariesText(u"tokens"_s),
                       KitFonts::regular(11), KitColors::kTextSecondary, Qt::AlignCenter);
        summariesPaint(painter, QRect(area.left(), area.top() + top, half, area.height() - top),
                       IntExtensions::formatSecondsToHm(s.spentSeconds), KitFonts::bold(13), KitColors::kText,
                       Qt::AlignCenter);
        summariesPaint(painter, QRect(area.left() + half, area.top() + top, half, area.height() - top),
                       IntExtensions::formatSecondsToHm(s.secondsOnPoints), KitFonts::bold(13), KitColors::kText,
                       Qt::AlignCenter);
        painter.restore();
    };
    columns.push_back(std::move(time));

    CellWidget activities;
    activities.columnName = summariesText(u"activities"_s);
    activities.width = 0.8;
    static const QString kActivityKeys[] = {u"activities_todo_label"_s, u"activities_for_approval_label"_s,
                                            u"activities_completed_label"_s};
    // The counts must stand in the same order as `kActivityKeys`, because label and number are
    // paired by index. The cell text, the painter and the phone card all use these lines.
    const auto activityLines = [](const DailySummary& s) {
        const qint64 counts[] = {s.activities.opening, s.activities.forApproval, s.activities.completed};
        QStringList lines;
        for (int i = 0; i < 3; ++i)
            lines.append(locText(u"activity_mobile_widget"_s, kActivityKeys[i]) + u": "_s + QString::number(counts[i]));
        return lines;
    };
    activities.cellText = [activityLines](const TableRows& rows, int row) {
        return activityLines(summariesRow(rows, row).summary).join(u"\n"_s);
    };
    activities.cellPainter = [activityLines](QPainter& painter, const QStyleOptionViewItem& option,
                                             const TableRows& rows, int row) {
        const QStringList lines = activityLines(summariesRow(rows, row).summary);
        painter.save();
        const QRect area = option.rect.adjusted(8, 4, -8, -4);
        const int lineHeight = area.height() / 3;
        for (int i = 0; i < 3; ++i)
            summariesPaint(painter, QRect(area.left(), area.top() + i * lineHeight, area.width(), lineHeight), lines[i],
                           KitFonts::regular(12), KitColors::kText);
        painter.restore();
    };
    columns.push_back(std::move(activities));

    CellWidget sessions;
    sessions.columnName = summariesText(u"count_of_sessions"_s);
    sessions.sortable = true;
    sessions.width = 0.6;
    // Sorted as a number, so 10 sessions rank above 9.
    sessions.getValue = typed_table::valueOf<DailySummariesPageRow>(
        [](const DailySummariesPageRow& r) { return r.summary.countOfSessions; });
    sessions.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        summariesPaint(painter, option.rect, QString::number(summariesRow(rows, row).summary.countOfSessions),
                       KitFonts::regular(13), KitColors::kText, Qt::AlignCenter);
        painter.restore();
    };
    columns.push_back(std::move(sessions));
    settings.engine.columns = std::move(columns);

    // Built from the avatar value and the shown date, such as "tid_a1_date_3 May"; two summaries
    // of the same avatar and day would share one id.
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        const DailySummariesPageRow& r = summariesRow(rows, row);
        return u"tid_"_s + r.firstAvatar + u"_date_"_s + r.date;
    };
    settings.onRowTap = [this](const TableRows& rows, int row) {
        // The summary is handed over as a reference into the table's rows, so a preview that stays
        // open has to keep its own copy.
        if (dependencies_.openPreview) dependencies_.openPreview(this, summariesRow(rows, row).summary);
    };
    // Lays one summary out as six card lines: names and date, three balance lines, times with
    // sessions, and the activity counts. No currency symbols are drawn here, so the fixed order of
    // tokens, gems and money tells the amounts apart.
    settings.mobileCardCells = [balanceLine, activityLines](const TableRows& rows, int row) {
        const DailySummariesPageRow& r = summariesRow(rows, row);
        std::vector<std::vector<CardCell>> lines;
        lines.push_back({{.text = r.users, .flex = 2}, {.text = r.date}});
        for (int line = 0; line < 3; ++line) {
            const auto amounts = balanceLine(r.summary, line);
            lines.push_back({{.label = summariesText(kLineKeys[line]),
                              .text = amounts[0] + u"  "_s + amounts[1] + u"  "_s + amounts[2]}});
        }
        lines.push_back(
            {{.label = summariesText(u"free"_s), .text = IntExtensions::formatSecondsToHm(r.summary.spentSeconds)},
             {.label = summariesText(u"tokens"_s), .text = IntExtensions::formatSecondsToHm(r.summary.secondsOnPoints)},
             {.label = summariesText(u"count_of_sessions"_s), .text = QString::number(r.summary.countOfSessions)}});
        lines.push_back({{.text = activityLines(r.summary).join(u"  ·  "_s)}});
        return lines;
    };
    return settings;
}
