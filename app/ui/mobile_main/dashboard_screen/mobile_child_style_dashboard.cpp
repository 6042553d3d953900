/*
 * Builds a child's home screen and keeps it in step with live data. The constructor fills a stack
 * with a waiting screen and the real page, then subscribes to the sources in the dependencies; the
 * callbacks store what arrives and call the refresh method that redraws the part concerned.
 * Activities go from the family's list through childActivities, which keeps and sorts the child's
 * own, then through filtered into shown_, which the grid reads by index. Taps leave through the
 * Openers table or through functions in the dependencies, many of them optional and tested before
 * use. The widgets must exist before the subscriptions are made, because the callbacks write
 * straight into them.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_dashboard.h"

#include "app/extensions/string_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_cards/child_style_activity_card.h"
#include "app/widget/buttons/icon_button_dropdown.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/highlight/highlight_grid_view.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/wrappers/ink_well_t.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Texts of this screen's own page need only their key; shared ones name another page, such as
// "global" or "drawer_mobile".
QString childHomeText(const QString& key, const QString& page = MobileChildStyleDashboard::kPage) {
    return locText(page, key);
}

// These code points lie in Unicode's private use area, so they are icons only in the icon font. A
// label that shows one must also be given MaterialIcons::font, as the labels below are.
constexpr char16_t kChildHomeSwap = 0xe8d4;      // swap_horiz
constexpr char16_t kChildHomePlay = 0xe037;      // play_arrow
constexpr char16_t kChildHomeStop = 0xe047;      // stop
constexpr char16_t kChildHomeHide = 0xe8f5;      // visibility_off
constexpr char16_t kChildHomeSettings = 0xe8b8;  // settings
constexpr char16_t kChildHomeLogOut = 0xe879;    // exit_to_app
constexpr char16_t kChildHomePower = 0xe8ac;     // power_settings_new
constexpr char16_t kChildHomeRestart = 0xe5d5;   // refresh
constexpr char16_t kChildHomeHistory = 0xe889;   // history
constexpr char16_t kChildHomeUndo = 0xe166;      // undo
constexpr char16_t kChildHomeNoData = 0xe156;    // inbox
constexpr char16_t kChildHomeAdd = 0xe147;       // add_circle
constexpr char16_t kChildHomeStars = 0xe8d0;     // stars

// A plain panel in one colour with rounded corners (the top ones only, when asked).
class ChildHomePanel : public QWidget {
public:
    // A radius of 0 gives a plain rectangle, which is how the page gets its blue background.
    ChildHomePanel(QColor fill, qreal radius, bool topOnly, QWidget* parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), radius_(radius), topOnly_(topOnly) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF area(rect());
        // For top corners only, the shape is made radius_ taller than the widget, so its lower
        // curves fall outside and are clipped. With a radius of 24, a panel 500 high gets a path
        // 524 high, whose bottom curves begin just at the widget's edge.
        path.addRoundedRect(topOnly_ ? area.adjusted(0, 0, 0, radius_) : area, radius_, radius_);
        painter.fillPath(path, fill_);
    }

private:
    QColor fill_;
    qreal radius_;
    bool topOnly_;
};

// One tab of the header: a white pill with blue text when chosen, white text otherwise.
class ChildHomeTab : public QAbstractButton {
public:
    ChildHomeTab(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setAccessibleName(text);
        // A checkable button flips its own check before clicked() goes out, so a tap on the tab
        // already chosen would uncheck it. refreshTabs, which runs on each tap, sets both tabs
        // from tab_ again.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(KitFonts::bold(16));
    }
    // The text's width plus 20 pixels on either side, at a fixed height of 40.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 leaves room for the focus ring: its pen is 2 wide and reaches 1 pixel
        // beyond the path. A tab 40 high thus gets a pill 38 high with a corner radius of 19.
        const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::kSurface);
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        if (hasFocus()) {
            painter.setPen(QPen(KitColors::kOnColour, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        // The text takes its colour from the pen, so the pen must be set again here after the pill
        // has switched it off or the ring has changed it.
        painter.setPen(isChecked() ? KitColors::kChildHeaderBlue : KitColors::kOnColour);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// One line of text cut with an ellipsis to the width it gets.
class ChildHomeNameLabel : public QLabel {
public:
    explicit ChildHomeNameLabel(QWidget* parent) : QLabel(parent) {
        // The text's own width must not count in the layout: a long name would push its neighbours
        // aside, and each cut would change the size the label asks for. With the width ignored,
        // the layout decides and the text follows.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // An ignored width could otherwise be squeezed down to nothing.
        setMinimumWidth(40);
    }
    // Only the visible text is cut; the tooltip and the accessible name keep the whole of it.
    void setFullText(const QString& text) {
        full_ = text;
        setAccessibleName(text);
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from full_ and not from the text on show, so a label that grows wider gets its letters
    // back.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

QLabel* childHomeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    // WindowText is the palette role a QLabel draws its plain text with. The change is made on a
    // copy of the label's palette, which then has to be set back.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

KsIconButton* childHomeIcon(char16_t glyph, const QString& tooltip, std::function<void()> onPressed, const QString& id,
                            QWidget* parent) {
    auto* button = new KsIconButton({.glyph = glyph,
                                     .onPressed = std::move(onPressed),
                                     .tooltip = tooltip,
                                     .iconSize = 28,
                                     .color = KitColors::kOnColour},
                                    parent);
    button->setObjectName(id);
    return button;
}

// The test id of a filter chip: its text's full key, and the count shown after "_".
QString childHomeChipId(const QString& page, const QString& key, std::optional<qint64> count) {
    // Page "global" and key "all" without a count give "global::all"; a count of 3 puts "_3" at
    // the end. The id therefore changes with the number shown, and a chip cannot be found by its
    // key alone.
    QString id = page + u"::"_s + key;
    if (count) id += u'_' + QString::number(*count);
    return id;
}

}  // namespace

// The order here matters: first the stack and both of its pages, then the subscriptions, which
// need those widgets as soon as a source calls back, then one round of refreshes, and last the
// start of the session.
MobileChildStyleDashboard::MobileChildStyleDashboard(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_child_dashboard"_s);
    setAccessibleName(u"MobileChildStyleDashboard"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screens_ = new QStackedWidget(this);
    layout->addWidget(screens_);
    waiting_ = new WaitingScreen({.waitingClass = u"_MobileChildStyleDashboard"_s,
                                  .awaited = {std::nullopt, std::nullopt},
                                  .background = DesktopBackgroundType::SOLID_WHITE,
                                  .signOut = dependencies_.signOut},
                                 screens_);
    // A stack shows the first widget it is given, so this one is up until refreshWaiting chooses
    // the page.
    screens_->addWidget(waiting_);

    pageWidget_ = new ChildHomePanel(KitColors::kChildHeaderBlue, 0, false, screens_);
    pageWidget_->setObjectName(u"tid_child_dashboard_page"_s);
    auto* page = new QVBoxLayout(pageWidget_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // buildHeader uses pageWidget_ as a parent, so the page must be made before this call.
    buildHeader(page);
    // The panel paints nothing outside its rounded shape, so the blue of the page shows at its two
    // top corners.
    auto* panel = new ChildHomePanel(KitColors::kSurface, 24, true, pageWidget_);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 24, 24, 0);
    // Must exist before buildHome, which takes it as a parent. The goals page joins the same stack
    // later, when it is first chosen.
    body_ = new QStackedWidget(panel);
    home_ = buildHome();
    body_->addWidget(home_);
    panelLayout->addWidget(body_);
    // The header has a fixed height, so this stretch gives the panel all the height that is left.
    page->addWidget(panel, 1);
    screens_->addWidget(pageWidget_);
    if (dependencies_.makeUpdateAvailable) {
        // The notice is in no layout. It is a free child of the page, put in place by
        // placeUpdateNotice and raised so that its siblings do not cover it.
        updateAvailable_ = dependencies_.makeUpdateAvailable(pageWidget_);
        if (updateAvailable_) updateAvailable_->raise();
    }

    // Each source below is optional and delivers an optional value that replaces the one before.
    // An empty one clears the state: no child, no account, no agenda, no activities, no goals, and
    // a session that does not count as stopped.
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            account_ = account;
            refreshWaiting();
        }));
    if (dependencies_.agendas)
        subscriptions_.add(dependencies_.agendas([this](const std::optional<std::vector<ActivitiesAgenda>>& agendas) {
            // Agendas carry the smart id and not avatarId_ itself, so the id is converted before
            // the search. The reset comes first so that a list without this child's agenda does
            // not leave old numbers on the chips.
            agenda_.reset();
            const QString smartId = Avatar::getSmartId(avatarId_);
            if (agendas)
                for (const ActivitiesAgenda& agenda : *agendas)
                    if (agenda.avatarId == smartId) {
                        agenda_ = agenda;
                        break;
                    }
            refreshCounts();
        }));
    if (dependencies_.todayActivities)
        subscriptions_.add(dependencies_.todayActivities([this](const std::optional<std::vector<Activity>>& list) {
            // Choosing and sorting happen once for each list that arrives. A change of filter then
            // only runs filtered over today_.
            today_ = childActivities(list.value_or(std::vector<Activity>()), avatarId_);
            refreshGrid();
        }));
    if (dependencies_.goals)
        subscriptions_.add(dependencies_.goals([this](const std::optional<std::vector<Goal>>& goals) {
            hasGoals_ = goals && !goals->empty();
            refreshTabs();
        }));
    if (dependencies_.sessionStopped)
        subscriptions_.add(dependencies_.sessionStopped(
            [this](const std::optional<bool>& stopped) { session_.setStopped(stopped.value_or(false)); }));
    // One round by hand, because a source that is absent or has not answered yet would leave its
    // part undrawn, such as a row without any chips.
    refreshTabs();
    refreshCounts();
    refreshGrid();
    refreshWaiting();
    // The session is the child's from the moment the home shows; stopping is the
    // header's, the log-out's or the tracking engine's.
    if (dependencies_.startSession) dependencies_.startSession();
}

// The callbacks hold a plain this, so the subscriptions are dropped first, while the members that
// the callbacks write to are still there.
MobileChildStyleDashboard::~MobileChildStyleDashboard() { subscriptions_.clear(); }

// ---- Header --------------------------------------------------------------------------

void MobileChildStyleDashboard::buildHeader(QVBoxLayout* page) {
    auto* header = new QWidget(pageWidget_);
    header->setObjectName(u"tid_child_dashboard_header"_s);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 8, 16, 8);
    row->setSpacing(8);

    auto* logoText = childHomeLabel(u"Kestrova"_s, KitFonts::bold(28), KitColors::kOnColour, nullptr);
    auto* logo = new InkWellT({.testId = u"tid_child_dashboard_logo"_s,
                               .child = logoText,
                               .onTap = [this] { selectTab(Tab::home); },
                               .borderRadius = 8},
                              header);
    logo->setAccessibleName(childHomeText(u"home"_s, u"global"_s));
    logo->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(logo);

    // The box holds the divider as well as the tabs, so refreshTabs hides all of them in one step.
    tabsBox_ = new QWidget(header);
    auto* tabs = new QHBoxLayout(tabsBox_);
    tabs->setContentsMargins(8, 0, 0, 0);
    tabs->setSpacing(4);
    auto* divider = new QFrame(tabsBox_);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(32);
    QPalette dividerColours = divider->palette();
    dividerColours.setColor(QPalette::WindowText, KitColors::withAlpha(KitColors::kOnColour, 0.5));
    divider->setPalette(dividerColours);
    tabs->addWidget(divider);
    tabs->addSpacing(8);
    auto* homeTab = new ChildHomeTab(childHomeText(u"home"_s, u"global"_s), tabsBox_);
    homeTab->setObjectName(u"global::home"_s);
    connect(homeTab, &QAbstractButton::clicked, this, [this] { selectTab(Tab::home); });
    auto* goalsTab = new ChildHomeTab(childHomeText(u"goals"_s, u"global"_s), tabsBox_);
    goalsTab->setObjectName(u"global::goals"_s);
    connect(goalsTab, &QAbstractButton::clicked, this, [this] { selectTab(Tab::goals); });
    // refreshTabs casts these two back to QAbstractButton without a check, so nothing else may be
    // stored in them.
    homeTab_ = homeTab;
    goalsTab_ = goalsTab;
    tabs->addWidget(homeTab);
    tabs->addWidget(goalsTab);
    row->addWidget(tabsBox_);
    // The stretch takes the free width, which keeps the buttons that follow at the right edge
    // whether the tabs are shown or hidden.
    row->addStretch(1);

    // The session's start or stop, one shown at a time by the engine's flag.
    auto* start = new ProgressButton(
        {.testId = u"global::start_session"_s,
         .onPressed =
             [this] {
                 session_.start(this, dependencies_.toggleSession, [this] {
                     // A refused start lets the child choose a mode it may use now.
                     const auto& open = Openers::current().switchMode;
                     if (!open) return;
                     // Without a thisDeviceId function the id stays empty, and the choice of mode
                     // is opened all the same.
                     const auto device = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
                     // The child is both the one who looks and the one whose mode is chosen, hence
                     // the same id twice.
                     open(this,
                          {.avatarId = avatarId_, .viewerAvatarId = avatarId_, .deviceId = device, .closable = true});
                 });
             },
         .style = ButtonStyles::PRIMARY_GREEN(),
         .icon = kChildHomePlay,
         .height = 44,
         .width = 44,
         .tooltip = childHomeText(u"start_session"_s, u"global"_s)},
        header);
    start->setToolTip(childHomeText(u"start_session"_s, u"global"_s));
    auto* stop = new ProgressButton({.testId = u"global::stop_session"_s,
                                     .onPressed = [this] { session_.stop(this, dependencies_.toggleSession); },
                                     .style = ButtonStyles::DANGER(),
                                     .icon = kChildHomeStop,
                                     .height = 44,
                                     .width = 44,
                                     .tooltip = childHomeText(u"stop_session"_s, u"global"_s)},
                                    header);
    stop->setToolTip(childHomeText(u"stop_session"_s, u"global"_s));
    row->addWidget(start);
    row->addWidget(stop);

    // Stays null when there is no hideWindow function, and session_ is then given that null along
    // with the two other buttons.
    KsIconButton* hide = nullptr;
    if (dependencies_.hideWindow) {
        hide = childHomeIcon(kChildHomeHide, childHomeText(u"tooltip_hide_app_window"_s, u"avatar_detail_page"_s),
                             dependencies_.hideWindow, u"tid_child_dashboard_hide_window"_s, header);
        row->addWidget(hide);
    }
    session_.setButtons(start, stop, hide);

    // This computer's settings: a parent's business, so behind a parent's PIN.
    if (Openers::current().deviceDetail)
        row->addWidget(childHomeIcon(
            kChildHomeSettings, childHomeText(u"this_app_settings"_s, u"page_device_view"_s),
            [this] { openDeviceSettings(); }, u"tid_child_dashboard_device_settings"_s, header));
    if (dependencies_.signOutAvatar)
        row->addWidget(childHomeIcon(kChildHomeLogOut, childHomeText(u"menu_log_me_out"_s, u"drawer_mobile"_s),
                                     dependencies_.signOutAvatar, u"tid_child_dashboard_log_out"_s, header));

    // The list is built first because it decides whether there is a menu at all: with neither
    // shutdown nor restart on offer, the button is left out and does not open an empty list.
    std::vector<IconButtonDropdownItem> power;
    if (dependencies_.shutdownDevice)
        power.push_back({u"tid_power_shutdown"_s, childHomeText(u"power_shutdown"_s, u"drawer_mobile"_s),
                         kChildHomePower, dependencies_.shutdownDevice});
    if (dependencies_.restartDevice)
        power.push_back({u"tid_power_restart"_s, childHomeText(u"power_restart"_s, u"drawer_mobile"_s),
                         kChildHomeRestart, dependencies_.restartDevice});
    if (!power.empty()) {
        auto* menu = new IconButtonDropdown({.tooltip = childHomeText(u"power_options_tooltip"_s, u"drawer_mobile"_s),
                                             .glyph = kChildHomePower,
                                             .iconColor = KitColors::kOnColour,
                                             .iconSize = 28,
                                             .items = std::move(power)},
                                            header);
        menu->setObjectName(u"tid_power_menu"_s);
        row->addWidget(menu);
    }
    page->addWidget(header);
}

// Three things are needed before the settings open: the id of this device, at least one parent's
// PIN, and a pad that reports the PIN as proved. A missing id or pad ends the call quietly, while
// a missing PIN is explained to the child.
void MobileChildStyleDashboard::openDeviceSettings() {
    const auto device = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
    if (!device || device->isEmpty()) return;
    // A missing adminPins function counts as an empty set, so it leads to the same refusal as a
    // family without a PIN.
    const PinSet pins = dependencies_.adminPins ? dependencies_.adminPins() : PinSet();
    if (pins.isEmpty()) {
        // An empty set would let the pad choose a new PIN: without a parent's PIN the
        // settings stay closed.
        toast(childHomeText(u"parent_pin_not_set_cannot_open_device_settings"_s, u"page_user"_s), ToastType::ERROR);
        return;
    }
    const auto& pad = Openers::current().pinPad;
    if (!pad) return;
    // The pad answers later, when the local device is gone, so the callback carries its own copy
    // of the id. The deviceDetail opener is likewise looked up only after the answer.
    guarded(this, pad(this, {.pins = pins, .currentAvatar = avatar_, .avatar = std::nullopt}),
            [this, id = *device](bool proved) {
                if (!proved) return;
                if (const auto& open = Openers::current().deviceDetail) open(this, id);
            });
}

// The tabs and the logo all come through here, so tab_ and what the screen shows change together.
void MobileChildStyleDashboard::selectTab(Tab tab) {
    tab_ = tab;
    refreshTabs();
}

// Runs after a tap and also whenever the goals change, so it must give the same result however
// often it is called.
void MobileChildStyleDashboard::refreshTabs() {
    if (!tabsBox_) return;
    tabsBox_->setVisible(showsTabs());
    static_cast<QAbstractButton*>(homeTab_)->setChecked(tab_ == Tab::home);
    static_cast<QAbstractButton*>(goalsTab_)->setChecked(tab_ == Tab::goals);
    // A goals tab chosen stays chosen when the last goal goes; the logo brings the child home.
    if (tab_ == Tab::goals && dependencies_.makeGoalsPage) {
        // The page is made on the first visit and then kept, so a later visit finds the same
        // widget. If the factory returns null, home is shown below although the goals tab is
        // chosen, and the next refresh asks the factory again.
        if (!goalsPage_) {
            goalsPage_ = dependencies_.makeGoalsPage(body_);
            if (goalsPage_) body_->addWidget(goalsPage_);
        }
        if (goalsPage_) {
            body_->setCurrentWidget(goalsPage_);
            return;
        }
    }
    body_->setCurrentWidget(home_);
}

// ---- Home tab ------------------------------------------------------------------------

QWidget* MobileChildStyleDashboard::buildHome() {
    auto* home = new QWidget(body_);
    home->setObjectName(u"tid_child_dashboard_home"_s);
    // The white of the page runs under the chips and the grid.
    QPalette white = home->palette();
    white.setColor(QPalette::Window, KitColors::kSurface);
    home->setPalette(white);
    // A plain child widget does not paint its palette's background by itself; without this the
    // white set above would not show.
    home->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(home);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* halves = new QHBoxLayout;
    halves->setSpacing(24);
    auto* left = new ChildHomePanel(KitColors::withAlpha(KitColors::kFilterBlue, 0.08), 16, false, home);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(16, 16, 16, 16);
    leftColumn->setSpacing(12);
    leftColumn->addWidget(buildTopBar(left));
    if (dependencies_.makeChildCard)
        if (QWidget* card = dependencies_.makeChildCard(avatarId_, left)) leftColumn->addWidget(card);
    leftColumn->addStretch(1);
    // Equal stretch splits the width in two halves. When the card on the right is hidden, for want
    // of a chooseActivity opener, the left one takes the whole width.
    halves->addWidget(left, 1);
    halves->addWidget(buildMoreTokensCard(home), 1);
    column->addLayout(halves);

    auto* countsLine = new QHBoxLayout;
    auto* countsScroll = new QScrollArea(home);
    countsScroll->setFrameShape(QFrame::NoFrame);
    countsScroll->setWidgetResizable(true);
    countsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row scrolls by wheel and by focus; a bar would take the chips' height.
    countsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no frame, 52 pixels less the row's margins of 4 above and 4 below leave 44 for a chip.
    countsScroll->setFixedHeight(52);
    auto* counts = new QWidget;
    counts->setObjectName(u"tid_child_dashboard_counts"_s);
    // refreshCounts empties and refills this row and takes the row's parent widget as the parent
    // of each new chip.
    countsRow_ = new QHBoxLayout(counts);
    countsRow_->setContentsMargins(0, 4, 0, 4);
    countsRow_->setSpacing(8);
    countsScroll->setWidget(counts);
    countsScroll->viewport()->setPalette(white);
    counts->setPalette(white);
    countsLine->addWidget(countsScroll, 1);
    auto* history = new ProgressButton({.testId = kPage + u"::my_activities_history"_s,
                                        .onPressed =
                                            [this] {
                                                if (dependencies_.openHistory)
                                                    dependencies_.openHistory(this, avatarId_);
                                            },
                                        .style = ButtonStyles::PRIMARY_OUTLINED(),
                                        .text = childHomeText(u"my_activities_history"_s),
                                        .icon = kChildHomeHistory,
                                        .height = 40,
                                        .width = 220},
                                       home);
    history->setVisible(bool(dependencies_.openHistory));
    countsLine->addWidget(history);
    column->addLayout(countsLine);

    gridOrEmpty_ = new QStackedWidget(home);
    grid_ = new HighlightGridView(
        {.itemBuilder = [this](const HighlightGridView::Item&, int index) -> QWidget* {
             // The grid knows its cards only by index, so shown_ must have the same order and
             // length as the items last given to setItems. An index outside it gets a blank widget
             // and not a read past the end.
             if (index < 0 || index >= int(shown_.size())) return new QWidget;
             const Activity& activity = shown_[std::size_t(index)];
             return new ChildStyleActivityCard({.activity = activity,
                                                .onUndo = [this](const Activity& a) { return undoActivity(a); },
                                                .onComplete = [this](const Activity& a) { return completeActivity(a); },
                                                .onOpen = [this](const Activity& a) -> QCoro::Task<void> {
                                                    openActivity(a);
                                                    // There is nothing to wait for, but onOpen has to
                                                    // return a task, and the co_return makes this lambda
                                                    // a coroutine that gives one.
                                                    co_return;
                                                },
                                                .now = dependencies_.familyNow,
                                                .imageSize = 140});
         },
         .now = dependencies_.now,
         .columns = kGridColumns,
         .spacing = kGridSpacing,
         .cellHeight = kCellHeight,
         .padding = QMargins(0, 0, 0, 24)},
        gridOrEmpty_);
    grid_->setObjectName(u"tid_child_dashboard_grid"_s);
    // The viewport and the widget inside it are separate from the grid and have palettes of their
    // own, so each gets the white by itself.
    grid_->viewport()->setPalette(white);
    grid_->viewport()->setAutoFillBackground(true);
    if (grid_->widget()) grid_->widget()->setPalette(white);
    // A bar that is there all the time keeps the width for the columns the same, whether the cards
    // fill one row or many.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    emptyView_ = buildEmptyView(gridOrEmpty_);
    gridOrEmpty_->addWidget(grid_);
    gridOrEmpty_->addWidget(emptyView_);
    column->addWidget(gridOrEmpty_, 1);
    return home;
}

QWidget* MobileChildStyleDashboard::buildTopBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"tid_child_top_bar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* pictureBox = new QWidget;
    // Left empty here; setAvatars puts the picture in once the child's record arrives, and
    // replaces it when the record changes.
    pictureHolder_ = new QHBoxLayout(pictureBox);
    pictureHolder_->setContentsMargins(0, 0, 0, 0);
    // Whether the picture reacts to a tap is settled here, while the bar is built: an opener
    // registered later does not add the action. The tap itself looks the opener up again.
    std::function<void()> openSettings;
    if (Openers::current().avatarSettings)
        openSettings = [this] {
            // The selected member's own settings, on its details tab.
            if (const auto& open = Openers::current().avatarSettings) open(this, avatarId_, 3);
        };
    auto* picture = new InkWellT(
        {.testId = u"tid_avatar_settings"_s, .child = pictureBox, .onTap = openSettings, .borderRadius = 32}, bar);
    // The size matches the 64 of the picture made in setAvatars, and the tap area's radius of 32
    // turns that square into a circle. The three numbers have to change together.
    picture->setFixedSize(64, 64);
    row->addWidget(picture);

    auto* nameColumn = new QWidget(bar);
    auto* column = new QVBoxLayout(nameColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = new ChildHomeNameLabel(nameColumn);
    name->setObjectName(u"tid_avatar_name"_s);
    name->setFont(KitFonts::bold(20));
    // setAvatars casts name_ back to ChildHomeNameLabel without a check, so no other kind of label
    // may be stored here.
    name_ = name;
    column->addWidget(name_);
    auto* linkRow = new QWidget;
    auto* link = new QHBoxLayout(linkRow);
    link->setContentsMargins(0, 0, 4, 0);
    link->setSpacing(4);
    link->addWidget(
        childHomeLabel(MaterialIcons::glyph(kChildHomeSwap), MaterialIcons::font(16), KitColors::kLink, linkRow));
    link->addWidget(
        childHomeLabel(childHomeText(u"change_user"_s, u"global"_s), KitFonts::regular(14), KitColors::kLink, linkRow));
    std::function<void()> changeUser;
    if (Openers::current().switchUser)
        changeUser = [this] {
            if (const auto& open = Openers::current().switchUser) open(this);
        };
    auto* changeLink = new InkWellT(
        {.testId = u"global::change_user"_s, .child = linkRow, .onTap = changeUser, .borderRadius = 4}, nameColumn);
    changeLink->setAccessibleName(childHomeText(u"change_user"_s, u"global"_s));
    // changeUser is still whole here because the link above was given a copy. Had it been moved
    // there, this test could hide a link that works.
    changeLink->setVisible(bool(changeUser));
    column->addWidget(changeLink, 0, Qt::AlignLeft);
    row->addWidget(nameColumn, 1);

    if (dependencies_.makeBalanceStrip)
        if (QWidget* strip = dependencies_.makeBalanceStrip(avatarId_, nullptr)) {
            // Stays empty without an openExchange function; the balance is then still shown, but a
            // tap on it has nothing to run.
            std::function<void()> exchange;
            if (dependencies_.openExchange) exchange = [this] { dependencies_.openExchange(this, avatarId_); };
            auto* tappable =
                new InkWellT({.testId = u"tid_exchange"_s, .child = strip, .onTap = exchange, .borderRadius = 30}, bar);
            tappable->setAccessibleName(locText(u"mobile_child_style_exchange"_s, u"title"_s));
            row->addWidget(tappable);
        }
    return bar;
}

QWidget* MobileChildStyleDashboard::buildMoreTokensCard(QWidget* parent) {
    auto* card = new ChildHomePanel(KitColors::kMoreTokensGreen, 16, false, nullptr);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* picture =
        childHomeLabel(MaterialIcons::glyph(kChildHomeStars), MaterialIcons::font(72), KitColors::kOnColour, card);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    auto* title = childHomeLabel(childHomeText(u"more_tokens_title"_s), KitFonts::bold(22), KitColors::kOnColour, card);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* button = new ProgressButton({.testId = kPage + u"::more_tokens_subtitle"_s,
                                       .onPressed = [this] { askForMoreActivities(); },
                                       .style = ButtonStyles::PRIMARY_WHITE(),
                                       .text = childHomeText(u"more_tokens_subtitle"_s),
                                       .icon = kChildHomeAdd,
                                       .height = 44,
                                       .width = 260},
                                      card);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The whole card asks too.
    auto* tappable = new InkWellT({.testId = u"tid_get_more_tokens"_s,
                                   .child = card,
                                   .onTap = [this] { askForMoreActivities(); },
                                   .borderRadius = 16},
                                  parent);
    tappable->setAccessibleName(childHomeText(u"more_tokens_title"_s));
    // Without the opener askForMoreActivities would return at once, so the card is not offered. As
    // with the other openers tested while building, this is decided once.
    tappable->setVisible(bool(Openers::current().chooseActivity));
    return tappable;
}

QWidget* MobileChildStyleDashboard::buildEmptyView(QWidget* parent) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(u"tid_no_activities"_s);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(12);
    column->addStretch(1);
    auto* picture = childHomeLabel(MaterialIcons::glyph(kChildHomeNoData), MaterialIcons::font(96),
                                   KitColors::withAlpha(KitColors::kFilterBlue, 0.6), empty);
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    auto* title = childHomeLabel(childHomeText(u"no_activities_title"_s), KitFonts::bold(22), KitColors::kText, empty);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* subtitle = childHomeLabel(childHomeText(u"no_activities_subtitle"_s), KitFonts::regular(16),
                                    KitColors::kTextSecondary, empty);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    auto* button = new ProgressButton({.testId = kPage + u"::more_tokens_subtitle"_s,
                                       .onPressed = [this] { askForMoreActivities(); },
                                       .style = ButtonStyles::PRIMARY(),
                                       .text = childHomeText(u"more_tokens_subtitle"_s),
                                       .icon = kChildHomeAdd,
                                       .height = 44,
                                       .width = 260},
                                      empty);
    button->setObjectName(kPage + u"::more_tokens_subtitle"_s);
    button->setVisible(bool(Openers::current().chooseActivity));
    column->addWidget(button, 0, Qt::AlignHCenter);
    // With a stretch of 1 above and 2 below, the block sits above the middle: of 300 spare pixels
    // about 100 go over it and 200 under it.
    column->addStretch(2);
    return empty;
}

// Finds this child in the family's list and redraws the name and the picture only when the record
// differs. An absent list and a list without the child end the same way, with no avatar and the
// waiting screen.
void MobileChildStyleDashboard::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    std::optional<Avatar> found;
    if (avatars)
        for (const Avatar& avatar : *avatars)
            if (avatar.id == avatarId_) {
                found = avatar;
                break;
            }
    // The test on picture_ is for the first call: if the child is not found then, the old and the
    // new value are both empty and equal, yet the picture still has to be made once.
    const bool changed = found != avatar_ || !picture_;
    avatar_ = found;
    if (changed) {
        static_cast<ChildHomeNameLabel*>(name_)->setFullText(avatar_ ? avatar_->name : QString());
        // Deleting the widget also takes it out of its layout, so the holder has one picture at a
        // time. On the first call the pointer is null, and delete does nothing.
        delete picture_;
        picture_ = new AvatarImageWidgetNew({.avatar = avatar_, .size = 64});
        // The picture lies on top of the tappable area and would take the clicks itself; this lets
        // them through to the InkWellT around it.
        picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
        pictureHolder_->addWidget(picture_);
    }
    refreshWaiting();
}

void MobileChildStyleDashboard::refreshWaiting() {
    // The page needs both the family and the child; a child gone from the family waits again.
    screens_->setCurrentWidget(isWaiting() ? static_cast<QWidget*>(waiting_) : pageWidget_);
    // The page may have had no real size while the waiting screen was up, and the notice's
    // position is worked out from that size.
    placeUpdateNotice();
}

void MobileChildStyleDashboard::placeUpdateNotice() {
    // Over the page's bottom-right corner, above everything else.
    if (!updateAvailable_) return;
    const QSize hint = updateAvailable_->sizeHint();
    // The notice keeps 24 pixels from the right and bottom edges. On a page of 1000 by 700, a
    // notice of 300 by 80 goes to x = 1000 - 300 - 24 = 676 and y = 700 - 80 - 24 = 596.
    updateAvailable_->setGeometry(pageWidget_->width() - hint.width() - 24, pageWidget_->height() - hint.height() - 24,
                                  hint.width(), hint.height());
    updateAvailable_->raise();
}

void MobileChildStyleDashboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds the notice, so each resize has to move it back into the corner.
    placeUpdateNotice();
}

// Only the account and the child hold the page back. Activities, goals and agendas may come later,
// and their parts fill in when they do.
bool MobileChildStyleDashboard::isWaiting() const { return !account_ || !avatar_; }

// Builds the whole row anew each time, because the count is part of a chip's object name as well
// as of its face.
void MobileChildStyleDashboard::refreshCounts() {
    if (!countsRow_) return;
    while (QLayoutItem* item = countsRow_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // The old chip leaves the screen and the row at once, so that it does not show beside
            // its successor, but its deletion waits for the event loop in case one of its own
            // handlers is still running.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt hands the layout item over to the caller, so it must be freed here. The stretch
        // at the end of the row is an item too, one without a widget.
        delete item;
    }
    const ActivitiesAgenda agenda = agenda_.value_or(ActivitiesAgenda{});
    struct Chip {
        QString page;
        QString key;
        QColor accent;
        std::optional<qint64> count;
        std::optional<ActivityStatusEnum> filter;
    };
    // Rejected activities count as still to do, just as filtered puts them in the same group: 3
    // outstanding and 1 rejected give a chip with 4. The first chip has no count, and its empty
    // filter stands for everything.
    const std::vector<Chip> chips = {
        {u"global"_s, u"all"_s, KitColors::kFilterBlue, std::nullopt, std::nullopt},
        {kPage, u"activities_todo_label"_s, KitColors::kFilterBlue, agenda.outstanding + agenda.rejected,
         ActivityStatusEnum::due},
        {kPage, u"activities_for_approval_kid_label"_s, KitColors::kApprovalPink, agenda.forApproval,
         ActivityStatusEnum::approval_required},
        // The agenda's count, `done` included, which the grid never shows.
        {kPage, u"activities_completed_label"_s, KitColors::kBalanceTokens, agenda.completed,
         ActivityStatusEnum::approved},
    };
    for (const Chip& chip : chips) {
        // The selected chip is found by comparing two optionals. With no filter chosen both are
        // empty and therefore equal, so "all" is the one marked.
        auto* button =
            new NumberedOutlinedButtonNew({.onTap = [this, filter = chip.filter] { setFilter(filter); },
                                           .accent = chip.accent,
                                           .selected = filter_ == chip.filter,
                                           .count = chip.count ? std::optional<int>(int(*chip.count)) : std::nullopt,
                                           .label = locText(chip.page, chip.key)},
                                          countsRow_->parentWidget());
        button->setObjectName(childHomeChipId(chip.page, chip.key, chip.count));
        countsRow_->addWidget(button);
    }
    countsRow_->addStretch(1);
}

void MobileChildStyleDashboard::setFilter(std::optional<ActivityStatusEnum> filter) {
    // refreshCounts replaces the very chip whose tap is running now, so it is queued for the next
    // turn of the event loop, while the grid changes at once. With this as its context, the queued
    // call is dropped if the screen is destroyed first.
    filter_ = filter;
    // The chips change after the tap that chose.
    QMetaObject::invokeMethod(
        this, [this] { refreshCounts(); }, Qt::QueuedConnection);
    refreshGrid();
}

std::vector<Activity> MobileChildStyleDashboard::childActivities(const std::vector<Activity>& family,
                                                                 const QString& avatarId) {
    using S = ActivityStatusEnum;
    std::vector<Activity> mine;
    for (const Activity& activity : family)
        if (activity.isAssignedTo(avatarId) && activity.status != S::done) mine.push_back(activity);
    // The order of statuses handed to the comparison, with rejected ones in front. done is absent
    // because the loop above has already dropped it. Being static, the list is built once and the
    // lambda can use it without a capture.
    static const std::vector<S> order = {S::rejected, S::nearly_done,       S::in_progress,
                                         S::due,      S::approval_required, S::approved};
    std::stable_sort(mine.begin(), mine.end(), [](const Activity& a, const Activity& b) {
        // The comparison is three-way, and "less than zero" turns it into the strict "comes
        // before" that the sort needs: equal activities must give false. The stable sort then
        // leaves those in the family's order.
        return Activity::sortByStatusConsequencesAndTime(a, b, order) < 0;
    });
    return mine;
}

std::vector<Activity> MobileChildStyleDashboard::filtered(const std::vector<Activity>& sorted,
                                                          std::optional<ActivityStatusEnum> filter) {
    using S = ActivityStatusEnum;
    // Maps a status to the chip it belongs under, so that the four kinds of unfinished work share
    // one. A status with no chip gives an empty value, which equals none of the groups below, and
    // its activity is left out.
    const auto group = [](S status) -> std::optional<S> {
        switch (status) {
        case S::rejected:
        case S::due:
        case S::nearly_done:
        case S::in_progress: return S::due;
        case S::approval_required: return S::approval_required;
        case S::approved: return S::approved;
        default: return std::nullopt;
        }
    };
    std::vector<Activity> shown;
    // The outer loop sets the order of the groups, and the inner one keeps the sorted order within
    // each. From A approved, B due and C awaiting approval it makes B, C, A without a filter, and
    // only B with the filter due.
    for (S wanted : {S::due, S::approval_required, S::approved}) {
        // A filter that is none of these three groups skips every round, and the result is empty.
        if (filter && *filter != wanted) continue;
        for (const Activity& activity : sorted)
            if (group(activity.status) == wanted) shown.push_back(activity);
    }
    return shown;
}

std::vector<Activity> MobileChildStyleDashboard::gridActivities() const { return filtered(today_, filter_); }

bool MobileChildStyleDashboard::showsEmptyView() const { return gridOrEmpty_->currentWidget() == emptyView_; }

void MobileChildStyleDashboard::refreshGrid() {
    if (!grid_) return;
    // Must be filled before setItems below, since the item builder reads shown_ whenever the grid
    // asks for a card.
    shown_ = gridActivities();
    gridOrEmpty_->setCurrentWidget(shown_.empty() ? emptyView_ : static_cast<QWidget*>(grid_));
    // An item carries just an id and a time. The activity itself is found through its index, so
    // this loop must add exactly one item for each entry of shown_, in the same order.
    std::vector<HighlightGridView::Item> items;
    items.reserve(shown_.size());
    for (const Activity& activity : shown_) {
        // Without an id a card is new to the grid each time; without a creation time it
        // counts as made long ago.
        const QString id =
            activity.id && !activity.id->isEmpty() ? *activity.id : QUuid::createUuid().toString(QUuid::WithoutBraces);
        items.push_back({id, activity.id ? activity.createdAt.value_or(platform::Timestamp{}) : platform::Timestamp{}});
    }
    grid_->setItems(std::move(items));
}

// ---- Card actions --------------------------------------------------------------------

QCoro::Task<void> MobileChildStyleDashboard::completeActivity(Activity activity) {
    // The activity comes in by value, so the coroutine keeps its own copy while it waits, even if
    // refreshGrid replaces shown_ in the meantime. A missing isManager function counts as "not a
    // manager", and the evidence rule then applies.
    const bool manager = dependencies_.isManager && dependencies_.isManager();
    if (activity.instance.requireEvidence && !manager) {
        // Evidence is a photo taken on a phone.
        toast(childHomeText(u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s, u"global"_s),
              ToastType::ERROR);
        co_return;
    }
    // Copied out of the table and not bound by reference, so the function is still there during
    // the wait even if the table changes.
    const auto chooser = Openers::current().chooseBonuses;
    if (!chooser) co_return;
    // The chooser records the completion and says how it went.
    auto choosing = chooser(this, activity, true);
    // Nothing after this wait touches a member, so this method needs no check that the screen
    // still exists, unlike undoActivity.
    co_await std::move(choosing);
}

QCoro::Task<void> MobileChildStyleDashboard::undoActivity(Activity activity) {
    // The screen can be destroyed while the dialog is open or the undo is under way. self then
    // turns null, and it is tested after each wait before a member is used again.
    QPointer<MobileChildStyleDashboard> self(this);
    auto* dialog = new MobileConfirmDialog(
        {.title = childHomeText(u"undo_activity_confirm_title"_s),
         .message = StringExtensions::inject(childHomeText(u"undo_activity_confirm_subtitle"_s),
                                             activity.instance.displayName()),
         .submitButton = MobileConfirmDialog::ButtonDescription{childHomeText(u"undo"_s, u"global"_s),
                                                                ButtonStyles::WARNING(), kChildHomeUndo},
         .submitId = u"global::undo"_s});
    auto asking = MobileConfirmDialog::showConfirmDialog(this, dialog, {});
    const bool confirmed = co_await std::move(asking);
    // self is tested first because dependencies_ is itself a member and may be read only while the
    // screen exists.
    if (!self || !confirmed || !dependencies_.undoActivity) co_return;
    // Read after the dialog has closed, so the undo gets the child's record as it is at that
    // moment and not as it was when the question was asked.
    const std::optional<Avatar> avatar = avatar_;
    auto undoing = dependencies_.undoActivity(activity, avatar);
    // An empty result means that the undo went through; a text means that it failed, and it only
    // decides which message is shown.
    const std::optional<QString> failure = co_await std::move(undoing);
    if (!self) co_return;
    // The store's own words stay in the log.
    if (failure)
        toast(childHomeText(u"undo_activity_failed"_s), ToastType::ERROR);
    else
        toast(childHomeText(u"undo_activity_confirm_result_msg"_s), ToastType::SUCCESS);
}

void MobileChildStyleDashboard::openActivity(const Activity& activity) {
    if (const auto& open = Openers::current().previewActivity) open(this, activity, true);
}

void MobileChildStyleDashboard::askForMoreActivities() {
    const auto& choose = Openers::current().chooseActivity;
    if (!choose) return;
    guarded(this, choose(this, avatarId_), [this](const std::optional<Openers::ChosenActivity>& chosen) {
        // Closing the chooser without a choice says nothing. The message comes when an activity
        // was picked or when the editor reports that it saved one.
        if (chosen && (chosen->activity || chosen->editorSaved))
            toast(childHomeText(u"new_activity_has_been_added"_s), ToastType::SUCCESS);
    });
}

// The messages raised by this screen's own methods go through here; without a showToast function
// they are dropped and the callers carry on as usual.
void MobileChildStyleDashboard::toast(const QString& text, ToastType type) {
    if (dependencies_.showToast) dependencies_.showToast(text, type);
}
