#include "app/ui/mobile_settings/mobile_parent_settings_view.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSideMenuIconSize = 22;
constexpr int kSideMenuRowHeight = 36;

const QString kSideMenuHome = u"/main"_s;

// One page's button: its icon, and its name while the menu is open.
class SideMenuButton : public QToolButton {
public:
    SideMenuButton(const MobileParentSettingsView::Entry& entry, bool collapsed, bool marked, QWidget* parent)
        : QToolButton(parent), marked_(marked) {
        setObjectName(MobileParentSettingsView::entryId(entry.route));
        const QString title = entry.title.text();
        setAccessibleName(title);
        setToolTip(title);
        setIcon(
            MaterialIcons::icon(entry.icon, kSideMenuIconSize, marked ? KitColors::kPrimary : KitColors::kIconDark));
        setIconSize(QSize(kSideMenuIconSize, kSideMenuIconSize));
        if (!collapsed) setText(title);
        setToolButtonStyle(collapsed ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        // The mark is drawn here; a checked button would be drawn sunken by the style.
        setProperty("marked", marked);
        setAccessibleDescription(marked ? title : QString());
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kSideMenuRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont shown = font();
        shown.setBold(marked);
        setFont(shown);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (marked_) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::withAlpha(KitColors::kPrimary, 0.1));
            painter.drawRoundedRect(rect().adjusted(0, 1, 0, -1), 8, 8);
        }
        QToolButton::paintEvent(event);
    }

private:
    bool marked_ = false;
};

}  // namespace

const std::vector<MobileParentSettingsView::Entry>& MobileParentSettingsView::entries() {
    static const std::vector<Entry> menu = {
        {u"/main"_s, LocKey(u"drawer_mobile"_s, u"menu_home"_s), 0xe88a},
        {u"/activities"_s, LocKey(u"drawer_mobile"_s, u"menu_activities"_s), 0xe85d},
        {u"/goals"_s, LocKey(u"drawer_mobile"_s, u"menu_goals"_s), 0xe153},
        {u"/rewards"_s, LocKey(u"drawer_mobile"_s, u"menu_rewards"_s), 0xe8b1},
        {u"/bonuses"_s, LocKey(u"drawer_mobile"_s, u"menu_bonuses"_s), 0xe8f6},
        {u"/transactions"_s, LocKey(u"drawer_mobile"_s, u"menu_transactions"_s), 0xe8b0},
        {u"/sessions"_s, LocKey(u"drawer_mobile"_s, u"menu_sessions"_s), 0xe425},
        {u"/daily_summaries"_s, LocKey(u"drawer_mobile"_s, u"menu_daily_summaries"_s), 0xe8df},
        {u"/avatars"_s, LocKey(u"drawer_mobile"_s, u"menu_avatars"_s), 0xe7fb},
        {u"/devices"_s, LocKey(u"drawer_mobile"_s, u"menu_devices"_s), 0xe1b1},
        {u"/modes"_s, LocKey(u"drawer_mobile"_s, u"menu_modes"_s), 0xe429},
        {u"/mode_rules"_s, LocKey(u"drawer_mobile"_s, u"menu_mode_rules"_s), 0xe90e},
        {u"/app_categories"_s, LocKey(u"drawer_mobile"_s, u"menu_app_categories"_s), 0xe574},
        {u"/web_history"_s, LocKey(u"drawer_mobile"_s, u"menu_web_history"_s), 0xe889},
        {u"/events"_s, LocKey(u"drawer_mobile"_s, u"menu_events"_s), 0xe616},
        {u"/surveys"_s, LocKey(u"drawer_mobile"_s, u"menu_surveys"_s), 0xe801},
        {u"/learning_cards"_s, LocKey(u"drawer_mobile"_s, u"menu_learning_cards"_s), 0xe80c},
        {u"/ideas_and_issues"_s, LocKey(u"drawer_mobile"_s, u"menu_ideas_and_issues"_s), 0xe0f0},
        {u"/account_settings"_s, LocKey(u"drawer_mobile"_s, u"menu_account_settings"_s), 0xe8b8},
    };
    return menu;
}

bool MobileParentSettingsView::hasBadge(const QString& route) {
    return route == u"/activities" || route == u"/goals" || route == u"/surveys";
}

QString MobileParentSettingsView::entryId(const QString& route) { return u"tid_side_menu_"_s + route; }

MobileParentSettingsView::MobileParentSettingsView(Dependencies dependencies, Arguments arguments, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_parent_side_menu"_s);
    setAccessibleName(u"MobileParentSettingsView"_s);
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
    QPalette white = scroll->palette();
    white.setColor(QPalette::Window, KitColors::kSurface);
    scroll->setPalette(white);
    scroll->viewport()->setPalette(white);
    outer->addWidget(scroll);
    auto* list = new QWidget(scroll);
    list->setPalette(white);
    scroll->setWidget(list);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(2);
    const QString marked = markedRoute();
    for (const Entry& entry : entries()) {
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* button = new SideMenuButton(entry, arguments_.collapsed, entry.route == marked, row);
        // The mark moves with the page the shell then shows.
        connect(button, &QToolButton::clicked, this, [this, route = entry.route] {
            if (dependencies_.openPage) dependencies_.openPage(route);
        });
        line->addWidget(button, 1);
        if (hasBadge(entry.route) && dependencies_.makeBadge)
            if (QWidget* badge = dependencies_.makeBadge(entry.route, row)) line->addWidget(badge, 0, Qt::AlignVCenter);
        layout->addWidget(row);
    }
    layout->addStretch(1);
}

void MobileParentSettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(rect(), 16, 16);
}

QString MobileParentSettingsView::markedRoute() const {
    for (const Entry& entry : entries())
        if (entry.route == arguments_.selectedRoute) return entry.route;
    return kSideMenuHome;
}
