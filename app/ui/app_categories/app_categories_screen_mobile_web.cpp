/*
 * Lists the application categories in a table and opens the category dialog from a row or from the
 * add button. Four live sources (staff flag, modes, devices, categories) each store their latest
 * value in a member and call republish(), which turns the whole list into rows with rowsOf() and
 * hands them to the table through feed_. The table supplies feed_ when it starts its item stream,
 * so rows flow once both feed_ and categories_ are set, whichever comes first. The name and the
 * platform counts are not cell text: paintRow() draws them, finding their columns by position.
 */
#include "app/ui/app_categories/app_categories_screen_mobile_web.h"

#include "app/utils/loc_key.h"
#include "app/widget/app_category_tag.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_app_categories"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kCategoriesPageAddGlyph = 0xe145;      // add
constexpr char16_t kCategoriesPageBlockedGlyph = 0xe5cd;  // close
constexpr char16_t kCategoriesPageAllowedGlyph = 0xe5ca;  // check
const QString kCategoriesPageDash = u"\u2014"_s;

// Relies on the rows having been built from AppCategoriesPageRow, as republish() does. The
// reference points into the row set, so it must not be kept longer than that.
const AppCategoriesPageRow& categoriesPageRow(const TableRows& rows, int row) {
    return typed_table::rowAt<AppCategoriesPageRow>(rows, row);
}

// Two modes named School and Sleep give "School, Sleep"; no mode gives the dash, so that the cell
// does not look as if its data were still to come.
QString categoriesPageModeNames(const std::vector<Profile>& modes) {
    if (modes.empty()) return kCategoriesPageDash;
    QStringList names;
    for (const Profile& mode : modes) names.append(mode.name);
    return names.join(u", "_s);
}

// Stops at the first device that matches. A platform outside the four cases matches no device.
bool categoriesPageHasDevice(const std::vector<Device>& devices, PlatformEnum platform) {
    return std::any_of(devices.begin(), devices.end(), [platform](const Device& device) {
        switch (platform) {
        case PlatformEnum::IOS: return device.isIos();
        case PlatformEnum::ANDROID: return device.isAndroid();
        case PlatformEnum::WINDOWS: return device.isWindows();
        case PlatformEnum::MACOS: return device.isMacOS();
        default: return false;
        }
    });
}

// Counts the entries of the platform's own list; the category's manualApps are not part of the
// number.
int categoriesPageCount(const AppCategory& category, PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::IOS: return int(category.iosApps.size());
    case PlatformEnum::ANDROID: return int(category.androidApps.size());
    case PlatformEnum::WINDOWS: return int(category.windowsApps.size());
    case PlatformEnum::MACOS: return int(category.macOSApps.size());
    default: return 0;
    }
}

// The text takes the stretch, so the icon keeps its natural width at the left. Both labels belong
// to the header and go with it.
QWidget* categoriesPageHeader(char16_t glyph, const QColor& color, const QString& text, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(MaterialIcons::glyph(glyph), header);
    icon->setFont(MaterialIcons::font(18));
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, color);
    icon->setPalette(palette);
    row->addWidget(icon);
    row->addWidget(new QLabel(text, header), 1);
    return header;
}

}  // namespace

