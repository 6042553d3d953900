/*
 * Draws a page with two tabbed tables, goals and unlock requests, both fed from live sources. The
 * avatar list gates everything: until it arrives the stack holds just the loading widget, and a
 * later list throws the tabs away and builds them again, because rows carry avatar names worked
 * out when their data came in. Inside a build each table subscribes on its own, turns the model
 * list into row structs and paints its cells from them. A request button goes through runAction,
 * which keeps the request's id in running_ while the step waits; that set belongs to the page and
 * so outlives a rebuild.
 */
#include "app/ui/goals/goals_screen_mobile_web.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kGoalsPage = u"page_goal"_s;
// The page key defaults to this page's own texts; shared words such as "goal" or "user" pass
// "global" instead.
QString goalsText(const QString& key, const QString& pageKey = kGoalsPage) { return locText(pageKey, key); }

constexpr char16_t kGoalsPageAddGlyph = 0xe145;  // add
constexpr int kGoalsPageSymbol = 18;

// Rows reach the table's callbacks as TableRows, so painters and taps get the struct back here.
// The type named must be the one that table's itemsStream delivered, which is why the requests
// table has its own accessor.
const GoalsPageGoalRow& goalsPageGoal(const TableRows& rows, int row) {
    return typed_table::rowAt<GoalsPageGoalRow>(rows, row);
}
const GoalsPageRequestRow& goalsPageRequest(const TableRows& rows, int row) {
    return typed_table::rowAt<GoalsPageRequestRow>(rows, row);
}

// The labels come from three text groups, so no single page key would find them. The switch has no
// default: a status added later ends at the empty text below, and a compiler that checks enum
// switches can point here.
QString goalsPageStatusLabel(UnlockedGoalStatus status) {
    switch (status) {
    case UnlockedGoalStatus::waiting_approval: return locText(u"activity_mobile_widget"_s, u"for_approval_button"_s);
    case UnlockedGoalStatus::approved_not_received: return locText(u"unlocked_goal_status"_s, u"to_provide"_s);
    case UnlockedGoalStatus::rejected: return locText(u"unlocked_goal_status"_s, u"rejected"_s);
    case UnlockedGoalStatus::received: return locText(u"global"_s, u"provided"_s);
    }
    return {};
}

// The gem and an amount in the gems' blue, crossed out for a refunded request.
void goalsPageCost(QPainter& painter, const QRect& cell, qint64 cost, bool crossed) {
    // Font and pen are undone by restore, so the next cell starts from the table's own state. An
    // opacity set by the caller stays in force, which is how a faded row fades the gem as well.
    painter.save();
    const QPointF at(cell.left() + 8, cell.center().y() - kGoalsPageSymbol / 2.0);
    painter.drawPixmap(at, ActivityRewards::gemIcon(kGoalsPageSymbol));
    painter.setFont(KitFonts::bold(14));
    painter.setPen(ActivityRewards::kGemBlue);
    const QString text = QString::number(cost);
    // The amount starts 8 + 18 + 6 = 32 pixels in and the width gives up 38, so in a cell 100 wide
    // the text runs from 32 to 94, 6 short of the edge.
    const QRectF textRect(at.x() + kGoalsPageSymbol + 6, cell.top(), cell.width() - kGoalsPageSymbol - 20,
                          cell.height());
    // drawText reports here the rectangle the digits really took, so the strike line covers the
    // number and not the whole cell.
    QRectF drawn;
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text, &drawn);
    if (crossed)
        painter.drawLine(QPointF(drawn.left(), drawn.center().y()), QPointF(drawn.right(), drawn.center().y()));
    painter.restore();
}

// A small filled circle with the status's white icon, then its label.
void goalsPageStatus(QPainter& painter, const QRect& cell, UnlockedGoalStatus status) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = UnlockedGoalActions::statusColor(status);
    // The circle takes 8 to 28 from the left edge; the label starts at 36 and stops 4 before the
    // right edge.
    const QRectF circle(cell.left() + 8, cell.center().y() - 10, 20, 20);
    // Without this the circle would get an outline in whatever pen was current. The icon and the
    // label need a real pen again, set below.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(circle);
    painter.setFont(MaterialIcons::font(14));
    painter.setPen(KitColors::kOnColour);
    painter.drawText(circle, Qt::AlignCenter, MaterialIcons::glyph(UnlockedGoalActions::statusGlyph(status)));
    // Has to come before the label is drawn, as the elision measures with the painter's current
    // font.
    painter.setFont(KitFonts::regular(13));
    painter.setPen(KitColors::kText);
    painter.drawText(QRectF(circle.right() + 8, cell.top(), cell.right() - circle.right() - 12, cell.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(goalsPageStatusLabel(status), Qt::ElideRight,
                                                      int(cell.right() - circle.right() - 12)));
    painter.restore();
}

