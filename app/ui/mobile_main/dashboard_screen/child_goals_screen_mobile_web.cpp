/*
 * Shows one child's goals page: a top bar and a banner over two tabs, one to buy goals and one
 * listing the purchases with a status filter. Subscriptions feed setters that keep this child's
 * share of the data and redraw whatever parts exist. refresh() shows the spinner until the child,
 * a balance and both lists are known, then builds the content once. The grids carry ids and look
 * the objects up in goals_ and unlocked_, so those lists must be updated before a grid is
 * refilled. Purchases run as coroutines that check after each wait whether the page still exists.
 */
#include "app/ui/mobile_main/dashboard_screen/child_goals_screen_mobile_web.h"

#include "app/ui/mobile_main/dashboard_screen/child_style_goal_card.h"
#include "app/ui/mobile_main/dashboard_screen/child_style_unlocked_goal_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/unlocked_goal_sent_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/highlight/highlight_grid_view.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/unlocked_goal_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString childGoalsText(const QString& key) { return locText(u"page_goal"_s, key); }

constexpr char16_t kChildGoalsSyncGlyph = 0xe627;  // sync

// The order of the filter buttons. A status left out here gets no button, and its purchases then
// show only under the filter for all.
const std::vector<UnlockedGoalStatus> kChildGoalsStatuses{UnlockedGoalStatus::waiting_approval,
                                                          UnlockedGoalStatus::approved_not_received,
                                                          UnlockedGoalStatus::rejected, UnlockedGoalStatus::received};

// A panel with rounded corners in one colour.
class ChildGoalsPanel : public QWidget {
public:
    ChildGoalsPanel(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(rect(), 16, 16);
    }

private:
    QColor fill_;
};

// A tap area around a piece of the top bar (Enter and Space tap it too).
class ChildGoalsTapArea : public QWidget {
public:
    ChildGoalsTapArea(const QString& id, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(id);
        // Without a callback the area stays out of the focus order and keeps the normal cursor;
        // the handlers below check onTap_ again because mouse events still arrive.
        if (onTap_) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
    }
    // The cast relies on the constructor having installed a QHBoxLayout, so the layout must not be
    // replaced by another kind.
    void add(QWidget* child) { static_cast<QHBoxLayout*>(layout())->addWidget(child); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must fall inside the area, so a user can press, drag off and let go without
        // tapping.
        if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (onTap_ &&
            (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            onTap_();
            return;
        }
        // Other keys go to the base class, which ignores them so that a parent widget can handle
        // them.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

QLabel* childGoalsLabel(const QString& id, const QString& text, int size, bool bold, const QColor& colour,
                        QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (!id.isEmpty()) label->setObjectName(id);
    // Stops QLabel from detecting rich text, so angle brackets in a name or a translation are
    // shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, colour);
    label->setPalette(ink);
    return label;
}

// Both tabs share this geometry and differ in their builder and new-item window. The cell height
// is rounded to the nearest whole pixel because the grid takes an int.
HighlightGridView* childGoalsGrid(HighlightGridView::ItemBuilder builder, std::function<platform::Timestamp()> now,
                                  qint64 newItemWindowMs, QWidget* parent) {
    return new HighlightGridView({.itemBuilder = std::move(builder),
                                  .now = std::move(now),
                                  .columns = ChildGoalsScreenMobileWeb::kColumns,
                                  .spacing = ChildGoalsScreenMobileWeb::kSpacing,
                                  .cellHeight = int(std::lround(ChildGoalsScreenMobileWeb::kCellHeight)),
                                  .padding = QMargins(0, 16, 0, 16),
                                  .newItemWindowMs = newItemWindowMs},
                                 parent);
}

}  // namespace

ChildGoalsScreenMobileWeb::ChildGoalsScreenMobileWeb(Dependencies dependencies, QString avatarId, int initialTab,
                                                     QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      avatarId_(std::move(avatarId)),
      initialTab_(MaterialTabsNew::getTabIndex(initialTab, kTabCount)) {
    setObjectName(u"tid_child_goals_page"_s);
    // The waiting page is added first and so has index 0, which refresh() uses to show it. The
    // stack must exist before the subscriptions below, since each setter ends in refresh().
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    waiting->setObjectName(u"tid_child_goals_loading"_s);
    auto* centre = new QVBoxLayout(waiting);
    centre->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting), 0, Qt::AlignCenter);
    stack_->addWidget(waiting);
    // All four sources are needed to leave the spinner: with one unset, its value is never known
    // and isLoading() stays true. A none for avatars or balances counts as an empty list, which
    // clears the child's value and brings the spinner back.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            setAvatars(avatars.value_or(std::vector<Avatar>()));
        }));
    if (dependencies_.balances)
        subscriptions_.add(dependencies_.balances(
            [this](const std::optional<Balances>& balances) { setBalances(balances.value_or(Balances())); }));
    if (dependencies_.goals)
        subscriptions_.add(dependencies_.goals([this](const std::optional<std::vector<Goal>>& goals) {
            // A none is ignored here and for the purchases below, so the last known list stays on
            // the page instead of being emptied.
            if (goals) setGoals(*goals);
        }));
    if (dependencies_.unlockedGoals)
        subscriptions_.add(
            dependencies_.unlockedGoals([this](const std::optional<std::vector<UnlockedGoal>>& unlockedGoals) {
                if (unlockedGoals) setUnlockedGoals(*unlockedGoals);
            }));
}