// The modes, devices and staff flag are subscribed before the table exists. Should a source
// deliver during that time, republish() finds no feed_ and returns, but the value is kept in its
// member and is used when the table asks for its items.
AppCategoriesScreenMobileWeb::AppCategoriesScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_app_categories_page"_s);
    const TablePageCard frame = addTablePageCard(this, u"tid_app_categories_card"_s, 24);
    QWidget* card = frame.card;
    cardLayout_ = frame.column;
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(new ProgressButton({.testId = kLocPage + u"::add_new_app_category"_s,
                                       .onPressed =
                                           [this] {
                                               // An empty optional tells the dialog to create a
                                               // category instead of editing one.
                                               if (dependencies_.openCategory) dependencies_.openCategory(this, {});
                                           },
                                       .style = ButtonStyles::PRIMARY_OUTLINED(),
                                       .text = loc(u"add_new_app_category"_s),
                                       .icon = kCategoriesPageAddGlyph,
                                       .height = 36,
                                       .width = 170},
                                      card));
    cardLayout_->addLayout(top);

    if (dependencies_.isSuperAdmin)
        subscriptions_.add(dependencies_.isSuperAdmin([this](const std::optional<bool>& staff) {
            // A missing value counts as not staff. Without a real change the rows would come out
            // the same, so nothing is rebuilt.
            if (isStaff_ == staff.value_or(false)) return;
            isStaff_ = staff.value_or(false);
            republish();
        }));
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // Modes not yet delivered are the same as no modes: the categories are still listed,
            // with a dash in both mode columns.
            modes_ = modes.value_or(std::vector<Profile>());
            republish();
        }));
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            devices_ = devices;
            republish();
        }));
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card);
    cardLayout_->addWidget(table_, 1);
    if (dependencies_.categories)
        subscriptions_.add(dependencies_.categories([this](const std::optional<std::vector<AppCategory>>& categories) {
            // No delivery yet is not an empty list: the rows shown so far stay.
            if (!categories) return;
            // The list is copied once here and then shared by its rows through the pointer. A
            // later delivery makes a new list, while rows already handed to the table keep the old
            // one alive, so their index stays valid.
            categories_ = std::make_shared<const std::vector<AppCategory>>(*categories);
            republish();
        }));
}

AppCategoriesScreenMobileWeb::~AppCategoriesScreenMobileWeb() {
    // The callbacks capture this and write to members, so they are ended before the members are
    // destroyed.
    subscriptions_.clear();
    feed_ = nullptr;
}

// Works on a copy because remove() edits in place. It takes out each colon, not just one at the
// end: "Blocked in:" becomes "Blocked in".
QString AppCategoriesScreenMobileWeb::withoutColons(const QString& text) {
    QString plain = text;
    return plain.remove(u':');
}

std::vector<PlatformEnum> AppCategoriesScreenMobileWeb::shownPlatforms() const {
    std::vector<PlatformEnum> shown;
    if (!devices_) return shown;
    // The order of this list becomes the order of platformCounts, and so of the painted pills,
    // whatever order the devices come in.
    for (PlatformEnum platform : {PlatformEnum::IOS, PlatformEnum::ANDROID, PlatformEnum::WINDOWS, PlatformEnum::MACOS})
        if (categoriesPageHasDevice(*devices_, platform)) shown.push_back(platform);
    return shown;
}

// Joins each listed category with the modes and platforms known now. The result is a snapshot: a
// change of modes, devices or staff flag shows up only when republish() builds the rows again.
std::vector<AppCategoriesPageRow> AppCategoriesScreenMobileWeb::rowsOf(
    const std::shared_ptr<const std::vector<AppCategory>>& categories) const {
    std::vector<AppCategoriesPageRow> rows;
    if (!categories) return rows;
    // Worked out once, since the devices are the same for all categories of this pass.
    const std::vector<PlatformEnum> platforms = shownPlatforms();
    rows.reserve(categories->size());
    // The index kept in a row is the place in the delivered list, not the row number. If the
    // category at 0 is skipped, the first row has index 1.
    for (std::size_t i = 0; i < categories->size(); ++i) {
        const AppCategory& category = (*categories)[i];
        if (category.isAlwaysAllowedCategory()) continue;
        if (category.isPrivate && !isStaff_) continue;
        AppCategoriesPageRow row{.categories = categories, .index = i, .displayName = category.displayName()};
        // A mode's list counts only while the mode manages applications in the matching way. A
        // mode set to ALLOW_SOME_APP_CATEGORIES whose blockedCategories still names this category
        // does not appear under blocked.
        for (const Profile& mode : modes_) {
            if (mode.appsManageMode() == AppsManageMode::RESTRICT_SOME_APP_CATEGORIES &&
                mode.blockedCategories.contains(category.id))
                row.blockedIn.push_back(mode);
            if (mode.appsManageMode() == AppsManageMode::ALLOW_SOME_APP_CATEGORIES &&
                mode.allowedCategories.contains(category.id))
                row.allowedIn.push_back(mode);
        }
        row.blockedText = categoriesPageModeNames(row.blockedIn);
        row.allowedText = categoriesPageModeNames(row.allowedIn);
        // A shown platform gets an entry even when its count is 0, so the rows all have the same
        // pills in the same order.
        for (PlatformEnum platform : platforms)
            row.platformCounts.emplace_back(platform, categoriesPageCount(category, platform));
        rows.push_back(std::move(row));
    }
    return rows;
}