// One request step, its outcome in a toast; the wait holds its own copies.
QCoro::Task<bool> goalsPageStep(GoalsScreenMobileWeb::Dependencies d, GoalsScreenMobileWeb::RequestAction action,
                                QString id) {
    using A = GoalsScreenMobileWeb::RequestAction;
    // A step whose callback is not set leaves this empty and the answer is false, the same as for
    // a refused step, so runAction shows the failure toast for it.
    std::optional<QCoro::Task<bool>> step;
    switch (action) {
    case A::approve:
        if (d.approve) step.emplace(d.approve(id));
        break;
    case A::reject:
        // The rejecting avatar is read when the step starts, not when the button was built;
        // nullopt goes along when there is no lookup.
        if (d.reject) step.emplace(d.reject(id, d.selectedAvatarId ? d.selectedAvatarId() : std::nullopt));
        break;
    case A::provide:
        if (d.provide) step.emplace(d.provide(id));
        break;
    case A::undo:
        if (d.undo) step.emplace(d.undo(id));
        break;
    }
    if (!step) co_return false;
    const bool done = co_await std::move(*step);
    co_return done;
}

}  // namespace

// Builds the loading view and subscribes to the avatars. The tabs follow from the first list, so
// without an avatars source the page stays as it is built here.
GoalsScreenMobileWeb::GoalsScreenMobileWeb(Dependencies dependencies, GoalsScreenArguments arguments, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(arguments) {
    setObjectName(u"tid_goals_page"_s);
    // Made before the subscription below, since showContent adds to the stack and would fail if
    // the source answered inside the call.
    stack_ = new QStackedLayout(this);
    auto* spinner = new QLabel(this);
    spinner->setObjectName(u"tid_goals_loading"_s);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setMovie(nullptr);
    stack_->addWidget(spinner);
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // An absent list means not loaded yet and leaves known names in place. An empty list
            // is different: it does open the page.
            if (!avatars) return;
            avatars_ = *avatars;
            // The rows name the avatars: the tabs are built again over the new names, on
            // the tab that was shown.
            showContent(tabs_ ? tabs_->currentIndex() : arguments_.initialInnerTabIndex);
        }));
}

GoalsScreenMobileWeb::~GoalsScreenMobileWeb() {
    // Ended before the panel goes, so no late avatar list can build new tabs during the teardown.
    subscriptions_.clear();
    // The tables' feeds end first, while the page's members exist.
    delete panel_.data();
}

Goal GoalsScreenMobileWeb::newGoal() {
    Goal goal;
    goal.cost = 0;
    // One rather than zero, since the table draws a goal with zero redemptions left as faded.
    goal.maxRedemptions = 1;
    return goal;
}

// Joins the names in the order of the avatar list, not of goal.linkedAvatars, and drops linked ids
// that no avatar has. With avatars A, B, C and links to C and A the text is "A, C"; with no match
// it is empty.
std::vector<GoalsPageGoalRow> GoalsScreenMobileWeb::goalRowsOf(const std::vector<Goal>& goals,
                                                               const std::vector<Avatar>& avatars) {
    std::vector<GoalsPageGoalRow> rows;
    rows.reserve(goals.size());
    for (const Goal& goal : goals) {
        QStringList names;
        for (const Avatar& avatar : avatars)
            if (goal.linkedAvatars.contains(avatar.id)) names.append(avatar.name);
        rows.push_back({goal, goal.displayName(), names.join(u", "_s)});
    }
    return rows;
}

// A request keeps its row even when its avatar is gone; the dash then stands in for the name. The
// avatars are searched to the end, so ids are expected to be unique: of two equal ones the later
// would win.
std::vector<GoalsPageRequestRow> GoalsScreenMobileWeb::requestRowsOf(const std::vector<UnlockedGoal>& requests,
                                                                     const std::vector<Avatar>& avatars) {
    std::vector<GoalsPageRequestRow> rows;
    rows.reserve(requests.size());
    for (const UnlockedGoal& request : requests) {
        QString user = u"—"_s;
        for (const Avatar& avatar : avatars)
            if (avatar.id == request.avatarId) user = avatar.name;
        rows.push_back({request, user});
    }
    return rows;
}

