/*
 * Builds the activities page as a strip of tabs, with the agenda table and its quick filter
 * buttons behind the first one. The first account delivery replaces the loading widget with the
 * tabs; the avatar list supplies the names the filters work with. Quick filters keep no state of
 * their own: a tap rewrites the table engine's active filters on the assigned column, and each
 * button's selected look is worked out again from those filters. The agenda and the buttons are
 * held by guarded pointers, so code that uses them checks for null first.
 */
#include "app/ui/activities/activities_screen_mobile_web.h"

#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Also the prefix of the quick filter buttons' object names, so a change here renames those as
// well as moving the texts.
const QString kActivitiesPage = u"page_activity"_s;
constexpr char16_t kActivitiesAddGlyph = 0xe145;  // add

QString activitiesText(const QString& key) { return locText(kActivitiesPage, key); }

// Shared by the kids filter and its selected check, so that both agree on who counts as a child.
bool activitiesIsChild(const Avatar& avatar) {
    return avatar.userType == UserType::CHILD || avatar.userType == UserType::TRUSTED_CHILD;
}

}  // namespace

ActivitiesScreenMobileWeb::ActivitiesScreenMobileWeb(Dependencies dependencies, ActivitiesScreenArguments arguments,
                                                     QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_activities_screen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new QWidget(this);
    spinner_->setObjectName(u"tid_activities_loading"_s);
    layout->addWidget(spinner_);
    // Subscribed before the account, so that a source which answers at once has filled avatars_
    // before build() can lead to an agenda that looks a name up in it.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // A delivery without a list keeps the last known members.
            if (!avatars) return;
            avatars_ = *avatars;
            refreshQuickFilters();
        }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            // Nothing is built before the first real account; the loading widget stays until then.
            if (!account) return;
            account_ = *account;
            build();
        }));
}

// subscriptions_ is declared before account_ and avatars_ and would be destroyed after them, so it
// is cleared here while the members its callbacks write to still exist.
ActivitiesScreenMobileWeb::~ActivitiesScreenMobileWeb() { subscriptions_.clear(); }

// Null until the tabs ask for the agenda page, and again once that page is destroyed.
TodayActivitiesTable* ActivitiesScreenMobileWeb::agenda() const { return agenda_.data(); }

// Runs on each account delivery. A later run gets past the check below only when the manager flag
// has flipped, and then it swaps the tab set inside the same widget, so the shortcuts are
// installed just once.
void ActivitiesScreenMobileWeb::build() {
    const bool manager = dependencies_.isManager && dependencies_.isManager();
    // The tabs stay as they are while the account only changes its fields.
    if (tabs_ && builtAsManager_ == manager) return;
    builtAsManager_ = manager;
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    MaterialTab current{.label = activitiesText(u"current"_s)};
    if (dependencies_.makeWaitingBadge) current.trailing = dependencies_.makeWaitingBadge(nullptr);
    tabs.push_back(std::move(current));
    // The page is made when the tabs call the builder, not here.
    pages.push_back([this] { return makeAgenda(nullptr); });
    const auto other = [this](const std::function<QWidget*(const ActivitiesScreenArguments&, QWidget*)>& make,
                              const QString& name) -> MaterialTabsNew::PageBuilder {
        // The maker and the name are copied into the builder: the name passed in is a temporary
        // that is gone by the time the tabs call it.
        return [this, make, name]() -> QWidget* {
            if (make) return make(arguments_, nullptr);
            auto* empty = new QWidget;
            empty->setObjectName(u"tid_activities_tab_"_s + name);
            return empty;
        };
    };
    tabs.push_back({.label = activitiesText(u"completed"_s)});
    pages.push_back(other(dependencies_.makeCompletedTab, u"completed"_s));
    tabs.push_back({.label = activitiesText(u"scheduled"_s)});
    pages.push_back(other(dependencies_.makeScheduledTab, u"scheduled"_s));
    // Only a manager edits the family's templates.
    if (manager) {
        tabs.push_back({.label = activitiesText(u"catalogue"_s)});
        pages.push_back(other(dependencies_.makeCatalogueTab, u"catalogue"_s));
    }
    // The whole set is handed over again, so a user who stops being a manager goes from four tabs
    // to three.
    if (tabs_) {
        tabs_->setTabs(std::move(tabs), std::move(pages));
        return;
    }
    // Deleting the widget also takes it out of the layout, which leaves the page to the tabs.
    delete spinner_;
    spinner_ = nullptr;
    tabs_ = new MaterialTabsNew({.tabs = std::move(tabs), .pages = std::move(pages)}, this);
    tabs_->setObjectName(u"tid_activities_tabs"_s);
    layout()->addWidget(tabs_);
    // The agenda's grid keeps Ctrl+Tab for its cursor; the page takes it first.
    const auto walk = [this](int by) {
        QTabBar* bar = tabs_->tabBar();
        if (!bar || bar->count() == 0) return;
        // Adding the count keeps a step back from going negative: from tab 0 of 4, (0 - 1 + 4) % 4
        // is 3, the last tab; forward from tab 3, (3 + 1 + 4) % 4 is 0.
        bar->setCurrentIndex((bar->currentIndex() + by + bar->count()) % bar->count());
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // Fires while the focus is on a child such as the table, but not for focus elsewhere in the
    // window.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [walk] { walk(1); });
    // Qt reports Tab with Shift held as Backtab, so the way back is bound to that key.
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [walk] { walk(-1); });
}