// The subscriptions end first, so that no delivery meets a page half taken down. The content is
// null if loading never finished, and deleting null does nothing.
ChildGoalsScreenMobileWeb::~ChildGoalsScreenMobileWeb() {
    subscriptions_.clear();
    // The grids go before the page's members they build from.
    delete content_.data();
}

// The two flags tell an empty list from one that hasn't arrived: a child without goals or
// purchases still gets the page. The child and the balance can go missing again later, and the
// page then returns to the spinner.
bool ChildGoalsScreenMobileWeb::isLoading() const { return !avatar_ || !balance_ || !goalsKnown_ || !unlockedKnown_; }

int ChildGoalsScreenMobileWeb::countOf(UnlockedGoalStatus status) const {
    // counts_ holds only statuses that occur, so a missing one means zero; find() looks without
    // adding an entry.
    const auto found = counts_.find(status);
    return found == counts_.end() ? 0 : found->second;
}

GoalAffordability ChildGoalsScreenMobileWeb::affordabilityOf(const Goal& goal) const {
    // Without a balance nothing is affordable (the page waits for one anyway).
    if (!balance_) return GoalAffordability::of(std::nan(""), goal.cost);
    return GoalAffordability::of(balance_->gems, goal.cost);
}

std::vector<Goal> ChildGoalsScreenMobileWeb::offeredTo(const std::vector<Goal>& goals, const QString& avatarId) {
    // A goal needs both redemptions left and a link to this child. Costs 30 "Zoo", 10 "bike" and
    // 30 "Art" come out as bike, Art, Zoo; goals equal in both cost and name keep their incoming
    // order.
    std::vector<Goal> offered;
    for (const Goal& goal : goals)
        if (goal.maxRedemptions > 0 && goal.linkedAvatars.contains(avatarId)) offered.push_back(goal);
    // Cheapest first; equal prices by name, so the order holds from one list to the next.
    std::stable_sort(offered.begin(), offered.end(), [](const Goal& a, const Goal& b) {
        if (a.cost != b.cost) return a.cost < b.cost;
        return a.displayName().compare(b.displayName(), Qt::CaseInsensitive) < 0;
    });
    return offered;
}