// The rules live in UnlockedGoalActions; the cell text and the buttons both ask here, so they
// agree on the same list.
std::vector<GoalsScreenMobileWeb::RequestAction> GoalsScreenMobileWeb::actionsFor(UnlockedGoalStatus status) {
    return UnlockedGoalActions::forStatus(status);
}

QString GoalsScreenMobileWeb::actionTestId(RequestAction action, const UnlockedGoal& request) {
    return UnlockedGoalActions::testId(action, request);
}

// The order has to match pageList, and both must hold kTabCount entries, the number showContent
// uses to fit the requested index. The badge is made anew with each build of the tabs.
std::vector<MaterialTab> GoalsScreenMobileWeb::tabList() const {
    return {{.label = goalsText(u"goals"_s, u"global"_s)},
            {.label = goalsText(u"unlocked_goals"_s),
             .trailing = dependencies_.waitingBadge ? dependencies_.waitingBadge(nullptr) : nullptr}};
}

// Each page is a callback, so a table comes into being when the tab widget calls it; goalsTable_
// and requestsTable_ can be null before that.
std::vector<std::function<QWidget*()>> GoalsScreenMobileWeb::pageList() {
    return {[this] { return buildGoalsTab(); }, [this] { return buildRequestsTab(); }};
}

// Replaces the tabs as a whole. The old panel is deleted at once with its tabs and tables, and the
// QPointers to them turn null by themselves. The tab to show is passed by value, so the caller has
// read it before the old tabs are gone.
void GoalsScreenMobileWeb::showContent(int tab) {
    if (panel_) {
        stack_->removeWidget(panel_);
        delete panel_.data();
    }
    tabs_ = new MaterialTabsNew(
        {.tabs = tabList(), .pages = pageList(), .initialIndex = MaterialTabsNew::getTabIndex(tab, kTabCount)}, this);
    tabs_->setObjectName(u"tid_goals_tabs"_s);
    auto* panel = new QWidget(this);
    panel_ = panel;
    // A plain QWidget paints no background of its own; the palette colour set below shows because
    // of this.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    panel->setPalette(palette);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    // The tabs start under the page and move under the panel here, so deleting the panel later
    // deletes them too.
    column->addWidget(tabs_);
    stack_->addWidget(panel);
    stack_->setCurrentWidget(panel);
}

// The table is made without a parent, for the tab widget to place. The QPointer lets the repaint
// code ask whether it still exists.
QWidget* GoalsScreenMobileWeb::buildGoalsTab() {
    goalsTable_ = new AdvancedTableWidget(goalsSettings(), dependencies_.table);
    return goalsTable_;
}

QWidget* GoalsScreenMobileWeb::buildRequestsTab() {
    requestsTable_ = new AdvancedTableWidget(requestsSettings(), dependencies_.table);
    return requestsTable_;
}

// An absent goal means a new one, so the add button and a row tap share this path. The editor gets
// its own copy, which a live list update cannot change while it is being edited.
void GoalsScreenMobileWeb::openGoal(const std::optional<Goal>& goal) {
    if (!dependencies_.openEditor) return;
    // The table follows the live goal list; the editor's answer is not needed.
    guarded(this, dependencies_.openEditor(this, goal.value_or(newGoal())), [](std::optional<bool>) {});
}

// The id goes into running_ before anything waits, so a second press on one of this request's
// buttons returns at once, even if the buttons were built anew in between. The parameters are
// copies because the rows they came from may be replaced during the wait.
QCoro::Task<void> GoalsScreenMobileWeb::runAction(RequestAction action, UnlockedGoal request) {
    if (running_.contains(request.id)) co_return;
    running_.insert(request.id);
    // The page can be closed while the store answers; after the co_await, members may be touched
    // only once self has been checked. goalsPageStep gets a copy of the dependencies for the same
    // reason.
    QPointer<GoalsScreenMobileWeb> self(this);
    auto stepping = goalsPageStep(dependencies_, action, request.id);
    const bool done = co_await std::move(stepping);
    if (!self) co_return;
    running_.remove(request.id);
    // The tables may have been replaced during the wait, so the pointer is read now and not kept
    // from before.
    if (requestsTable_) requestsTable_->rowsView().viewport()->update();
    // A page that is hidden by now finishes the step without a message.
    if (dependencies_.showToast && isVisible())
        dependencies_.showToast(done ? UnlockedGoalActions::doneText(action) : UnlockedGoalActions::failedText(action),
                                done ? ToastType::SUCCESS : ToastType::ERROR);
}

