/*
 * Shows one member's detail page: a spinner until the state is initialised and the member is
 * known, then a header, a tab strip, a stack of tab pages and floating actions. Live lists of
 * avatars and mode rules go through updState into child_ and childRules_, from which refresh
 * draws. Choosing a tab makes its page on first use and rebuilds the floating actions, which
 * depend on both the tab and the rules in force. Handlers that open something look up
 * Openers::current() again when tapped. If the member drops out of the list, the page leaves by
 * itself.
 */
#include "app/ui/mobile_main/dashboard_screen/avatar_details_tabs.h"

#include "app/extensions/string_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/icon_button_dropdown.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/wrappers/ink_well_t.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString avatarDetailsText(const QString& pageKey, const QString& key) { return locText(pageKey, key); }
QString avatarDetailsGlobal(const QString& key) { return locText(u"global"_s, key); }

constexpr char16_t kAvatarDetailsBack = 0xe5c4;         // arrow_back
constexpr char16_t kAvatarDetailsPlay = 0xe037;         // play_arrow
constexpr char16_t kAvatarDetailsStop = 0xe047;         // stop
constexpr char16_t kAvatarDetailsHide = 0xe8f5;         // visibility_off
constexpr char16_t kAvatarDetailsSettings = 0xe8b8;     // settings
constexpr char16_t kAvatarDetailsLogOut = 0xe879;       // exit_to_app
constexpr char16_t kAvatarDetailsPower = 0xe8ac;        // power_settings_new
constexpr char16_t kAvatarDetailsRestart = 0xe5d5;      // refresh
constexpr char16_t kAvatarDetailsExchange = 0xe8d4;     // swap_horiz
constexpr char16_t kAvatarDetailsWithdraw = 0xe15d;     // remove_circle_outline
constexpr char16_t kAvatarDetailsDeposit = 0xe148;      // add_circle_outline
constexpr char16_t kAvatarDetailsAddActivity = 0xe862;  // assignment_turned_in
constexpr char16_t kAvatarDetailsAddSession = 0xe24b;   // insert_chart
constexpr char16_t kAvatarDetailsPass = 0xe898;         // lock_open
constexpr char16_t kAvatarDetailsEdit = 0xe3c9;         // edit
constexpr char16_t kAvatarDetailsRevoke = 0xe14b;       // block
constexpr char16_t kAvatarDetailsBlock = 0xe897;        // lock

// The key serves twice: as the text key of the button's label and, after "global::", as its object
// name, so summary becomes global::summary.
struct AvatarDetailsTab {
    QString key;  // page "global"
    char16_t icon;
};
// The position in this array is the tab index used throughout: showTab treats 0 as the summary,
// helpTargetOf maps 1 to 4 to their help screens, and makeTabPage receives the index. Reordering
// the entries means changing those places too.
const std::array<AvatarDetailsTab, AvatarDetailsTabs::kTabCount> kAvatarDetailsTabs = {{
    {u"summary"_s, 0xe871},       // dashboard
    {u"activities"_s, 0xe862},    // assignment_turned_in
    {u"transactions"_s, 0xe8a1},  // receipt
    {u"modes"_s, 0xe8b8},         // settings
    {u"sessions"_s, 0xe192},      // access_time
}};

// These ids link actionIdsFor, which decides what is offered, with actionsFor, which builds the
// buttons. An id known to just one of the two yields no button.
const QString kAvatarDetailsAddActivityId = u"global::add_activity"_s;
const QString kAvatarDetailsAddSessionId = u"global::add_session"_s;
const QString kAvatarDetailsNewPassId = u"app_constants::pagetitle_access_pass_new"_s;
const QString kAvatarDetailsEditPassId = u"app_constants::pagetitle_edit_access_pass_new"_s;
const QString kAvatarDetailsRevokePassId = u"app_constants::pagetitle_revoke_access_pass_user_new"_s;
const QString kAvatarDetailsBlockId = u"app_constants::pagetitle_block_user"_s;
const QString kAvatarDetailsEditBlockId = u"app_constants::pagetitle_edit_users_block"_s;
const QString kAvatarDetailsUnblockId = u"app_constants::pagetitle_unblock_user"_s;

