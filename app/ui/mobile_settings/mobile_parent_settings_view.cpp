/*
 * Builds the parent's side menu from one static table of entries and reports a press through
 * callbacks that the shell supplies. The constructor walks the table once, leaves out entries
 * whose condition fails, and gives each remaining one a row with a button, a click handler and,
 * where wanted, a badge. Mark, width and colours are fixed at that moment, so marking another page
 * takes a new menu. Of the rows, the surveys one alone is shown or hidden later, as counts of open
 * votes come in. Key presses on the buttons pass through the menu's event filter, which walks the
 * rows that are not hidden.
 */
#include "app/ui/mobile_settings/mobile_parent_settings_view.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSideMenuIconSize = 22;
constexpr int kSideMenuRowHeight = 36;

// Fallback for markedRoute(). It has to equal the dashboard's route in entries(), or an unknown
// selected route would leave no button marked.
const QString kSideMenuHome = u"/main"_s;
const QColor kSideMenuBlue = KitColors::kFilterBlue;
const QColor kSideMenuBlueFill = KitColors::withAlpha(KitColors::kFilterBlue, 0.1);
const QColor kSideMenuAmber = KitColors::kStaffAmber;
const QColor kSideMenuAmberFill = KitColors::withAlpha(KitColors::kStaffAmber, 0.2);

using SideMenuEntry = MobileParentSettingsView::Entry;
using SideMenuShown = MobileParentSettingsView::Shown;

// One page's button: its icon, and its name while the menu is open.
class SideMenuButton : public QToolButton {
public:
    // Mark and amber are settled here and have no setters: the ink colour goes into the icon
    // itself, so a change of either needs a new button.
    SideMenuButton(const SideMenuEntry& entry, bool collapsed, bool marked, bool amber, QWidget* parent)
        : QToolButton(parent), marked_(marked), amber_(amber) {
        setObjectName(MobileParentSettingsView::entryId(entry));
        const QString title = entry.title.text();
        setAccessibleName(title);
        // Collapsed, the name is only in the tool tip.
        if (collapsed) setToolTip(title);
        // An unmarked amber entry still gets the dark icon; its amber shows only in the fill until
        // it is marked.
        const QColor ink = marked ? (amber ? kSideMenuAmber : kSideMenuBlue) : KitColors::kIconDark;
        setIcon(MaterialIcons::icon(entry.icon, kSideMenuIconSize, ink));
        setIconSize(QSize(kSideMenuIconSize, kSideMenuIconSize));
        if (!collapsed) setText(title);
        setToolButtonStyle(collapsed ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        // The mark is drawn here; a checked button would be drawn sunken by the style.
        setProperty("marked", marked);
        setProperty("amber", amber);
        setAccessibleDescription(marked ? title : QString());
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kSideMenuRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QPalette colours = palette();
        colours.setColor(QPalette::ButtonText, marked ? ink : KitColors::kTextGrey);
        setPalette(colours);
        QFont shown = font();
        shown.setBold(marked);
        setFont(shown);
        // Makes Qt repaint the button when the pointer enters or leaves; paintEvent() reads the
        // hover state only while painting.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Paints the rounded fill first and the tool button over it, so icon and text stay on top.
    // Focus counts as hover, which shows a keyboard user where they are.
    void paintEvent(QPaintEvent* event) override {
        const bool hovered = underMouse() || hasFocus();
        if (marked_ || (amber_ && hovered) || hovered) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            QColor fill = amber_ ? kSideMenuAmberFill : kSideMenuBlueFill;
            // A blue entry that is merely hovered gets a 5 % tint, weaker than the 10 % of the
            // marked one. Amber entries use 20 % in both states.
            if (!marked_ && !amber_) fill = KitColors::withAlpha(kSideMenuBlue, 0.05);
            painter.setBrush(fill);
            // One pixel is left free above and below, so the 36 px row carries a 34 px fill and
            // neighbouring fills do not touch.
            painter.drawRoundedRect(rect().adjusted(0, 1, 0, -1), 8, 8);
        }
        QToolButton::paintEvent(event);
    }

private:
    bool marked_ = false;
    bool amber_ = false;
};

}  // namespace