// Makes the buttons for one request in its present status. The request is copied into each press
// handler, so a button acts on the row it was built for even when the table's rows change.
QWidget* GoalsScreenMobileWeb::actionButtons(const UnlockedGoal& request, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(4, 4, 4, 4);
    for (RequestAction action : actionsFor(request.status)) {
        auto* button =
            new ProgressButton({.testId = actionTestId(action, request),
                                .onPressedAsync = [this, action, request] { return runAction(action, request); },
                                .style = UnlockedGoalActions::style(action),
                                .text = UnlockedGoalActions::label(action),
                                .height = 34},
                               host);
        // Buttons built again during a step, for instance after a new avatar list, come up busy
        // because running_ outlived the old ones.
        button->setBusy(running_.contains(request.id));
        row->addWidget(button, 1);
    }
    return host;
}

// Painting asks for the picture at each repaint, so one object per address is kept; without the
// cache every paint would make and start another. The method is const for the painter's sake,
// hence the mutable hash and the const_cast that hands this page to the new object.
const NetworkPicture* GoalsScreenMobileWeb::pictureOf(const QString& address) const {
    if (NetworkPicture* known = pictures_.value(address)) return known;
    auto* picture = new NetworkPicture(
        [self = QPointer<const GoalsScreenMobileWeb>(this)] {
            // The page is held through a QPointer, so a report that comes after it is gone does
            // nothing.
            if (!self) return;
            // The same address can appear in both tables and the cache does not record where, so
            // both are repainted.
            for (AdvancedTableWidget* table : {self->goalsTable_.data(), self->requestsTable_.data()})
                if (table) table->rowsView().viewport()->update();
        },
        const_cast<GoalsScreenMobileWeb*>(this));
    picture->follow(address);
    pictures_.insert(address, picture);
    return picture;
}

// The tile fills 8 to 56 from the left edge and the name runs from 68 to 8 before the right edge.
// A row of 72 leaves about 12 above and below the tile of 48.
void GoalsScreenMobileWeb::paintPicture(QPainter& painter, const QRect& cell, const std::optional<QString>& img,
                                        const QString& name, bool) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(cell.left() + 8, cell.center().y() - kPictureSide / 2.0, kPictureSide, kPictureSide);
    const QString image = img.value_or(QString());
    // Blank text counts as no picture. An address that is not an in-app image goes to the picture
    // cache, trimmed so that stray spaces do not make a second entry for it.
    const bool noPicture = image.trimmed().isEmpty();
    const NetworkPicture* network =
        noPicture || PicturePainter::isInAppImage(image) ? nullptr : pictureOf(image.trimmed());
    PicturePainter::drawTile(
        painter, tile, 12, ActivityImageWidgetNew::kDefaultFill, PicturePainter::tileContent(noPicture, image, network),
        image, network,
        PicturePainter::TileMarks{
            .placeholderGlyph = 24, .loadingSide = 32, .brokenGlyph = 17, .brokenColor = KitColors::kControlOff});
    painter.setFont(KitFonts::bold(15));
    painter.setPen(KitColors::kText);
    const QRectF text(tile.right() + 12, cell.top(), cell.right() - tile.right() - 20, cell.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(name, Qt::ElideRight, int(text.width())));
    painter.restore();
}