void AppCategoriesScreenMobileWeb::republish() {
    // The table may ask for items before the categories arrive, or the other way round. Both sides
    // call this method, so the call that finds the second piece in place delivers the rows.
    if (!feed_ || !categories_) return;
    feed_(typed_table::rowsOf(rowsOf(categories_)));
}

AdvancedTableWidget::Settings AppCategoriesScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"app_categories_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.engine.dataThrottleMs = 0;
    // The filter entries are not used here: the whole list is fed each time. Storing the handler
    // and calling republish() at once gives a table that starts late the categories already known.
    // Ending the subscription drops the handler, after which republish() does nothing.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        feed_ = std::move(onData);
        republish();
        return platform::Subscription([this] { feed_ = nullptr; });
    };
    // The order of the columns matters beyond their look: paintRow() takes column 0 for the name
    // and column 3 for the platform pills. Moving or inserting a column means changing those
    // numbers too.
    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"name"_s, u"global"_s);
    name.filterType = FilterTypeEnum::ENUM;
    name.sortable = true;
    // The name has to be given as a value of its own, because the text of its cell is empty.
    name.getValue =
        typed_table::valueOf<AppCategoriesPageRow>([](const AppCategoriesPageRow& r) { return r.displayName; });
    // The icon and the name are painted by the row's wrapper.
    name.cellText = [](const TableRows&, int) { return QString(); };
    columns.push_back(std::move(name));

    const QString blockedText = withoutColons(loc(u"blocked_in"_s));
    CellWidget blocked;
    blocked.columnName = blockedText;
    // The text is captured by value, since the header may be built after this method has returned.
    blocked.widget = [blockedText](QWidget* parent) {
        return categoriesPageHeader(kCategoriesPageBlockedGlyph, KitColors::kRed, blockedText, parent);
    };
    blocked.cellText = [](const TableRows& rows, int row) { return categoriesPageRow(rows, row).blockedText; };
    // On the hovered or current row the names become the modes' chips, which open the editor.
    blocked.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return new ModesTextWidget(categoriesPageRow(rows, row).blockedIn, parent);
    };
    columns.push_back(std::move(blocked));

    const QString allowedText = withoutColons(loc(u"allowed_in"_s));
    CellWidget allowed;
    allowed.columnName = allowedText;
    allowed.widget = [allowedText](QWidget* parent) {
        return categoriesPageHeader(kCategoriesPageAllowedGlyph, KitColors::kFilterBlue, allowedText, parent);
    };
    allowed.cellText = [](const TableRows& rows, int row) { return categoriesPageRow(rows, row).allowedText; };
    allowed.cellEditor = [](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return new ModesTextWidget(categoriesPageRow(rows, row).allowedIn, parent);
    };
    columns.push_back(std::move(allowed));

    CellWidget apps;
    apps.columnName = loc(u"app_tab_title"_s, u"page_mode_detail_view"_s);
    apps.width = 1.3;
    // Left empty because the pills are drawn over this column by paintRow().
    apps.cellText = [](const TableRows&, int) { return QString(); };
    columns.push_back(std::move(apps));

    settings.engine.columns = std::move(columns);
    // Built from the category's id, so a row keeps its test id when sorting or filtering moves it.
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_app_category_"_s + categoriesPageRow(rows, row).category().id;
    };
    // The dialog gets the category as it was when these rows were built.
    settings.onRowTap = [this](const TableRows& rows, int row) {
        if (dependencies_.openCategory) dependencies_.openCategory(this, categoriesPageRow(rows, row).category());
    };
    settings.rowWrapper = [this](QPainter& painter, const QRect& rect, const TableRows& rows, int row) {
        paintRow(painter, rect, categoriesPageRow(rows, row));
    };
    return settings;
}

