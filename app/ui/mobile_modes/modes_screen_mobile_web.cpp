/*
 * Shows the account's modes as a table and sends the parent's taps back through the injected
 * dependencies. Deliveries of modes and of the family are kept in members, and either one makes
 * `republish` build fresh rows and push them into `feed_`, the callback the table hands over when
 * it subscribes. Which of the three comes first does not matter, because nothing is pushed until
 * both a feed and a list of modes exist. Rows are snapshots for painting, while a tap on the
 * switch looks the mode up again by id. The table has to go before the members its feed refers to.
 */
#include "app/ui/mobile_modes/modes_screen_mobile_web.h"

#include "app/constants/app_constants.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_modes_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kModesListDash = u"\u2014"_s;
const QString kModesListPrefix = u"tid_mode_"_s;
constexpr int kModesListIconSize = 40;

const ModesListRow& modesListRow(const TableRows& rows, int row) { return typed_table::rowAt<ModesListRow>(rows, row); }

// One line of a painted cell.
struct ModesCellLine {
    QString text;
    bool bold = false;
    // Left invalid, the line takes the palette's text colour.
    QColor color;
};

// Paints `lines` one under the other, the block centred in `area` and cut at its bottom,
// each line cut with an ellipsis at the right.
void modesPaintLines(QPainter& painter, const QStyleOptionViewItem& option, const QRect& area,
                     const std::vector<ModesCellLine>& lines) {
    QFont bold = option.font;
    bold.setBold(true);
    const int height = QFontMetrics(option.font).height();
    const int total = int(lines.size()) * height;
    // Half of the block goes above the middle; a block taller than the area starts at the top
    // instead, so the first lines stay visible and the last ones are dropped.
    int y = std::max(area.top(), area.center().y() - total / 2);
    for (const ModesCellLine& line : lines) {
        // `QRect::bottom()` is one less than the real edge, hence the + 1. In an area from 4 with
        // height 32, `bottom()` is 35, and a 16 px line at 20 ends at 36 and is still drawn.
        if (y + height > area.bottom() + 1) break;
        const QFont& font = line.bold ? bold : option.font;
        painter.setFont(font);
        painter.setPen(line.color.isValid() ? line.color : QApplication::palette().color(QPalette::Text));
        const QRect at(area.left(), y, area.width(), height);
        painter.drawText(at, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(line.text, Qt::ElideRight, at.width()));
        y += height;
    }
}

// The dash stands both for a mode linked to no member and for a family that has not arrived, since
// `rowsOf` leaves the names empty in both cases.
QString modesMembersText(const ModesListRow& row) {
    return row.memberNames.isEmpty() ? kModesListDash : row.memberNames.join(u", "_s);
}

QColor modesNameColor(const Profile& mode) { return mode.blocked ? KitColors::kControlOff : mode.bgColor; }

}  // namespace

ModesScreenMobileWeb::ModesScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_modes_page"_s);
    const auto [card, cardLayout] = addTablePageCard(this, u"tid_modes_card"_s);

    // A delivery that comes at once, before the table exists, is only stored: `feed_` is still
    // null, and the table's own subscription publishes what is there.
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { onAvatars(avatars); }));
    if (dependencies_.modes)
        subscriptions_.add(
            dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) { onModes(modes); }));
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card);
    cardLayout->addWidget(table_, 1);
}

ModesScreenMobileWeb::~ModesScreenMobileWeb() {
    // Ended first, so that no delivery can reach `republish` while the table is being taken down.
    subscriptions_.clear();
    // The table's feed ends into this page's members: it goes while they exist.
    delete table_.data();
}

// Exact comparison works here because 0, 0.5 and 1 have exact binary forms. Any other value, say
// 0.3 or 2, gets the general "mult_x" text.
QString ModesScreenMobileWeb::multiplierName(double multiplier) {
    const QString page = u"multiplier_field"_s;
    if (multiplier == 0) return loc(u"mult_0"_s, page);
    if (multiplier == 0.5) return loc(u"mult_05"_s, page);
    if (multiplier == 1) return loc(u"mult_1"_s, page);
    return loc(u"mult_x"_s, page);
}