// The first rule in force of the kind named by its exact type and name.
// The blue rounded bar behind the header.
class AvatarDetailsHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the pen off, the fill gets no outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

}  // namespace

// The base class is initialised before the members, so it reads dependencies.facts before the
// whole struct is moved into dependencies_. Nothing but the spinner is built here; the frame waits
// until refresh has a member to show.
AvatarDetailsTabs::AvatarDetailsTabs(Dependencies dependencies, QString avatarId, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_details_tabs"_s);
    setAccessibleName(u"AvatarDetailsTabs"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    spinner_ = WaitingScreen::makeSpinner(KitColors::kPrimary, this);
    spinner_->setObjectName(u"tid_avatar_details_spinner"_s);
    layout_->addWidget(spinner_, 1, Qt::AlignCenter);
}

// The callbacks capture this and write to members, so they are disconnected before the members are
// destroyed.
AvatarDetailsTabs::~AvatarDetailsTabs() {
    listeners_.clear();
    subscriptions().clear();
}

// Subscribes to the live sources that were supplied; a missing one is skipped. There is no
// co_await, so co_return is what makes this a coroutine, and it finishes without suspending in its
// body.
QCoro::Task<void> AvatarDetailsTabs::postInit() {
    if (dependencies_.avatars)
        listeners_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
    if (dependencies_.modeRules)
        listeners_.add(dependencies_.modeRules([this](const std::optional<std::vector<ModeRule>>& rules) {
            // No value means the rules are not known at present, so the ones already held are
            // kept.
            if (!rules) return;
            updState([this, rules] {
                // Narrows the rules to this member; without a rulesOfAvatar dependency the full
                // list is taken as it is. The lambda holds a copy of the list, so it does not rely
                // on the reference passed to the listener.
                childRules_ = dependencies_.rulesOfAvatar ? dependencies_.rulesOfAvatar(*rules, avatarId_) : *rules;
            });
        }));
    // The session state matters on desktop alone, where buildHeader creates the start and stop
    // buttons. An absent value counts as not stopped.
    if (dependencies_.desktop && dependencies_.sessionStopped)
        listeners_.add(dependencies_.sessionStopped(
            [this](const std::optional<bool>& stopped) { session_.setStopped(stopped.value_or(false)); }));
    co_return;
}

void AvatarDetailsTabs::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    // No list yet is different from a list without the member: the first changes nothing, while
    // the second, an empty list included, makes the page leave.
    if (!avatars) return;
    std::optional<Avatar> found;
    // The search runs to the end, so if an id occurred twice the last entry would win.
    for (const Avatar& avatar : *avatars)
        if (avatar.id == avatarId_) found = avatar;
    // leaving_ keeps repeated updates from scheduling a second exit. The zero timer runs leave
    // after the current notification has returned, because popping may destroy this page while its
    // own listener is still on the stack.
    if (!found && !leaving_) {
        leaving_ = true;
        QTimer::singleShot(0, this, [this] { leave(); });
    }
    // A member that was not found is stored as empty too, which sends refresh back to the spinner.
    updState([this, found] { child_ = found; });
}

void AvatarDetailsTabs::leave() {
    // Popping destroys this page: keep what is needed after it.
    const QPointer<AvatarDetailsTabs> alive(this);
    // Copied to a local because dependencies_ cannot be read once the pop has destroyed the page.
    const std::function<void()> toDashboard = dependencies_.navigateToDashboard;
    const bool popped = dependencies_.popPage && dependencies_.popPage(avatarId_);
    // The dashboard is the fallback when nothing was popped, either because popPage is absent or
    // because it returned false. The guarded pointer skips it if the page has gone meanwhile.
    if (!popped && alive && toDashboard) toDashboard();
}

// Evaluates the held rules against the clock at the time of the call and stores no result, so the
// answer can differ between calls with unchanged rules. Without a clock no rule counts as being in
// force.
std::vector<ModeRule> AvatarDetailsTabs::matchedModeRules() const {
    if (!dependencies_.now) return {};
    return TemporaryRules::inForce(childRules_, dependencies_.now());
}