// The callbacks stored here capture the page itself. That holds because the page deletes its
// panel, and the tables with it, before its own members go.
AdvancedTableWidget::Settings GoalsScreenMobileWeb::goalsSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"goals_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::DESKTOP;
    settings.rowHeight = kRowHeight;
    settings.engine.dataThrottleMs = 0;
    settings.emptyText = goalsText(u"no_goals_yet"_s) + u"\n\n"_s + goalsText(u"how_it_works"_s);
    // The filter entries are not used; each list that arrives is handed on whole. Avatar names are
    // joined in at delivery from the list known then, which is why a new avatar list needs new
    // tables.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!dependencies_.goals) return std::nullopt;
        return dependencies_.goals([this, onData = std::move(onData)](const std::optional<std::vector<Goal>>& goals) {
            // An absent list is held back, so the table does not take "not loaded" for "no goals".
            // An empty list does go through.
            if (goals) onData(typed_table::rowsOf(goalRowsOf(*goals, avatars_.value_or(std::vector<Avatar>()))));
        });
    };
    // A goal nobody can unlock any more is drawn faded in every cell.
    const auto faded = [](QPainter& painter, const TableRows& rows, int row) {
        // Called after the painter's save, or the opacity would leak into the cells that follow.
        // It also carries through the nested saves in paintPicture and goalsPageCost.
        painter.setOpacity(goalsPageGoal(rows, row).goal.maxRedemptions == 0 ? 0.5 : 1.0);
    };

    std::vector<CellWidget> columns;
    CellWidget goal;
    goal.columnName = goalsText(u"goal"_s, u"global"_s);
    goal.filterType = FilterTypeEnum::ENUM;
    goal.getValue = typed_table::valueOf<GoalsPageGoalRow>([](const GoalsPageGoalRow& r) { return r.name; });
    goal.cellPainter = [this, faded](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                     int row) {
        painter.save();
        faded(painter, rows, row);
        const GoalsPageGoalRow& r = goalsPageGoal(rows, row);
        paintPicture(painter, option.rect, r.goal.img, r.name);
        painter.restore();
    };
    columns.push_back(std::move(goal));

    CellWidget users;
    users.columnName = goalsText(u"user"_s, u"global"_s);
    users.filterType = FilterTypeEnum::ENUM;
    users.getValue = typed_table::valueOf<GoalsPageGoalRow>([](const GoalsPageGoalRow& r) { return r.users; });
    users.cellPainter = [faded](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        faded(painter, rows, row);
        painter.setFont(KitFonts::regular(13));
        painter.setPen(KitColors::kText);
        const QRect text = option.rect.adjusted(8, 0, -8, 0);
        painter.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(goalsPageGoal(rows, row).users, Qt::ElideRight, text.width()));
        painter.restore();
    };
    columns.push_back(std::move(users));

    CellWidget cost;
    cost.columnName = goalsText(u"goal_cost"_s);
    cost.filterType = FilterTypeEnum::ENUM;
    cost.sortable = true;
    cost.width = 0.5;
    cost.defaultSortValue = std::pair(1, SortTypeEnum::DESC);
    // The bare number is the value, so 9 and 10 are compared as amounts and not as text.
    cost.getValue = typed_table::valueOf<GoalsPageGoalRow>([](const GoalsPageGoalRow& r) { return r.goal.cost; });
    cost.cellPainter = [faded](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        faded(painter, rows, row);
        goalsPageCost(painter, option.rect, goalsPageGoal(rows, row).goal.cost, false);
        painter.restore();
    };
    columns.push_back(std::move(cost));

    CellWidget left;
    left.columnName = goalsText(u"amount"_s);
    left.filterType = FilterTypeEnum::ENUM;
    left.sortable = true;
    left.width = 0.5;
    left.defaultSortValue = std::pair(0, SortTypeEnum::DESC);
    // The count itself is the value, while cellText below wraps it in a translated sentence.
    left.getValue =
        typed_table::valueOf<GoalsPageGoalRow>([](const GoalsPageGoalRow& r) { return r.goal.maxRedemptions; });
    left.cellText = [](const TableRows& rows, int row) {
        return StringExtensions::inject(locText(u"global"_s, u"items_left"_s),
                                        goalsPageGoal(rows, row).goal.maxRedemptions);
    };
    // The painter takes its own copy of cellText here, before the column is moved into the list
    // and emptied.
    left.cellPainter = [faded, text = left.cellText](QPainter& painter, const QStyleOptionViewItem& option,
                                                     const TableRows& rows, int row) {
        painter.save();
        faded(painter, rows, row);
        painter.setFont(KitFonts::regular(13));
        painter.setPen(KitColors::kText);
        painter.drawText(option.rect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text(rows, row));
        painter.restore();
    };
    columns.push_back(std::move(left));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_goal_name_"_s + goalsPageGoal(rows, row).name;
    };
    settings.onRowTap = [this](const TableRows& rows, int row) { openGoal(goalsPageGoal(rows, row).goal); };
    settings.headerAction = [this](QWidget* parent) -> QWidget* {
        return new ProgressButton({.testId = u"app_constants::add_new_goal"_s,
                                   .onPressed = [this] { openGoal(std::nullopt); },
                                   .style = ButtonStyles::PRIMARY_OUTLINED(),
                                   .text = locText(u"app_constants"_s, u"add_new_goal"_s),
                                   .icon = kGoalsPageAddGlyph,
                                   .height = 36,
                                   .width = 160},
                                  parent);
    };
    return settings;
}