std::vector<UnlockedGoal> ChildGoalsScreenMobileWeb::purchasesOf(const std::vector<UnlockedGoal>& unlockedGoals,
                                                                 const QString& avatarId) {
    std::vector<UnlockedGoal> own;
    for (const UnlockedGoal& unlocked : unlockedGoals)
        if (unlocked.avatarId == avatarId) own.push_back(unlocked);
    // By status; within one the newest first.
    std::stable_sort(own.begin(), own.end(), [](const UnlockedGoal& a, const UnlockedGoal& b) {
        // Uses the numeric order of the enum, so reordering UnlockedGoalStatus also reorders this
        // list.
        if (a.status != b.status) return int(a.status) < int(b.status);
        return a.createdAt > b.createdAt;
    });
    return own;
}

void ChildGoalsScreenMobileWeb::setAvatars(const std::vector<Avatar>& avatars) {
    // Cleared before the search, so a child no longer in the list doesn't linger with old data;
    // refresh() then goes back to the spinner.
    avatar_.reset();
    for (const Avatar& avatar : avatars)
        if (avatar.id == avatarId_) {
            avatar_ = avatar;
            break;
        }
    // Does nothing until the content exists; buildContent() makes the first bar itself.
    rebuildTopBar();
    refresh();
}

void ChildGoalsScreenMobileWeb::setBalances(const Balances& balances) {
    // As with the child, no entry for this id means no balance, not a balance of zero, and the
    // page waits.
    balance_.reset();
    for (const auto& [id, balance] : balances)
        if (id == avatarId_) {
            balance_ = balance;
            break;
        }
    // The buttons' look follows what the child can afford.
    fillGoalsGrid();
    refresh();
}

void ChildGoalsScreenMobileWeb::setGoals(const std::vector<Goal>& goals) {
    goalsKnown_ = true;
    goals_ = offeredTo(goals, avatarId_);
    fillGoalsGrid();
    refresh();
}

void ChildGoalsScreenMobileWeb::setUnlockedGoals(const std::vector<UnlockedGoal>& unlockedGoals) {
    unlockedKnown_ = true;
    unlocked_ = purchasesOf(unlockedGoals, avatarId_);
    counts_.clear();
    // Counts cover all of the child's purchases, not the filtered ones, so the numbers on the
    // buttons stay the same when another filter is chosen. Two received and one rejected give 2
    // and 1, and countOf() answers 0 for the rest.
    for (const UnlockedGoal& unlocked : unlocked_) ++counts_[unlocked.status];
    // Forced, because the filter is the same but the purchases behind it have changed; without it
    // the early return would leave shown_ with the old list.
    updateFilter(filter_, true);
    refresh();
}

void ChildGoalsScreenMobileWeb::updateFilter(std::optional<UnlockedGoalStatus> status, bool forceUpdate) {
    // Tapping the filter already chosen changes nothing and rebuilds nothing.
    if (status == filter_ && !forceUpdate) return;
    filter_ = status;
    // shown_ is a copy of the matching purchases in the order of unlocked_, so it needs no sorting
    // of its own. No status means that all of them match.
    shown_.clear();
    for (const UnlockedGoal& unlocked : unlocked_)
        if (!filter_ || unlocked.status == *filter_) shown_.push_back(unlocked);
    fillUnlockedTab();
}

void ChildGoalsScreenMobileWeb::refresh() {
    if (isLoading()) {
        stack_->setCurrentIndex(0);
        return;
    }
    // Built only once. A later return to the spinner merely hides the content, so the chosen tab
    // and filter are still there afterwards.
    if (!content_) buildContent();
    stack_->setCurrentWidget(content_);
}