// Has two outcomes. Without a member or before initialisation, the frame and floating actions are
// removed and the spinner returns. Otherwise the frame is built if missing and its name, picture
// and actions are renewed, so an update of the member keeps the tab pages already made.
void AvatarDetailsTabs::refresh() {
    if (!initialized() || !child_) {
        if (frame_) {
            delete frame_.data();
            // The pages are children of the frame's stack and were deleted with it; empty entries
            // make showTab create them afresh for the next frame.
            pages_.fill(nullptr);
        }
        if (floating_) delete floating_.data();
        spinner_->show();
        return;
    }
    spinner_->hide();
    if (!frame_) buildFrame();
    name_->setText(child_->name);
    name_->setAccessibleName(child_->name);
    // The picture widget receives the avatar when it is constructed, so a changed member gets a
    // new widget in the same box.
    delete picture_;
    picture_ = new AvatarImageWidgetNew({.avatar = child_, .size = 44});
    // Presses pass through the picture to the tappable box around it, which opens the member's
    // settings.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureBox_->layout()->addWidget(picture_);
    // Comes after the frame exists, because the new actions are raised above it.
    rebuildFloatingActions();
}

// Builds the part of the page that lives as long as a member is shown: optional staff bar, header,
// tab strip and page stack. refresh calls it when there is no frame. The members it sets, such as
// tabs_ and stack_, must be filled before the closing showTab call, which uses both.
void AvatarDetailsTabs::buildFrame() {
    auto* frame = new QWidget(this);
    frame->setObjectName(u"tid_avatar_details_frame"_s);
    frame_ = frame;
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // contentHeightFor subtracts the bar's height under the same three conditions. Change them
    // together, or the column gets the wrong height.
    if (!dependencies_.desktop && isSuperAdmin() && dependencies_.makeStaffBar)
        outer->addWidget(dependencies_.makeStaffBar(frame));
    auto* centre = new QWidget(frame);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 12, 0, 24);
    centreLayout->setSpacing(12);
    QWidget* header = buildHeader();
    header->setParent(centre);
    centreLayout->addWidget(header, 0, Qt::AlignHCenter);

    column_ = new QWidget(centre);
    column_->setMaximumWidth(kContentWidth);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);
    auto* strip = new QWidget(column_);
    strip->setObjectName(u"tid_avatar_details_tab_strip"_s);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(24);
    for (int index = 0; index < kTabCount; ++index) {
        const AvatarDetailsTab& tab = kAvatarDetailsTabs[static_cast<std::size_t>(index)];
        auto* button = new QPushButton(MaterialIcons::icon(tab.icon, 20, KitColors::kPrimary),
                                       avatarDetailsGlobal(tab.key), strip);
        button->setObjectName(u"global::"_s + tab.key);
        button->setAccessibleName(button->text());
        // A click on a checkable button toggles it, so clicking the current tab would uncheck it;
        // selectTab then runs showTab, which sets the checked state of the whole strip again.
        button->setCheckable(true);
        button->setMinimumHeight(44);
        button->setFont(KitFonts::bold(15));
        // Lets eventFilter see the arrow keys before the button handles them.
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, index] { selectTab(index); });
        tabs_[static_cast<std::size_t>(index)] = button;
        stripLayout->addWidget(button, 1);
    }
    columnLayout->addWidget(strip);
    stack_ = new QStackedWidget(column_);
    stack_->setObjectName(u"tid_avatar_details_content"_s);
    columnLayout->addWidget(stack_, 1);
    centreLayout->addWidget(column_, 1, Qt::AlignHCenter);
    centreLayout->addStretch(0);
    outer->addWidget(centre, 1);
    layout_->addWidget(frame, 1);
    // Sizes the column now because resizeEvent skips it while there is no column, and a resize
    // need not follow. Both places must use the same formulas. The width leaves 32 for margins and
    // is clamped at both ends: a page 20 wide gives 0 instead of -12, and a wide page stops at
    // kContentWidth.
    column_->setFixedHeight(std::max(0, contentHeightFor(height())));
    column_->setMinimumWidth(std::min(kContentWidth, std::max(0, width() - 32)));
    showTab();
}