// Builds one row per mode, in the order of the list. Each row keeps the shared pointer and its
// index, not a copy of the mode, so rows still on screen stay valid after `modes_` is replaced.
// `modes` must not be null.
std::vector<ModesListRow> ModesScreenMobileWeb::rowsOf(const std::shared_ptr<const std::vector<Profile>>& modes) const {
    const QDateTime today = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    // Qt counts weekdays from 1 (Monday) to 7 (Sunday), while the list of day names is read from
    // 0: on a Wednesday `weekday` is 3 and the title comes from entry 2.
    const int weekday = today.date().dayOfWeek();
    const QString dayKey = TimeSlot::weekdayKey(weekday);
    const QString todayTitle = AppConstants::DAYS_FULL_MODES().value(weekday - 1) + u" ("_s +
                               loc(u"today"_s, u"date_selection_type"_s).toLower() + u"):"_s;
    // Looked up once per delivery: many modes share their texts and their slots' times.
    const QString appsPage = u"mode_apps"_s;
    const QString blockSome = loc(u"block_some_apps_title"_s, appsPage);
    const QString allowSome = loc(u"allow_some_apps_title"_s, appsPage);
    const QString restrict = loc(u"restrict_apps_title"_s, appsPage);
    const QString allowCategories = loc(u"allow_apps_title"_s, appsPage);
    const QString allAllowed = loc(u"all_allowed_title"_s, appsPage);
    // The 2 stands for every multiplier other than 0, 0.5 and 1; the order of these four must
    // match the choice made for `row.multiplier` below.
    const QString multiplierNames[] = {multiplierName(0), multiplierName(0.5), multiplierName(1), multiplierName(2)};
    QHash<QString, QString> friendly;
    QHash<qint64, QString> limits;
    // Only a member's own link counts here: a mode linked to the whole account lists
    // nobody.
    std::vector<std::pair<QString, QString>> members;  // (smart id, name)
    if (avatars_)
        for (const Avatar& avatar : *avatars_) members.emplace_back(u"avat_"_s + avatar.id, avatar.name);
    std::vector<ModesListRow> rows;
    rows.reserve(modes->size());
    for (std::size_t i = 0; i < modes->size(); ++i) {
        const Profile& mode = (*modes)[i];
        ModesListRow row{.modes = modes, .index = i, .name = mode.displayName(), .todayTitle = todayTitle};
        // Tells an empty list of names that means "nobody" from one that means "family not here
        // yet"; the users column gives no value in the second case.
        row.membersKnown = bool(avatars_);
        // Names come out in the family's order, whatever the order of the mode's links, and links
        // that match no known member add nothing.
        for (const auto& [smartId, name] : members)
            if (mode.linkedSmartIds.contains(smartId)) row.memberNames.append(name);
        for (const TimeSlot& slot : mode.getTimeSlots(dayKey)) {
            // Slots with the same start and end share one text. This holds because `now` is fixed
            // for the whole call; if the text came to depend on anything else in the slot, that
            // would have to join the key.
            const QString key = slot.startTime + u'-' + slot.endTime;
            auto known = friendly.constFind(key);
            if (known == friendly.constEnd()) known = friendly.insert(key, slot.toFriendlyString(now));
            row.todaySlots.append(*known);
        }
        // Several flags may be set at once, and the first match wins: with both
        // `simpleRestrictApps` and `allowApps` set, the row reads as blocking some apps.
        row.apps = mode.simpleRestrictApps ? blockSome
                   : mode.simpleAllowApps  ? allowSome
                   : mode.restrictApps     ? restrict
                   : mode.allowApps        ? allowCategories
                                           : allAllowed;
        // With a multiplier of 0 the limit stays unset even if the mode has one, and the details
        // column then leaves out that line altogether.
        if (mode.multiplier != 0 && mode.hasTimeLimit()) {
            const qint64 seconds = mode.allowances.get(today).limitSeconds;
            auto known = limits.constFind(seconds);
            if (known == limits.constEnd()) known = limits.insert(seconds, IntExtensions::formatSecondsToHm(seconds));
            row.dailyLimit = *known;
        }
        row.multiplier = mode.multiplier == 0     ? multiplierNames[0]
                         : mode.multiplier == 0.5 ? multiplierNames[1]
                         : mode.multiplier == 1   ? multiplierNames[2]
                                                  : multiplierNames[3];
        rows.push_back(std::move(row));
    }
    return rows;
}

void ModesScreenMobileWeb::onModes(const std::optional<std::vector<Profile>>& modes) {
    // A delivery without a list keeps the last known modes on screen.
    if (!modes) return;
    // A new vector for each delivery, never an edit of the old one: rows already handed to the
    // table still point into that.
    modes_ = std::make_shared<const std::vector<Profile>>(*modes);
    republish();
}

void ModesScreenMobileWeb::onAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    // An unchanged family would rebuild every row for nothing. The first delivery always passes,
    // even an empty one, because it is what turns `membersKnown` on.
    if (!avatars || (avatars_ && *avatars_ == *avatars)) return;
    avatars_ = *avatars;
    republish();
}