// Built on the first call and shared afterwards, so callers may keep references to it. Entries of
// one group must stay next to each other: the constructor compares each listed entry with the one
// listed before it, and a split group would get extra dividers.
const std::vector<MobileParentSettingsView::Entry>& MobileParentSettingsView::entries() {
    static const std::vector<Entry> menu = {
        {u"/main"_s, LocKey(u"global"_s, u"dashboard"_s), 0xe9b0, 0},
        {u"/activities"_s, LocKey(u"global"_s, u"activities"_s), 0xe862, 0, Shown::always, true},
        {u"/goals"_s, LocKey(u"global"_s, u"goals"_s), 0xe153, 0, Shown::always, true},
        {u"/transactions"_s, LocKey(u"global"_s, u"transactions"_s), 0xe850, 0},
        {u"/sessions"_s, LocKey(u"global"_s, u"sessions"_s), 0xe192, 0},
        {u"/avatars"_s, LocKey(u"drawer_mobile"_s, u"manage_users"_s), 0xe7ff, 1},
        {u"/devices"_s, LocKey(u"app_constants"_s, u"pagetitle_devices"_s), 0xe1b1, 1},
        {u"/modes"_s, LocKey(u"drawer_mobile"_s, u"tid_modes_manage"_s), 0xe574, 1},
        {QString(), LocKey(u"drawer_mobile"_s, u"manage_always_allowed_apps"_s), 0xe92d, 2},
        {u"/app_categories"_s, LocKey(u"drawer_mobile"_s, u"menu_app_categories"_s), 0xe5c3, 2},
        {u"/bonuses"_s, LocKey(u"drawer_mobile"_s, u"menu_bonuses"_s), 0xe8f6, 3},
        {u"/rewards"_s, LocKey(u"drawer_mobile"_s, u"menu_rewards"_s), 0xea23, 3},
        {u"/ideas_and_issues"_s, LocKey(u"drawer_mobile"_s, u"menu_ideas_and_issues"_s), 0xe79a, 4},
        {u"/web_history"_s, LocKey(u"web_history"_s, u"page_title"_s), 0xe894, 4, Shown::webBlocking},
        {u"/surveys"_s, LocKey(u"surveys"_s, u"surveys"_s), 0xe801, 4, Shown::surveys, true},
        {u"/learning_cards"_s, LocKey(u"page_historical_learning_cards"_s, u"title"_s), 0xe80c, 4},
        {u"/mode_rules"_s, LocKey(u"app_constants"_s, u"pagetitle_mode_rules"_s), 0xf1c2, 5, Shown::staff},
        {u"/events"_s, LocKey(u"app_constants"_s, u"pagetitle_events_log"_s), 0xe616, 5},
        {u"/daily_summaries"_s, LocKey(u"app_constants"_s, u"pagetitle_daily_summaries"_s), 0xe85c, 5},
        {u"/account_settings"_s, LocKey(u"drawer_mobile"_s, u"menu_account_settings"_s), 0xe8b8, 6},
    };
    return menu;
}

// An empty route has no badge even if its entry were flagged, as there is no page name to ask a
// badge for.
bool MobileParentSettingsView::hasBadge(const QString& route) {
    for (const Entry& entry : entries())
        if (entry.route == route) return entry.badge && !route.isEmpty();
    return false;
}

QString MobileParentSettingsView::entryId(const Entry& entry) { return entry.title.mapKey(); }

// The first match wins and an unknown route gives an empty string. An empty route finds the
// always-allowed apps entry, the one without a page.
QString MobileParentSettingsView::entryId(const QString& route) {
    for (const Entry& entry : entries())
        if (entry.route == route) return entryId(entry);
    return {};
}