// Creates the header without a parent; buildFrame then places it. Which controls exist is decided
// here, from the openers and dependencies present at build time, so an opener registered later
// adds no entry until the frame is built again.
QWidget* AvatarDetailsTabs::buildHeader() {
    const Openers& openers = Openers::current();
    auto* header = new AvatarDetailsHeader;
    header->setObjectName(u"tid_avatar_details_header"_s);
    header->setFixedHeight(kHeaderHeight);
    header->setMaximumWidth(kContentWidth);
    header->setMinimumWidth(std::min(kContentWidth, std::max(0, width() - 32)));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    // Shared by the round header buttons; the tooltip is also the accessible name, as these
    // buttons show a glyph and no text.
    const auto iconButton = [header](char16_t glyph, std::function<void()> action, const QString& tooltip,
                                     const QString& testId) {
        auto* button = new KsIconButton({.glyph = glyph,
                                         .onPressed = std::move(action),
                                         .tooltip = tooltip,
                                         .iconSize = 26,
                                         .color = KitColors::kOnColour},
                                        header);
        button->setObjectName(testId);
        button->setAccessibleName(tooltip);
        return button;
    };

    // The way back and the logo both lead to the dashboard.
    row->addWidget(iconButton(kAvatarDetailsBack, dependencies_.navigateToDashboard,
                              avatarDetailsGlobal(u"tooltip_home"_s), u"tid_avatar_details_back"_s));
    auto* logoText = new QLabel(u"Kestrova"_s);
    logoText->setFont(KitFonts::bold(28));
    QPalette onColour = logoText->palette();
    onColour.setColor(QPalette::WindowText, KitColors::kOnColour);
    logoText->setPalette(onColour);
    auto* logo = new InkWellT(
        {.testId = u"tid_avatar_details_logo"_s, .child = logoText, .onTap = dependencies_.navigateToDashboard},
        header);
    logo->setFixedWidth(190);
    logo->setAccessibleName(avatarDetailsGlobal(u"tooltip_home"_s));
    row->addWidget(logo);
    auto* divider = new QWidget(header);
    divider->setFixedSize(1, 40);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, KitColors::kOnColour);
    divider->setPalette(dividerPalette);
    row->addWidget(divider);

    // The member's picture opens the member's settings.
    pictureBox_ = new QWidget;
    auto* pictureLayout = new QHBoxLayout(pictureBox_);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    // Stays empty when there is no opener for the settings, so the picture is then given no tap
    // action.
    std::function<void()> openSettings;
    if (openers.avatarSettings)
        openSettings = [this] {
            if (const auto& open = Openers::current().avatarSettings) open(this, avatarId_, 0);
        };
    auto* picture = new InkWellT(
        {.testId = u"tid_avatar_settings"_s, .child = pictureBox_, .onTap = openSettings, .borderRadius = 22}, header);
    picture->setFixedSize(44, 44);
    picture->setToolTip(avatarDetailsGlobal(u"tooltip_avatar_settings"_s));
    picture->setAccessibleName(picture->toolTip());
    row->addWidget(picture);
    name_ = new QLabel(header);
    name_->setObjectName(u"tid_avatar_name"_s);
    name_->setFont(KitFonts::bold(18));
    name_->setPalette(onColour);
    row->addWidget(name_);

    std::vector<IconButtonDropdownItem> balanceItems;
    if (openers.exchange)
        balanceItems.push_back(
            {u"global::exchange"_s, avatarDetailsGlobal(u"exchange"_s), kAvatarDetailsExchange, [this] {
                 if (const auto& open = Openers::current().exchange) open(this, avatarId_);
             }});
    if (openers.changeBalance) {
        balanceItems.push_back(
            {u"global::withdraw"_s, avatarDetailsGlobal(u"withdraw"_s), kAvatarDetailsWithdraw, [this] {
                 if (const auto& open = Openers::current().changeBalance)
                     open(this, {.avatarId = avatarId_, .withdraw = true});
             }});
        balanceItems.push_back({u"global::deposit"_s, avatarDetailsGlobal(u"deposit"_s), kAvatarDetailsDeposit, [this] {
                                    if (const auto& open = Openers::current().changeBalance)
                                        open(this, {.avatarId = avatarId_, .withdraw = false});
                                }});
    }
    // Read before the items are moved into the menu, because the vector's content is unspecified
    // afterwards.
    const bool balanceTappable = !balanceItems.empty();
    auto* balanceMenu = new IconButtonDropdown(
        {.tooltip = avatarDetailsGlobal(u"tooltip_balance_menu"_s),
         .items = std::move(balanceItems),
         .face = new MobileNewTopBarBalance(dependencies_.balance, avatarId_, TopBarStyle::USER_DETAIL)},
        header);
    balanceMenu->setObjectName(u"tid_balance_menu"_s);
    // Without entries the menu button is disabled but stays in place, because its face is what
    // displays the balance.
    balanceMenu->setEnabled(balanceTappable);
    row->addWidget(balanceMenu);
    row->addStretch(1);

    if (dependencies_.desktop) {
        // This computer's own session (the signed-in avatar's), not the member's.
        auto* start = new ProgressButton({.testId = u"global::start_session"_s,
                                          .onPressed = [this] { startSession(); },
                                          .style = ButtonStyles::PRIMARY_WHITE(),
                                          .icon = kAvatarDetailsPlay,
                                          .height = 44,
                                          .width = 44,
                                          .tooltip = avatarDetailsGlobal(u"start_session"_s)},
                                         header);
        start->setAccessibleName(avatarDetailsGlobal(u"start_session"_s));
        auto* stop = new ProgressButton({.testId = u"global::stop_session"_s,
                                         .onPressed = [this] { session_.stop(this, dependencies_.toggleSession); },
                                         .style = ButtonStyles::PRIMARY_WHITE(),
                                         .icon = kAvatarDetailsStop,
                                         .height = 44,
                                         .width = 44,
                                         .tooltip = avatarDetailsGlobal(u"stop_session"_s)},
                                        header);
        stop->setAccessibleName(avatarDetailsGlobal(u"stop_session"_s));
        row->addWidget(start);
        row->addWidget(stop);
        // Stays null without a hideWindow dependency, and setButtons receives that null.
        KsIconButton* hideWindow = nullptr;
        if (dependencies_.hideWindow) {
            hideWindow = iconButton(kAvatarDetailsHide, dependencies_.hideWindow,
                                    avatarDetailsText(u"avatar_detail_page"_s, u"tooltip_hide_app_window"_s),
                                    u"tid_avatar_details_hide_window"_s);
            row->addWidget(hideWindow);
        }
        // Hands the buttons to session_, the object that also receives the stopped state in
        // postInit and carries out start and stop.
        session_.setButtons(start, stop, hideWindow);
        std::function<void()> openDevice;
        if (openers.deviceDetail)
            openDevice = [this] {
                const auto id = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
                // The device id is asked for at the tap and may be absent or empty; nothing is
                // opened then.
                if (!id || id->isEmpty()) return;
                if (const auto& open = Openers::current().deviceDetail) open(this, *id);
            };
        row->addWidget(iconButton(kAvatarDetailsSettings, openDevice,
                                  avatarDetailsText(u"page_device_view"_s, u"this_app_settings"_s),
                                  u"tid_avatar_details_device_settings"_s));
    }
    // Placed outside the desktop branches, so logging out is offered on both kinds of layout.
    row->addWidget(iconButton(kAvatarDetailsLogOut, dependencies_.signOut,
                              avatarDetailsText(u"drawer_mobile"_s, u"menu_log_me_out"_s),
                              u"tid_avatar_details_log_out"_s));
    if (dependencies_.desktop) {
        std::vector<IconButtonDropdownItem> power;
        if (dependencies_.shutdownDevice)
            power.push_back({u"tid_power_shutdown"_s, avatarDetailsText(u"drawer_mobile"_s, u"power_shutdown"_s),
                             kAvatarDetailsPower, dependencies_.shutdownDevice});
        if (dependencies_.restartDevice)
            power.push_back({u"tid_power_restart"_s, avatarDetailsText(u"drawer_mobile"_s, u"power_restart"_s),
                             kAvatarDetailsRestart, dependencies_.restartDevice});
        // The power menu is left out when neither shutdown nor restart is supplied, instead of
        // showing an empty menu.
        if (!power.empty()) {
            auto* powerMenu =
                new IconButtonDropdown({.tooltip = avatarDetailsText(u"drawer_mobile"_s, u"power_options_tooltip"_s),
                                        .glyph = kAvatarDetailsPower,
                                        .iconColor = KitColors::kOnColour,
                                        .iconSize = 26,
                                        .items = std::move(power)},
                                       header);
            powerMenu->setObjectName(u"tid_power_menu"_s);
            row->addWidget(powerMenu);
        }
    }
    return header;
}