void ModesScreenMobileWeb::republish() {
    // Without modes nothing is fed at all, so a list still on its way is not shown as an empty
    // one.
    if (feed_ && modes_) feed_(rowsOf(modes_));
}

// Searches the newest delivery and returns a copy, which stays good when the list is replaced. A
// mode without an id never matches, as an unset optional differs from any string.
std::optional<Profile> ModesScreenMobileWeb::latestMode(const QString& modeId) const {
    if (modes_)
        for (const Profile& mode : *modes_)
            if (mode.id == modeId) return mode;
    return std::nullopt;
}

AdvancedTableWidget::Settings ModesScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_modes_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    // The list changes when a parent acts on it: each delivery shows at once.
    settings.engine.dataThrottleMs = 0;
    // Rows are followed by the mode's id: two modes may share a name.
    settings.engine.selectionId = [](const TableRows& rows, int row) {
        return modesListRow(rows, row).mode().id.value_or(QString());
    };
    settings.engine.itemsStream = typed_table::itemsStreamOf<ModesListRow>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<ModesListRow>)> onData) -> std::optional<platform::Subscription> {
            // Publishing right after storing the callback serves a table that subscribes once the
            // modes are already here; otherwise it would stay empty until the next delivery.
            feed_ = std::move(onData);
            republish();
            return platform::Subscription([this] { feed_ = nullptr; });
        });

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"name"_s, u"global"_s);
    name.getValue = typed_table::valueOf<ModesListRow>([](const ModesListRow& r) { return r.name; });
    name.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const ModesListRow& r = modesListRow(rows, row);
        const QRect area = option.rect.adjusted(8, 0, -4, 0);
        const QColor color = modesNameColor(r.mode());
        // The + 1 makes up for `QRect::center()` rounding down: in a row 56 px high starting at 0
        // the centre is 27, so the disc runs from 27 - 20 + 1 = 8 to 48, with 8 px free on both
        // sides.
        const QRectF disc(area.left(), area.center().y() - kModesListIconSize / 2.0 + 1, kModesListIconSize,
                          kModesListIconSize);
        ModeImageWidget::paint(painter, disc, &r.mode(), color);
        // At most two lines, the second cut with an ellipsis.
        QFont bold = option.font;
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(color);
        const QRect text = area.adjusted(kModesListIconSize + 8, 4, 0, -4);
        const QFontMetrics metrics(bold);
        const int lineHeight = metrics.height();
        QString rest = r.name;
        QStringList lines;
        while (!rest.isEmpty() && lines.size() < 2) {
            // The second line takes whatever is left and is elided; a first line that fits whole
            // ends the loop at once.
            if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= text.width()) {
                lines.append(metrics.elidedText(rest, Qt::ElideRight, text.width()));
                break;
            }
            // The longest run of whole words that fits, else as many characters as fit.
            qsizetype cut = rest.size();
            // Steps back to the previous space, or by one character when there is none. "Homework
            // time" starts at 13; if that is too wide, the space at 8 leaves "Homework", and
            // "time" goes to the second line.
            while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > text.width()) {
                const qsizetype space = rest.lastIndexOf(u' ', cut - 1);
                cut = space > 0 ? space : cut - 1;
            }
            // In a column narrower than a single character the search ends at 0; taking one
            // character anyway keeps the name moving forward.
            cut = std::max<qsizetype>(cut, 1);
            lines.append(rest.left(cut));
            rest = rest.mid(cut).trimmed();
        }
        int y = text.center().y() - int(lines.size()) * lineHeight / 2;
        for (const QString& line : lines) {
            painter.drawText(QRect(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    };
    columns.push_back(std::move(name));

    CellWidget users;
    users.columnName = loc(u"users"_s, u"filter"_s);
    users.getValue = [](const TableRows& rows, int row) -> TableValue {
        const ModesListRow& r = modesListRow(rows, row);
        // No value before the family has arrived, so the search finds nobody yet.
        if (!r.membersKnown) return {};
        return TableValue(r.memberNames.join(u", "_s));
    };
    // The dash belongs to the displayed text only; for a mode with nobody the value above is an
    // empty string.
    users.cellText = [](const TableRows& rows, int row) { return modesMembersText(modesListRow(rows, row)); };
    columns.push_back(std::move(users));

    CellWidget access;
    access.columnName = loc(u"title_allowance_title"_s, u"global"_s);
    // Unlike the painter below, the text holds every slot of today, however low the row is.
    access.cellText = [](const TableRows& rows, int row) {
        const ModesListRow& r = modesListRow(rows, row);
        QStringList lines{r.todayTitle};
        lines.append(r.todaySlots);
        lines.append(u"..."_s);
        return lines.join(u'\n');
    };
    access.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const ModesListRow& r = modesListRow(rows, row);
        std::vector<ModesCellLine> lines{{r.todayTitle, true, {}}};
        // As many slots as the row holds, then the dots that say there is more to see.
        const int height = QFontMetrics(option.font).height();
        // The 8 is the inset of 4 px above and below, the 2 are the title and the dots. In a row
        // 72 px high with 16 px lines, (72 - 8) / 16 - 2 leaves room for 2 slots; very low rows
        // give 0, not a negative count.
        const int room = std::max(0, (option.rect.height() - 8) / height - 2);
        for (qsizetype i = 0; i < r.todaySlots.size() && i < room; ++i) lines.push_back({r.todaySlots[i], false, {}});
        lines.push_back({u"..."_s, false, {}});
        modesPaintLines(painter, option, option.rect.adjusted(8, 4, -4, -4), lines);
    };
    columns.push_back(std::move(access));

    CellWidget details;
    details.columnName = loc(u"details"_s, u"global"_s);
    const QString limitLabel = loc(u"daily_limits_tab_title"_s, u"page_mode_detail_view"_s) + u":"_s;
    const QString multiplierLabel = loc(u"multiplier"_s, u"app_constants"_s) + u":"_s;
    // Used by both the text and the painter, so the two cannot drift apart. The labels are
    // captured by value because the lambdas live on in the settings after this method returns.
    const auto detailLines = [limitLabel, multiplierLabel](const ModesListRow& r) {
        QStringList lines{r.apps};
        if (r.dailyLimit) lines.append(limitLabel + u" "_s + *r.dailyLimit);
        lines.append(multiplierLabel + u" "_s + r.multiplier);
        return lines;
    };
    details.cellText = [detailLines](const TableRows& rows, int row) {
        return detailLines(modesListRow(rows, row)).join(u'\n');
    };
    details.cellPainter = [detailLines](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                        int row) {
        std::vector<ModesCellLine> lines;
        for (const QString& line : detailLines(modesListRow(rows, row))) lines.push_back({line, false, {}});
        modesPaintLines(painter, option, option.rect.adjusted(8, 4, -4, -4), lines);
    };
    columns.push_back(std::move(details));

    CellWidget allow;
    allow.columnName = loc(u"allow_for_family"_s);
    allow.width = 0.5;
    // What the painted switch reads as: the screen reader's and the copied text.
    const QString yes = loc(u"yes"_s, u"global"_s);
    const QString no = loc(u"no"_s, u"global"_s);
    allow.cellText = [yes, no](const TableRows& rows, int row) {
        return modesListRow(rows, row).mode().blocked ? no : yes;
    };
    allow.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        // Centred in the cell just as the editor's layout centres the real switch; a change to one
        // position or size needs the same change in the other.
        const QRectF area(option.rect.center().x() - 20, option.rect.center().y() - 10, 40, 20);
        SwitchField::paintTrack(painter, area, !modesListRow(rows, row).mode().blocked, true);
    };
    allow.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const ModesListRow& r = modesListRow(rows, row);
        // Clear, so the row's fill shows; the real switch covers the painted one exactly.
        auto* cell = new QWidget(parent);
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        // The guard keeps the id, not the row: the rows passed in may be replaced before the
        // switch is tapped.
        const QString modeId = r.mode().id.value_or(QString());
        QPointer<ModesScreenMobileWeb> page(this);
        auto* toggle = new SwitchField({.value = !r.mode().blocked,
                                        .padding = QMargins(0, 0, 0, 0),
                                        .guard = [page, modeId]() -> QCoro::Task<bool> {
                                            // The guard is a plain function that returns a task,
                                            // so the refusal needs a small coroutine of its own.
                                            // That lambda captures nothing, so nothing can dangle
                                            // in it.
                                            if (!page) return []() -> QCoro::Task<bool> { co_return false; }();
                                            return page->toggleMode(modeId);
                                        }},
                                       cell);
        toggle->setObjectName(kModesListPrefix + r.name + u"_switcher"_s);
        toggle->setAccessibleName(loc(u"allow_for_family"_s) + u" "_s + r.name);
        layout->addWidget(toggle, 0, Qt::AlignCenter);
        return cell;
    };
    columns.push_back(std::move(allow));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) { return kModesListPrefix + modesListRow(rows, row).name; };
    settings.onRowTap = [this](const TableRows& rows, int row) {
        const QString id = modesListRow(rows, row).mode().id.value_or(QString());
        // A mode without an id has nothing to open by, so its row ignores the tap.
        if (dependencies_.openMode && !id.isEmpty()) dependencies_.openMode(this, id);
    };
    if (dependencies_.createMode) {
        settings.headerAction = [this](QWidget* parent) -> QWidget* {
            return new ProgressButton({.testId = u"modes_dialog::add_a_mode"_s,
                                       .onPressed = [this] { addMode(); },
                                       .style = ButtonStyles::PRIMARY_OUTLINED(),
                                       .text = loc(u"add_a_new_mode"_s, u"modes_dialog"_s),
                                       .icon = char16_t(0xe145),  // add
                                       .height = 36},
                                      parent);
        };
    }
    return settings;
}