// A dependency may be left empty: each is tested before it is called, because calling an empty
// std::function throws.
MobileParentSettingsView::MobileParentSettingsView(Dependencies dependencies, Arguments arguments, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_parent_side_menu"_s);
    setAccessibleName(LocKey(u"drawer_mobile"_s, u"side_menu"_s).text());
    setFixedWidth(arguments_.collapsed ? kCollapsedWidth : kWidth);
    auto* outer = new QVBoxLayout(this);
    // Room at the top for the shell's collapse button.
    outer->setContentsMargins(0, 56, 0, 12);
    // A short window scrolls the entries rather than squeezing them.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_side_menu_scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll area, viewport and list take the same surface colour that paintEvent() fills the menu
    // with, so the scrolled part does not stand out from the rest.
    QPalette white = scroll->palette();
    white.setColor(QPalette::Window, KitColors::kSurface);
    scroll->setPalette(white);
    scroll->viewport()->setPalette(white);
    outer->addWidget(scroll);
    auto* list = new QWidget(scroll);
    list->setPalette(white);
    scroll->setWidget(list);
    auto* layout = new QVBoxLayout(list);
    // Open, a row has 268 - 2 * 24 = 220 px; a badge at its full 36 px and the spacing of 4 leave
    // 180 px for the button. Collapsed, 96 - 2 * 12 = 72 px remain.
    const int margin = arguments_.collapsed ? 12 : 24;
    layout->setContentsMargins(margin, 0, margin, 0);
    layout->setSpacing(2);
    const QString marked = markedRoute();
    const bool webBlocking = dependencies_.webBlocking && dependencies_.webBlocking();
    std::optional<int> lastGroup;
    for (const Entry& entry : entries()) {
        // Entries are skipped before lastGroup is touched, so one that is left out causes no
        // divider. Without staff rights "/mode_rules" is passed over, and the single line between
        // groups 4 and 5 is added at "/events".
        if (entry.shown == Shown::webBlocking && !webBlocking) continue;
        if (entry.shown == Shown::staff && !arguments_.isSuperAdmin) continue;
        if (entry.route.isEmpty() && !dependencies_.openAlwaysAllowedApps) continue;
        // lastGroup is still empty at the first listed entry, which keeps a divider from opening
        // the menu.
        if (lastGroup && *lastGroup != entry.group) {
            auto* line = new QFrame(list);
            line->setObjectName(u"tid_side_menu_divider"_s);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(9);
            line->setFrameShadow(QFrame::Plain);
            QPalette grey = line->palette();
            grey.setColor(QPalette::WindowText, KitColors::kBorder);
            line->setPalette(grey);
            layout->addWidget(line);
        }
        lastGroup = entry.group;
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        const bool amber = entry.shown == Shown::staff || (entry.shown == Shown::surveys && arguments_.isSuperAdmin);
        auto* button = new SideMenuButton(entry, arguments_.collapsed, !entry.route.isEmpty() && entry.route == marked,
                                          amber, row);
        button->installEventFilter(this);
        // The mark moves with the page the shell then shows.
        connect(button, &QToolButton::clicked, this, [this, route = entry.route] {
            if (route.isEmpty()) {
                if (dependencies_.openAlwaysAllowedApps) dependencies_.openAlwaysAllowedApps(this);
                return;
            }
            if (dependencies_.openPage) dependencies_.openPage(route);
        });
        line->addWidget(button, 1);
        if (entry.badge && !arguments_.collapsed && dependencies_.makeBadge)
            if (QWidget* badge = dependencies_.makeBadge(entry.route, row)) {
                badge->setMaximumWidth(kBadgeWidth);
                line->addWidget(badge, 0, Qt::AlignVCenter);
            }
        layout->addWidget(row);
        // The surveys row is built whatever the count is, so it can appear later in its place
        // without the menu being laid out again.
        if (entry.shown == Shown::surveys) surveysRow_ = row;
    }
    layout->addStretch(1);
    // Staff always see the surveys; others only while one waits for the member's vote.
    if (surveysRow_) {
        // Until a count arrives the row is treated as if no vote were open. This comes before the
        // watcher is made, so a count reported during its creation is not overwritten.
        setSurveysShown(0);
        if (dependencies_.watchSurveysToVote)
            if (QWidget* watcher = dependencies_.watchSurveysToVote(
                    [row = QPointer<QWidget>(surveysRow_), staff = arguments_.isSuperAdmin](qint64 pending) {
                        if (row) row->setVisible(staff || pending > 0);
                    },
                    this))
                watcher->hide();
    }
}

void MobileParentSettingsView::setSurveysShown(qint64 pending) {
    if (surveysRow_) surveysRow_->setVisible(arguments_.isSuperAdmin || pending > 0);
}

QList<QToolButton*> MobileParentSettingsView::shownEntries() const {
    QList<QToolButton*> shown;
    // The row is asked, not the button, because hiding the surveys entry hides its row. isHidden()
    // looks at the row's own state; isVisible() would be false while the menu itself is off
    // screen.
    for (QToolButton* button : findChildren<QToolButton*>())
        if (button->parentWidget() && !button->parentWidget()->isHidden()) shown.append(button);
    return shown;
}

// Installed on each entry's button. Enter goes through click(), so it runs the same handler as the
// mouse. Keys that are not handled here go on to the button.
bool MobileParentSettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        button->click();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const QList<QToolButton*> shown = shownEntries();
        const qsizetype at = shown.indexOf(button);
        const qsizetype next = at + (key == Qt::Key_Down ? 1 : -1);
        // There is no wrap-around: Up on the first entry gives -1 and Down on the last gives the
        // list's size, and both leave the focus where it is. The key is consumed even then, so it
        // does not scroll the list.
        if (at >= 0 && next >= 0 && next < shown.size()) shown.at(next)->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MobileParentSettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(rect(), 16, 16);
}

// Searches the whole table, including entries the menu leaves out. Empty routes are skipped, so an
// empty selectedRoute falls back to the dashboard instead of matching the dialog entry.
QString MobileParentSettingsView::markedRoute() const {
    for (const Entry& entry : entries())
        if (!entry.route.isEmpty() && entry.route == arguments_.selectedRoute) return entry.route;
    return kSideMenuHome;
}