// Rows of this table have no tap handler; the buttons in the action cell are the way to act on a
// request.
AdvancedTableWidget::Settings GoalsScreenMobileWeb::requestsSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"unlocked_goals_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::NONE;
    settings.rowHeight = kRowHeight;
    settings.engine.dataThrottleMs = 0;
    settings.emptyText = goalsText(u"no_unlocked_goals_yet"_s);
    // Works as in the goals table: filters unused, an absent list held back, names joined in at
    // delivery.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!dependencies_.unlockedGoals) return std::nullopt;
        return dependencies_.unlockedGoals(
            [this, onData = std::move(onData)](const std::optional<std::vector<UnlockedGoal>>& requests) {
                if (requests)
                    onData(typed_table::rowsOf(requestRowsOf(*requests, avatars_.value_or(std::vector<Avatar>()))));
            });
    };

    std::vector<CellWidget> columns;
    CellWidget goal;
    goal.columnName = goalsText(u"goal"_s, u"global"_s);
    goal.filterType = FilterTypeEnum::ENUM;
    goal.width = 1.5;
    goal.getValue =
        typed_table::valueOf<GoalsPageRequestRow>([](const GoalsPageRequestRow& r) { return r.request.name; });
    goal.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const GoalsPageRequestRow& r = goalsPageRequest(rows, row);
        paintPicture(painter, option.rect, r.request.img, r.request.name);
    };
    columns.push_back(std::move(goal));

    CellWidget user;
    user.columnName = goalsText(u"user"_s, u"global"_s);
    user.filterType = FilterTypeEnum::ENUM;
    user.getValue = typed_table::valueOf<GoalsPageRequestRow>([](const GoalsPageRequestRow& r) { return r.user; });
    columns.push_back(std::move(user));

    CellWidget cost;
    cost.columnName = goalsText(u"goal_cost"_s);
    cost.width = 0.5;
    cost.getValue =
        typed_table::valueOf<GoalsPageRequestRow>([](const GoalsPageRequestRow& r) { return r.request.cost; });
    cost.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const UnlockedGoal& request = goalsPageRequest(rows, row).request;
        // Rejection is what gives the gems back, so that status alone is struck through.
        goalsPageCost(painter, option.rect, request.cost, request.status == UnlockedGoalStatus::rejected);
    };
    columns.push_back(std::move(cost));

    CellWidget status;
    status.columnName = goalsText(u"status"_s, u"global"_s);
    status.filterType = FilterTypeEnum::ENUM;
    status.width = 0.8;
    status.defaultSortValue = std::pair(0, SortTypeEnum::ASC);
    // The value is the status's number, so the ascending default order follows the enum's numbers
    // and stays the same in every language.
    status.getValue = typed_table::valueOf<GoalsPageRequestRow>(
        [](const GoalsPageRequestRow& r) { return qint64(int(r.request.status)); });
    status.cellText = [](const TableRows& rows, int row) {
        return goalsPageStatusLabel(goalsPageRequest(rows, row).request.status);
    };
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        goalsPageStatus(painter, option.rect, goalsPageRequest(rows, row).request.status);
    };
    columns.push_back(std::move(status));

    CellWidget action;
    action.columnName = goalsText(u"action"_s, u"global"_s);
    action.width = 1.2;
    // Names the same actions in words, as in "A · B", and is empty for a status without actions.
    // The live buttons come from cellEditor below.
    action.cellText = [](const TableRows& rows, int row) {
        QStringList labels;
        for (RequestAction a : actionsFor(goalsPageRequest(rows, row).request.status))
            labels.append(UnlockedGoalActions::label(a));
        return labels.join(u" · "_s);
    };
    action.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return actionButtons(goalsPageRequest(rows, row).request, parent);
    };
    columns.push_back(std::move(action));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        // The id and not the name, since several requests can be for the same goal.
        return u"tid_unlocked_goal_"_s + goalsPageRequest(rows, row).request.id;
    };
    return settings;
}