// Gives the height left for the column once the fixed inset and, where shown, the staff bar are
// taken off. A window 800 high yields 800 minus kContentHeightInset, and kStaffBarHeight less
// again with the bar. The result can be negative for a low window, so both callers clamp it to 0.
int AvatarDetailsTabs::contentHeightFor(int windowHeight) const {
    const bool staffBar = !dependencies_.desktop && isSuperAdmin() && dependencies_.makeStaffBar;
    return windowHeight - kContentHeightInset - (staffBar ? kStaffBarHeight : 0);
}

void AvatarDetailsTabs::resizeEvent(QResizeEvent* event) {
    BaseState::resizeEvent(event);
    // A resize can arrive while the spinner is still showing and no column has been built.
    if (column_) {
        column_->setFixedHeight(std::max(0, contentHeightFor(height())));
        column_->setMinimumWidth(std::min(kContentWidth, std::max(0, width() - 32)));
    }
    placeFloating();
}

// Stretches the floating actions over the whole page and lifts them above the frame. Runs after
// each rebuild and each resize, since they are in no layout that would do it.
void AvatarDetailsTabs::placeFloating() {
    if (!floating_) return;
    floating_->setGeometry(rect());
    floating_->raise();
}

// Returns null for an index out of range and also for a tab that has not been shown yet, because
// pages are made on demand.
QWidget* AvatarDetailsTabs::tabPage(int index) const {
    if (index < 0 || index >= kTabCount) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

// Ignores an index out of range. A valid one is remembered even without a frame, and buildFrame
// then opens on that tab. With a frame, the actions are rebuilt as well, since they and the help
// target depend on the tab.
void AvatarDetailsTabs::selectTab(int index) {
    if (index < 0 || index >= kTabCount) return;
    selectedTab_ = index;
    if (frame_) {
        showTab();
        rebuildFloatingActions();
    }
}

void AvatarDetailsTabs::showTab() {
    for (int index = 0; index < kTabCount; ++index)
        tabs_[static_cast<std::size_t>(index)]->setChecked(index == selectedTab_);
    // A reference, so the assignment below stores the new page in pages_ for the next visit.
    QPointer<QWidget>& page = pages_[static_cast<std::size_t>(selectedTab_)];
    // Built when first shown, then kept while the page lives.
    if (!page) {
        QWidget* made = nullptr;
        // The summary gets a callback with which it can switch tabs itself; the other tabs come
        // from makeTabPage by index.
        if (selectedTab_ == 0 && dependencies_.makeSummary)
            made = dependencies_.makeSummary(
                avatarId_, [this](int index) { selectTab(index); }, stack_);
        else if (selectedTab_ > 0 && dependencies_.makeTabPage)
            made = dependencies_.makeTabPage(selectedTab_, avatarId_, stack_);
        // An empty page stands in when no factory is set or it returned null, so the stack still
        // has something to show for this tab.
        if (!made) made = new QWidget(stack_);
        page = made;
        stack_->addWidget(made);
    }
    stack_->setCurrentWidget(page);
}

// Tab 0 and an unknown index both fall to the default, the member's dashboard.
HelpTargetScreen AvatarDetailsTabs::helpTargetOf(int tab) {
    switch (tab) {
    case 1: return HelpTargetScreen::ChildActivities;
    case 2: return HelpTargetScreen::ChildTransactions;
    case 3: return HelpTargetScreen::ChildModes;
    case 4: return HelpTargetScreen::ChildSessions;
    default: return HelpTargetScreen::ChildDashboard;
    }
}

// Chooses which actions are offered, and in what order; tabs other than the summary get none. A
// block takes precedence over a pass. With all openers present, a block gives add activity, add
// session, edit block and unblock, even if a pass is in force too. A pass alone gives the two add
// actions, edit pass, revoke pass and block. With neither, the new pass action replaces the two
// pass actions.
std::vector<QString> AvatarDetailsTabs::actionIdsFor(int tab, const std::vector<ModeRule>& matched) {
    if (tab != 0) return {};
    const Openers& openers = Openers::current();
    std::vector<QString> ids;
    if (openers.createActivity) ids.push_back(kAvatarDetailsAddActivityId);
    if (openers.addManualSession) ids.push_back(kAvatarDetailsAddSessionId);
    const auto block = TemporaryRules::blockAmong(matched);
    if (block) {
        if (openers.editBlockDialog) ids.push_back(kAvatarDetailsEditBlockId);
        // Needs no opener, unlike its neighbours, because lift carries it out directly; revoking a
        // pass works the same way.
        ids.push_back(kAvatarDetailsUnblockId);
        return ids;
    }
    if (TemporaryRules::passAmong(matched)) {
        if (openers.editAccessPassDialog) ids.push_back(kAvatarDetailsEditPassId);
        ids.push_back(kAvatarDetailsRevokePassId);
    } else if (openers.accessPassDialog) {
        ids.push_back(kAvatarDetailsNewPassId);
    }
    if (openers.blockDialog) ids.push_back(kAvatarDetailsBlockId);
    return ids;
}

// Builds the candidate actions and returns those that actionIdsFor picks from the same matched
// rules, so choice and construction cannot disagree about which rule is in force.
std::vector<ActionData> AvatarDetailsTabs::actionsFor(int tab, const std::vector<ModeRule>& matched) {
    const auto block = TemporaryRules::blockAmong(matched);
    const auto pass = TemporaryRules::passAmong(matched);
    const auto constantsText = [](const QString& key) { return avatarDetailsText(u"app_constants"_s, key); };
    std::vector<ActionData> all;
    all.push_back({.id = kAvatarDetailsAddActivityId,
                   .icon = kAvatarDetailsAddActivity,
                   .label = avatarDetailsGlobal(u"add_activity"_s),
                   .onTap = [this] {
                       if (const auto& open = Openers::current().createActivity) open(this, avatarId_);
                   }});
    all.push_back({.id = kAvatarDetailsAddSessionId,
                   .icon = kAvatarDetailsAddSession,
                   .label = avatarDetailsGlobal(u"add_session"_s),
                   .onTap = [this] {
                       if (const auto& open = Openers::current().addManualSession) open(this, avatarId_);
                   }});
    all.push_back({.id = kAvatarDetailsNewPassId,
                   .icon = kAvatarDetailsPass,
                   .label = constantsText(u"pagetitle_access_pass_new"_s),
                   .onTap = [this] {
                       if (const auto& open = Openers::current().accessPassDialog) open(this, avatarId_);
                   }});
    // The edit and revoke actions need the rule itself, so they exist only with a pass. They hold
    // a copy of it, which stays valid when a later update replaces childRules_.
    if (pass) {
        all.push_back({.id = kAvatarDetailsEditPassId,
                       .icon = kAvatarDetailsEdit,
                       .label = constantsText(u"pagetitle_edit_access_pass_new"_s),
                       .onTap = [this, rule = *pass] {
                           if (const auto& open = Openers::current().editAccessPassDialog) open(this, avatarId_, rule);
                       }});
        all.push_back({.id = kAvatarDetailsRevokePassId,
                       .icon = kAvatarDetailsRevoke,
                       .label = constantsText(u"pagetitle_revoke_access_pass_user_new"_s),
                       .onTap = [this, rule = *pass] { lift(rule, Lift::revokeAccessPass); }});
    }
    all.push_back({.id = kAvatarDetailsBlockId,
                   .icon = kAvatarDetailsBlock,
                   .label = constantsText(u"pagetitle_block_user"_s),
                   .onTap = [this] {
                       if (const auto& open = Openers::current().blockDialog) open(this, avatarId_);
                   }});
    if (block) {
        all.push_back({.id = kAvatarDetailsEditBlockId,
                       .icon = kAvatarDetailsEdit,
                       .label = constantsText(u"pagetitle_edit_users_block"_s),
                       .onTap = [this, rule = *block] {
                           if (const auto& open = Openers::current().editBlockDialog) open(this, avatarId_, rule);
                       }});
        all.push_back({.id = kAvatarDetailsUnblockId,
                       .icon = kAvatarDetailsPass,
                       .label = constantsText(u"pagetitle_unblock_user"_s),
                       .onTap = [this, rule = *block] { lift(rule, Lift::unblock); }});
    }
    // The outer loop runs over the chosen ids, so the buttons follow the order of actionIdsFor and
    // not the order in which they were added above.
    std::vector<ActionData> shown;
    for (const QString& id : actionIdsFor(tab, matched))
        for (ActionData& action : all)
            if (action.id == id) shown.push_back(action);
    return shown;
}

void AvatarDetailsTabs::rebuildFloatingActions() {
    // The rules are matched against the clock each time the page is drawn.
    const std::vector<ModeRule> matched = matchedModeRules();
    // Computed before the old buttons are deleted, from the current tab and the rules matched just
    // now.
    std::vector<ActionData> actions = actionsFor(selectedTab_, matched);
    if (floating_) delete floating_.data();
    // Made without a parent and passed on as the leading widget of the new buttons; null when
    // there is no factory.
    QWidget* help =
        dependencies_.makeHelpButton ? dependencies_.makeHelpButton(helpTargetOf(selectedTab_), nullptr) : nullptr;
    floating_ = new FloatingMultiActionsButton({.actions = std::move(actions), .leading = help}, this);
    floating_->setObjectName(u"tid_avatar_details_floating_actions"_s);
    floating_->show();
    placeFloating();
}

// Starts the session through session_ and gives it a fallback for a refused start. The fallback
// uses the signed-in avatar as both subject and viewer, not the member whose page this is, and
// does nothing without a switchMode opener or a signed-in avatar. A missing device id is passed on
// as empty.
void AvatarDetailsTabs::startSession() {
    session_.start(this, dependencies_.toggleSession, [this] {
        // A refused start lets the signed-in avatar choose another mode for this computer.
        const auto& open = Openers::current().switchMode;
        const auto signedIn = dependencies_.signedInAvatarId ? dependencies_.signedInAvatarId() : std::nullopt;
        if (!open || !signedIn) return;
        const auto device = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
        open(this, {.avatarId = *signedIn, .viewerAvatarId = *signedIn, .deviceId = device, .closable = true});
    });
}

// Ends a block or a pass through lifter_, which gets the member along with the rule. The check
// matters because child_ is emptied when the member drops out of the list, and dereferencing it
// then would be undefined.
void AvatarDetailsTabs::lift(const ModeRule& rule, Lift kind) {
    if (!child_) return;
    lifter_.lift(this,
                 {.deleteRule = dependencies_.deleteRule,
                  .logRuleAction = dependencies_.logRuleAction,
                  .showToast = dependencies_.showToast},
                 rule, kind, *child_);
}

void AvatarDetailsTabs::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs, as in every tabbed desktop window.
    if (event->modifiers() & Qt::ControlModifier) {
        // Going forward wraps round: with five tabs, (4 + 1) % 5 leads from the last tab to 0.
        if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier)) {
            selectTab((selectedTab_ + 1) % kTabCount);
            return;
        }
        // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with Shift held is accepted
        // too; plain Ctrl+Tab was dealt with above. Adding kTabCount first keeps the value from
        // going negative: from tab 0, (0 + 5 - 1) % 5 is 4.
        if (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Tab) {
            selectTab((selectedTab_ + kTabCount - 1) % kTabCount);
            return;
        }
    }
    BaseState::keyPressEvent(event);
}

// Moves between tabs with the left and right arrows while a tab button has the focus. The key is
// read after the event type is checked, which is what makes the cast valid.
bool AvatarDetailsTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto found = std::find(tabs_.begin(), tabs_.end(), watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (found != tabs_.end() && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            // A step left is written as kTabCount - 1 steps right, so the remainder stays in
            // range: with five tabs, left from 0 is (0 + 4) % 5 = 4.
            const int step = key == Qt::Key_Right ? 1 : kTabCount - 1;
            selectTab((selectedTab_ + step) % kTabCount);
            // Focus moves along with the selection, so the next arrow press goes on from the new
            // tab.
            tabs_[static_cast<std::size_t>(selectedTab_)]->setFocus(Qt::TabFocusReason);
            // Consumes the key, or the button's own arrow handling could move the focus a second
            // time.
            return true;
        }
    }
    return BaseState::eventFilter(watched, event);
}