void ChildGoalsScreenMobileWeb::buildContent() {
    auto* content = new QWidget(this);
    content_ = content;
    content->setObjectName(u"tid_child_goals_content"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMainPadding, kMainPadding, kMainPadding, 0);
    column->setSpacing(16);
    auto* top = new QHBoxLayout;
    top->setSpacing(kMainPadding);
    auto* host = new ChildGoalsPanel(KitColors::withAlpha(KitColors::kGoalToProvide, 0.08), content);
    topBarHost_ = host;
    auto* hostRow = new QHBoxLayout(host);
    hostRow->setContentsMargins(16, 16, 16, 16);
    top->addWidget(host, 1);
    top->addWidget(buildBanner(content), 1);
    column->addLayout(top);
    // Must come after topBarHost_ is set and has its layout, because the bar is added to that
    // layout. refresh() calls here only once loading is over, so the child is known.
    rebuildTopBar();

    // The pages are handed over as builders, so a grid pointer can still be null when data
    // arrives. The fill methods check for that, and each builder ends by filling its own grid from
    // the data already stored.
    tabs_ = new MaterialTabsNew(
        {.tabs = {{.label = locText(u"global"_s, u"goals"_s)}, {.label = childGoalsText(u"unlocked_goals"_s)}},
         .pages = {[this] { return buildGoalsTab(); }, [this] { return buildUnlockedTab(); }},
         .initialIndex = initialTab_},
        content);
    tabs_->setObjectName(u"tid_child_goals_tabs"_s);
    column->addWidget(tabs_, 1);
    stack_->addWidget(content);
}

void ChildGoalsScreenMobileWeb::rebuildTopBar() {
    // With the child unknown the old bar is left in place, since the spinner covers it.
    if (!topBarHost_ || !avatar_) return;
    if (topBar_) {
        // deleteLater() acts only once control is back in the event loop. Hiding the old bar takes
        // it out of the layout at once, so the two bars never share the row.
        topBar_->hide();
        topBar_->deleteLater();
    }
    auto* bar = new QWidget(topBarHost_);
    topBar_ = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const QString avatarId = avatarId_;
    // Stays empty when the page was given no such action; the tap area then shows the picture but
    // can't be tapped or focused.
    std::function<void()> openSettings;
    if (dependencies_.openAvatarSettings)
        openSettings = [this, avatarId] { dependencies_.openAvatarSettings(this, avatarId); };
    auto* picture = new ChildGoalsTapArea(u"tid_avatar_settings"_s, openSettings, bar);
    picture->add(new AvatarImageWidgetNew({.avatar = avatar_, .size = 64}, picture));
    row->addWidget(picture);

    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    // Created without text because the font must be known before the name can be cut to 220
    // pixels; the tooltip keeps the full name.
    QLabel* name = childGoalsLabel(u"tid_avatar_name"_s, {}, 20, true, KitColors::kText, bar);
    name->setText(QFontMetrics(name->font()).elidedText(avatar_->name, Qt::ElideRight, 220));
    name->setToolTip(avatar_->name);
    nameColumn->addWidget(name);
    std::function<void()> switchUser;
    if (dependencies_.openSwitchUser) switchUser = [this] { dependencies_.openSwitchUser(this); };
    auto* change = new ChildGoalsTapArea(u"global::change_user"_s, switchUser, bar);
    auto* sync = new QLabel(MaterialIcons::glyph(kChildGoalsSyncGlyph), change);
    sync->setFont(MaterialIcons::font(16));
    QPalette blue = sync->palette();
    blue.setColor(QPalette::WindowText, KitColors::kGoalToProvide);
    sync->setPalette(blue);
    change->add(sync);
    change->add(
        childGoalsLabel({}, locText(u"global"_s, u"change_user"_s), 14, true, KitColors::kGoalToProvide, change));
    change->setAccessibleName(locText(u"global"_s, u"change_user"_s));
    nameColumn->addWidget(change, 0, Qt::AlignLeft);
    row->addLayout(nameColumn, 1);

    if (dependencies_.makeBalanceStrip) {
        std::function<void()> exchange;
        if (dependencies_.openExchange) exchange = [this, avatarId] { dependencies_.openExchange(this, avatarId); };
        // The tap area is made before the balance strip because it is passed as the strip's
        // parent. A null strip is allowed and leaves the area empty.
        auto* strip = new ChildGoalsTapArea(u"tid_exchange"_s, exchange, bar);
        if (QWidget* balance = dependencies_.makeBalanceStrip(avatarId, strip)) strip->add(balance);
        row->addWidget(strip, 0, Qt::AlignVCenter);
    }
    topBarHost_->layout()->addWidget(bar);
}