// An avatar filter narrows the agenda in one of two ways: DB swaps in the member's own source,
// DATA_GRID keeps the common source and presets the assigned column. With either one the quick
// filters are left out.
QWidget* ActivitiesScreenMobileWeb::makeAgenda(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(u"tid_activities_agenda"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(8);
    const auto& filter = arguments_.avatarFilter;
    const bool database = filter && filter->type == DataFilterTypeEnum::DB && filter->avatarId;
    // Without an id or a memberAgenda maker this falls back to the common agenda. It is copied, so
    // dependencies_.agenda stays whole for the next build although `table` is moved from below.
    TodayActivitiesTable::Dependencies table =
        database && dependencies_.memberAgenda ? dependencies_.memberAgenda(*filter->avatarId) : dependencies_.agenda;
    TodayActivitiesTable::Options options{.tableId = u"today_activities_table"_s, .filters = true};
    if (arguments_.defaultStatusFilter) options.defaultStatusFilter = *arguments_.defaultStatusFilter;
    if (filter && filter->type == DataFilterTypeEnum::DATA_GRID) {
        // The member's name, or a name nobody has when the id is not in the family.
        QString name;
        // Looked up once, among the members known as the page is made.
        for (const Avatar& avatar : avatars_)
            if (filter->avatarId && avatar.id == *filter->avatarId) name = avatar.name;
        options.assignedPreset = name;
    }
    const std::optional<QString> forAvatar = filter ? filter->avatarId : std::nullopt;
    // The opener is checked here to leave the button out, and again at each press, because the
    // registered opener may have changed in between.
    options.headerAction = [forAvatar](QWidget* parent) -> QWidget* {
        const auto& open = Openers::current().createActivity;
        if (!open) return nullptr;
        auto* button = new ProgressButton({.testId = u"btn-add-activity"_s,
                                           .onPressed =
                                               [parent, forAvatar] {
                                                   if (const auto& again = Openers::current().createActivity)
                                                       again(parent, forAvatar);
                                               },
                                           .style = ButtonStyles::PRIMARY_OUTLINED(),
                                           .text = activitiesText(u"add_activity_new"_s),
                                           .icon = kActivitiesAddGlyph,
                                           .height = 36,
                                           .width = 140},
                                          parent);
        return button;
    };
    if (!filter) column->addWidget(makeQuickFilters(page));
    auto* agenda = new TodayActivitiesTable(std::move(table), std::move(options), dependencies_.isManager, page);
    agenda_ = agenda;
    column->addWidget(agenda, 1);
    // Filters can change without a tap on a quick button, so the buttons follow the engine's
    // state.
    connect(&agenda->table().engine(), &TableEngine::stateChanged, this,
            &ActivitiesScreenMobileWeb::refreshQuickFilters);
    refreshQuickFilters();
    return page;
}

// The row scrolls sideways when the page is narrow. quickButtons_ is emptied first because the
// agenda page can be built again, and the list should hold just the newest row.
QWidget* ActivitiesScreenMobileWeb::makeQuickFilters(QWidget* parent) {
    auto* scroller = new QScrollArea(parent);
    scroller->setObjectName(u"tid_activities_quick_filters"_s);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    quickButtons_.clear();
    const std::pair<QuickFilter, QString> filters[] = {
        {QuickFilter::kids, u"kids_activities"_s},
        {QuickFilter::all, u"all_activities"_s},
        {QuickFilter::my, u"my_activities"_s},
    };
    for (const auto& [which, key] : filters) {
        auto* button = new NumberedOutlinedButtonNew({.onTap = [this, which] { applyQuickFilter(which); },
                                                      .accent = KitColors::kPrimary,
                                                      .label = activitiesText(key)},
                                                     row);
        // Made from the key and not the translated text, as in page_activity::kids_activities, so
        // it is the same in every language.
        button->setObjectName(kActivitiesPage + u"::"_s + key);
        layout->addWidget(button);
        quickButtons_.emplace_back(which, button);
    }
    layout->addStretch(1);
    scroller->setWidget(row);
    // The hint counts the buttons, so this comes after they are added.
    scroller->setFixedHeight(row->sizeHint().height() + 4);
    return scroller;
}

// Each chosen name is an entry of its own. Entries are matched by the translated column title, so
// this and applyQuickFilter() must use the same key.
QStringList ActivitiesScreenMobileWeb::chosenNames() const {
    QStringList names;
    if (!agenda_) return names;
    const QString label = activitiesText(u"column_assigned"_s);
    for (const TableFilterEntry& entry : agenda_->table().engine().activeFilters()) {
        if (entry.label != label) continue;
        if (const auto* value = std::get_if<TableValue>(&entry.value)) names.append(value->text());
    }
    return names;
}

// Filters on other columns are kept. With one adult and two children, kids adds two entries, all
// adds none and my adds one. Without children kids adds none either, which shows the same rows as
// all.
void ActivitiesScreenMobileWeb::applyQuickFilter(QuickFilter filter) {
    if (!agenda_) return;
    TableEngine& engine = agenda_->table().engine();
    const QString label = activitiesText(u"column_assigned"_s);
    std::vector<TableFilterEntry> filters;
    for (const TableFilterEntry& entry : engine.activeFilters())
        if (entry.label != label) filters.push_back(entry);
    switch (filter) {
    case QuickFilter::kids:
        for (const Avatar& avatar : avatars_)
            if (activitiesIsChild(avatar)) filters.push_back({label, TableValue(avatar.name)});
        break;
    case QuickFilter::all: break;
    case QuickFilter::my: {
        const std::optional<Avatar> me = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
        // With nobody selected an empty name is filtered on; leaving the entry out would mean the
        // same as all.
        filters.push_back({label, TableValue(me ? me->name : QString())});
        break;
    }
    }
    engine.setActiveFilters(std::move(filters));
    refreshQuickFilters();
}

// More than one button can be selected: in a family of just two children, choosing both satisfies
// kids and all.
bool ActivitiesScreenMobileWeb::isQuickFilterSelected(QuickFilter filter) const {
    const QStringList chosen = chosenNames();
    switch (filter) {
    case QuickFilter::kids:
        // all_of is true for an empty list, so without the first check kids would light up when no
        // filter is set. One child out of several is enough to select it.
        return !chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [this](const QString& name) {
            return std::any_of(avatars_.begin(), avatars_.end(),
                               [&](const Avatar& a) { return a.name == name && activitiesIsChild(a); });
        });
    case QuickFilter::all: return chosen.isEmpty() || chosen.size() == qsizetype(avatars_.size());
    case QuickFilter::my: {
        const std::optional<Avatar> me = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
        return chosen.size() == 1 && me && chosen.front() == me->name;
    }
    }
    return false;
}

// Does nothing before the filter row exists, and skips buttons that have been destroyed.
void ActivitiesScreenMobileWeb::refreshQuickFilters() {
    for (auto& [which, button] : quickButtons_)
        if (button) button->setSelected(isQuickFilterSelected(which));
}

void ActivitiesScreenMobileWeb::approveAll() {
    if (!agenda_) return;
    // Turns null when the page is destroyed, which a captured `this` could not show.
    QPointer<ActivitiesScreenMobileWeb> self(this);
    agenda_->approveAll([self](int attempted) {
        // The approvals are written either way; the toast only while the page is shown.
        if (!self || attempted == 0 || !self->dependencies_.showToast) return;
        self->dependencies_.showToast(
            locText(u"activity_mobile_widget"_s, u"n_activity_approved"_s).replace(u"{}"_s, QString::number(attempted)),
            ToastType::SUCCESS);
    });
}