// Answers whether the switch may flip, and sends the change on the way. The id is taken by value
// so that the coroutine owns it across the wait.
QCoro::Task<bool> ModesScreenMobileWeb::toggleMode(QString modeId) {
    const std::optional<Profile> tapped = latestMode(modeId);
    if (!tapped) co_return false;
    // Fixed at the moment of the tap. Even if a delivery changes `blocked` during the dialog, what
    // gets written is what the parent asked for.
    const bool switchingOn = tapped->blocked;
    // What the rest needs, taken now: the check's dialog may outlive the page.
    QPointer<ModesScreenMobileWeb> page(this);
    const auto update = dependencies_.updateMode;
    Profile mode = *tapped;
    // The check runs only when a mode is being switched off; switching on goes straight to the
    // write. From the wait onwards `this` may be gone, so the page is reached through `page` and
    // the update through its local copy.
    if (!switchingOn && dependencies_.lastModeCheck) {
        auto checking = dependencies_.lastModeCheck(this, mode);
        const bool passed = co_await std::move(checking);
        if (!passed) co_return false;
        // A delivery during the dialog is the mode written from.
        if (page)
            if (const std::optional<Profile> latest = page->latestMode(modeId)) mode = *latest;
    }
    // Switching off a mode with `blocked` false gives `switchingOn` false and so stores `blocked`
    // true; the other fields come from the newest mode known.
    const platform::Expected<platform::ValueMap> stored = mode.copyWith({.blocked = !switchingOn}).forRequest();
    if (!stored) co_return false;  // an unreadable mode is never written over
    // The row itself is not touched here: its painted state changes when the next delivery of
    // modes comes through `onModes`.
    if (update) update(modeId, *stored);
    co_return true;
}