QWidget* ChildGoalsScreenMobileWeb::buildBanner(QWidget* parent) {
    auto* banner = new ChildGoalsPanel(KitColors::kMoreGemsBanner, parent);
    banner->setObjectName(u"tid_more_gems"_s);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(16);
    QLabel* text = childGoalsLabel(u"tid_more_gems_text"_s, childGoalsText(u"more_gems"_s), 20, true,
                                   KitColors::kOnColour, banner);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    // Without an activity chooser the banner keeps its text and only the button is left out.
    if (dependencies_.chooseActivity) {
        auto* button = new ProgressButton({.testId = u"activity_mobile_widget::more_tokens_subtitle"_s,
                                           .onPressedAsync = [this] { return askForActivity(); },
                                           .style = ButtonStyles::PRIMARY_WHITE_BLACK_TEXT(),
                                           .text = locText(u"activity_mobile_widget"_s, u"more_tokens_subtitle"_s),
                                           .height = 38,
                                           .width = 170},
                                          banner);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return banner;
}

QWidget* ChildGoalsScreenMobileWeb::buildGoalsTab() {
    auto* grid = childGoalsGrid(
        [this](const HighlightGridView::Item& item, int) -> QWidget* {
            // The item holds just an id, so the goal is looked up when the card is built and shows
            // the current data.
            const auto found = std::find_if(goals_.begin(), goals_.end(), [&item](const Goal& goal) {
                return goal.id.value_or(QString()) == item.id;
            });
            // The goal can have left the list since the item was made; a blank widget then fills
            // the cell, so the builder doesn't return null.
            if (found == goals_.end()) return new QWidget;
            const Goal goal = *found;
            return new ChildStyleGoalCard(
                {.goal = goal,
                 .affordable = affordabilityOf(goal).canUnlock,
                 .onUnlock = [this](Goal pressed) { return unlock(std::move(pressed)); },
                 .onOpen = dependencies_.openPreview
                               ? std::function<void(Goal)>([this](Goal tapped) { openPreview(tapped); })
                               : std::function<void(Goal)>(),
                 .busy = buying_.contains(item.id)});
        },
        dependencies_.now, 0, nullptr);
    grid->setObjectName(u"tid_child_goals_grid"_s);
    goalsGrid_ = grid;
    // The goals may have arrived before this tab was built, when fillGoalsGrid() had no grid to
    // fill.
    fillGoalsGrid();
    return grid;
}

void ChildGoalsScreenMobileWeb::fillGoalsGrid() {
    if (!goalsGrid_) return;
    std::vector<HighlightGridView::Item> items;
    items.reserve(goals_.size());
    // A goal without an id gets an empty one, the same fallback the card builder compares with.
    // Goals carry an empty timestamp, and their grid is made with a new-item window of 0.
    for (const Goal& goal : goals_) items.push_back({goal.id.value_or(QString()), platform::Timestamp()});
    goalsGrid_->setItems(std::move(items));
}

QWidget* ChildGoalsScreenMobileWeb::buildUnlockedTab() {
    auto* tab = new QWidget;
    tab->setObjectName(u"tid_child_unlocked_goals"_s);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the row's height is fixed: filters wider than the page scroll sideways, and the
    // vertical bar is off so that it can't take room in a strip this low.
    scroll->setFixedHeight(48);
    auto* filters = new QWidget(scroll);
    filtersHost_ = filters;
    filtersRow_ = new QHBoxLayout(filters);
    filtersRow_->setContentsMargins(0, 0, 0, 0);
    filtersRow_->setSpacing(8);
    scroll->setWidget(filters);
    column->addWidget(scroll);

    // This notice and the grid below have the same stretch, but fillUnlockedTab() shows only one
    // of them at a time, so the visible one gets all the remaining height.
    auto* empty = new QWidget(tab);
    empty->setObjectName(u"tid_no_unlocked_goals"_s);
    unlockedEmpty_ = empty;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* picture = new GemAmount(
        {.text = {}, .iconSize = 96, .color = KitColors::withAlpha(KitColors::kGoalToProvide, 0.4)}, empty);
    emptyColumn->addWidget(picture, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        childGoalsLabel({}, childGoalsText(u"no_unlocked_goals_yet"_s), 18, true, KitColors::kText, empty), 0,
        Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    column->addWidget(empty, 1);

    auto* grid = childGoalsGrid(
        [this](const HighlightGridView::Item& item, int) -> QWidget* {
            // Searches unlocked_ rather than shown_, so the purchase is found whichever filter is
            // on.
            const auto found = std::find_if(unlocked_.begin(), unlocked_.end(),
                                            [&item](const UnlockedGoal& unlocked) { return unlocked.id == item.id; });
            if (found == unlocked_.end()) return new QWidget;
            return new ChildStyleUnlockedGoalCard(*found);
        },
        dependencies_.now, 10'000, tab);
    grid->setObjectName(u"tid_child_unlocked_goals_grid"_s);
    unlockedGrid_ = grid;
    column->addWidget(grid, 1);
    // Comes last because it needs the filter row, the empty notice and the grid; before that it
    // would return early and leave the tab unfilled.
    fillUnlockedTab();
    return tab;
}

void ChildGoalsScreenMobileWeb::rebuildFilters() {
    if (!filtersRow_ || !filtersHost_) return;
    // takeAt() hands over the layout item, which is deleted here, but not its widget. The button
    // goes through deleteLater() because its own tap may have led here through updateFilter(), and
    // its handler is then still running.
    while (QLayoutItem* item = filtersRow_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // This button has no count, and it is selected when filter_ is empty; the comparison with a
    // status below is then false for every other button.
    auto* all = new NumberedOutlinedButtonNew({.onTap = [this] { updateFilter(std::nullopt); },
                                               .accent = KitColors::kGoalToProvide,
                                               .selected = !filter_,
                                               .label = locText(u"global"_s, u"all"_s)},
                                              filtersHost_);
    all->setObjectName(u"global::all"_s);
    filtersRow_->addWidget(all);
    for (UnlockedGoalStatus status : kChildGoalsStatuses) {
        auto* button = new NumberedOutlinedButtonNew({.onTap = [this, status] { updateFilter(status); },
                                                      .accent = UnlockedGoalActions::statusColor(status),
                                                      .selected = filter_ == status,
                                                      .count = countOf(status),
                                                      .label = UnlockedGoalStatusExt::title(status)},
                                                     filtersHost_);
        button->setObjectName(enumName(status));
        filtersRow_->addWidget(button);
    }
    // Keeps the buttons to the left. The stretch is a layout item without a widget, so the loop
    // above removes it on the next rebuild and stretches don't pile up.
    filtersRow_->addStretch(1);
}

void ChildGoalsScreenMobileWeb::fillUnlockedTab() {
    // Runs before the check below since it has its own guard; the buttons must be redrawn for a
    // new selection as well as for new counts.
    rebuildFilters();
    if (!unlockedGrid_ || !unlockedEmpty_) return;
    std::vector<HighlightGridView::Item> items;
    items.reserve(shown_.size());
    for (const UnlockedGoal& unlocked : shown_) items.push_back({unlocked.id, unlocked.createdAt});
    unlockedGrid_->setItems(std::move(items));
    unlockedGrid_->setVisible(!shown_.empty());
    // Depends on the filtered list, so the notice also appears when the child has purchases but
    // none with the chosen status.
    unlockedEmpty_->setVisible(shown_.empty());
}

// Takes the goal by value: the coroutine outlives the call that started it, and a reference could
// dangle after the first wait.
QCoro::Task<void> ChildGoalsScreenMobileWeb::unlock(Goal goal) {
    const QString goalId = goal.id.value_or(QString());
    // One purchase at a time: a press while one runs starts nothing.
    if (!buying_.isEmpty()) co_return;
    // Checked again at the press, since the balance may have changed after the card was built.
    const GoalAffordability state = affordabilityOf(goal);
    if (!state.canUnlock) {
        if (dependencies_.showToast)
            dependencies_.showToast(locText(u"transaction_pages"_s, u"error_not_enough_gems"_s), ToastType::ERROR);
        co_return;
    }
    if (!dependencies_.confirm || !dependencies_.unlock) co_return;
    // Marked before the first wait, so a second press already finds it. While the page lives,
    // every way out from here must remove the id, or no further purchase could start.
    buying_.insert(goalId);
    QPointer<ChildGoalsScreenMobileWeb> self(this);
    // Copies kept in the coroutine, so the functions called below stay alive during their waits
    // even if the page is deleted meanwhile.
    const Dependencies dependencies = dependencies_;
    const QString avatarId = avatarId_;
    auto asking = dependencies.confirm(this, goal, state.remaining);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self) co_return;
    // A none, when the question ended without an answer, differs from true just as false does, so
    // only an explicit yes goes on to buy.
    if (answer != true) {
        buying_.remove(goalId);
        co_return;
    }
    // Named once the child said yes: a retry of this purchase is the same purchase.
    const QString requestId = dependencies.newRequestId ? dependencies.newRequestId() : QString();
    auto buying = dependencies.unlock(goal, avatarId, requestId);
    // A none means the purchase went through; otherwise the value is the message to show the user.
    const std::optional<QString> refused = co_await std::move(buying);
    if (!self) co_return;
    // Removed before the grid is refilled on either path below, because the card builder reads
    // buying_ to decide whether a card is busy.
    buying_.remove(goalId);
    if (refused) {
        if (dependencies.showToast) dependencies.showToast(*refused, ToastType::ERROR);
        fillGoalsGrid();
        co_return;
    }
    auto telling = PopupStack::showInPopup(this, new UnlockedGoalSentDialog);
    // Waits for the popup to finish before the tab changes; the page can disappear during this
    // wait too, hence another check.
    co_await std::move(telling);
    if (!self) co_return;
    fillGoalsGrid();
    if (tabs_) tabs_->changeTab();
}

void ChildGoalsScreenMobileWeb::openPreview(const Goal& goal) {
    if (!dependencies_.openPreview) return;
    auto previewing = dependencies_.openPreview(this, goal, avatarId_);
    guarded(this, std::move(previewing), [this](std::optional<bool> bought) {
        // Only a completed purchase changes the tab; a none or false from the preview leaves the
        // child where they were.
        if (bought == true && tabs_) tabs_->changeTab();
    });
}

QCoro::Task<void> ChildGoalsScreenMobileWeb::askForActivity() {
    if (!dependencies_.chooseActivity) co_return;
    QPointer<ChildGoalsScreenMobileWeb> self(this);
    // Copied before the wait, like the dependencies in unlock().
    const std::function<void(const QString&, ToastType)> showToast = dependencies_.showToast;
    auto choosing = dependencies_.chooseActivity(this, avatarId_);
    const bool took = co_await std::move(choosing);
    // The message appears only if an activity was really taken; when the choice comes to nothing,
    // the method ends silently.
    if (!self || !took || !showToast) co_return;
    showToast(locText(u"activity_mobile_widget"_s, u"new_activity_has_been_added"_s), ToastType::SUCCESS);
}