// Runs for each cell of a row, so it first finds which of the two painted areas the clip touches
// and leaves early when it touches neither, as for the two mode columns.
void AppCategoriesScreenMobileWeb::paintRow(QPainter& painter, const QRect& rect,
                                            const AppCategoriesPageRow& row) const {
    // table_ is still null while the table's own constructor runs, and becomes null again if the
    // table is deleted.
    auto* view = table_ ? qobject_cast<QTableView*>(&table_->rowsView()) : nullptr;
    if (!view) return;
    // Each cell of the row asks for the whole row over its own clip: only the parts that
    // fall in it are drawn.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : rect;
    // Column positions come from the view at each paint, so the drawing follows resized and
    // scrolled columns.
    const QRect nameCell(view->columnViewportPosition(0), rect.top(), view->columnWidth(0), rect.height());
    const int pillsLeft = view->columnViewportPosition(3);
    // Reaches from column 3 to the end of the row. QRect::right() is the last pixel inside, hence
    // the + 1: with pillsLeft 600 and right 799 the width is 200. A column that starts beyond the
    // row gives 0, not a negative width.
    const QRect pillsCell(pillsLeft, rect.top(), std::max(0, rect.right() - pillsLeft + 1), rect.height());
    const bool name = clip.intersects(nameCell);
    const bool pills = !row.platformCounts.empty() && clip.intersects(pillsCell);
    if (!name && !pills) return;
    // Each return below this line needs its own restore(), or the pen, font and brush would leak
    // into the next cell.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const AppCategory& category = row.category();
    if (name) {
        // The name: the category's icon and its name, on amber when it is private.
        if (category.isPrivate)
            painter.fillRect(nameCell.adjusted(2, 4, -2, -4), KitColors::withAlpha(KitColors::kStaffAmber, 0.2));
        painter.setFont(MaterialIcons::font(24));
        painter.setPen(KitColors::kControlOff);
        // For a cell that starts at 0 and is 200 wide, the icon covers 8 to 31 and the text 39 to
        // 194. A cell too narrow for both gives a text width of 0.
        const QRect icon(nameCell.left() + 8, nameCell.center().y() - 12, 24, 24);
        painter.drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(char16_t(category.icon)));
        painter.setPen(KitColors::kText);
        const QRect text(icon.right() + 8, nameCell.top(), std::max(0, nameCell.right() - icon.right() - 12),
                         nameCell.height());
        nameTexts_.draw(painter, text, row.displayName, KitFonts::bold(16));
    }
    if (!pills) {
        painter.restore();
        return;
    }

    // One pill per shown platform, 8 apart.
    int x = pillsLeft + 8;
    const QFont small = KitFonts::bold(12);
    // Set before the metrics are taken, because the painter reports those of its current font.
    painter.setFont(small);
    const QFontMetrics metrics = painter.fontMetrics();
    for (const auto& [platform, count] : row.platformCounts) {
        const QString number = QString::number(count);
        // The glyph starts 8 in and is 16 wide, then 4 of gap, so the number starts at 28 and has
        // 8 left after it. A number 14 wide gives a pill of 50, and the next pill starts 58
        // further on.
        const int width = 16 + 4 + metrics.horizontalAdvance(number) + 16;
        const QRect pill(x, rect.center().y() - 11, width, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kPageDot, 0.1));
        painter.drawRoundedRect(pill, 11, 11);
        painter.setPen(KitColors::kPageDot);
        painter.setFont(MaterialIcons::font(16));
        // A platform without a glyph leaves its place blank; the number does not move.
        if (const auto glyph = AppCategoryTag::osGlyph(platform))
            painter.drawText(QRect(pill.left() + 8, pill.top(), 16, pill.height()), Qt::AlignCenter,
                             MaterialIcons::glyph(*glyph));
        // The icon font was set for the glyph, so the text font has to come back before the number
        // is drawn, in each round.
        painter.setFont(small);
        painter.drawText(QRect(pill.left() + 28, pill.top(), width - 28, pill.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, number);
        x += width + 8;
    }
    painter.restore();
}