void ModesScreenMobileWeb::addMode() {
    if (!dependencies_.createMode) return;
    guarded(this, dependencies_.createMode(this), [this](std::optional<Openers::CreatedMode> created) {
        // An empty result means no mode was made, and no toast appears.
        if (created) showCreatedToast(*created);
    });
}

void ModesScreenMobileWeb::showCreatedToast(const Openers::CreatedMode& created) {
    // Checked before the body is built, as that widget has no parent and would be left with no one
    // to delete it.
    if (!dependencies_.showToast) return;
    auto* body = new QWidget;
    body->setObjectName(u"tid_mode_created_toast"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QString first = loc(u"mode_created"_s);
    const qsizetype at = first.indexOf(u"{}"_s);
    // The name is the parent's text: escaped, never read as markup.
    const QString named = u"<b style=\"font-size:16px\">"_s + created.name.toHtmlEscaped() + u"</b>"_s;
    auto* title = new QLabel(
        at < 0 ? first.toHtmlEscaped() : first.left(at).toHtmlEscaped() + named + first.mid(at + 2).toHtmlEscaped(),
        body);
    title->setObjectName(u"tid_mode_created_toast_title"_s);
    title->setTextFormat(Qt::RichText);
    // Screen readers get the sentence without the bold tags or escapes.
    title->setAccessibleName(StringExtensions::inject(first, created.name));
    column->addWidget(title);
    auto* hint = new QLabel(loc(u"tap_to_view_advanced_options"_s), body);
    hint->setObjectName(u"tid_mode_created_toast_hint"_s);
    hint->setTextFormat(Qt::PlainText);
    column->addWidget(hint);
    QPointer<ModesScreenMobileWeb> page(this);
    dependencies_.showToast({.body = body,
                             .type = ToastType::SUCCESS,
                             .duration = std::chrono::milliseconds(kCreatedToastMs),
                             .onTap = [page, open = dependencies_.openMode, id = created.id] {
                                 if (page && open) open(page, id);
                             }});
}
