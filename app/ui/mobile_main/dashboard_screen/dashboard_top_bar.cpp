/*
 * Builds the parent's strip once, in the constructor, and afterwards swaps the parts that change:
 * picture, name, session state and the face of the card toggle. Controls join a single row in
 * visual order, and the optional ones are settled at that moment from the dependencies and the
 * current openers. Two subscriptions then feed the bar: the member list ends in setAvatar, the
 * stopped flag in the session helper that holds the start, stop and hide-window buttons. The open
 * card is tracked by a guarded pointer, and that pointer decides which toggle face is current and
 * whether a press opens or dismisses.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_top_bar.h"

#include "app/routing/openers.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_card_overlay.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/icon_button_dropdown.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/wrappers/ink_well_t.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The parent's strip draws white on translucent white: it sits on this blue pill, as the
// white bar around it would hide it.
class TopBarBalanceBacking : public QWidget {
public:
    // Adding the strip to the layout makes this widget its parent, so the backing owns it and
    // takes its size from it; the zero margins let the pill end exactly where the strip does.
    explicit TopBarBalanceBacking(QWidget* strip) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(strip);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        // Half the height gives fully round ends: a strip 40 high gets a radius of 20. It is
        // worked out at each paint, so it follows a change of height.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

const QString kLocPage = u"global"_s;
// Texts come from the global page unless the caller names another one, as the drawer, device and
// hide-window texts below do.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// One line of text cut with an ellipsis to the width it gets.
class TopBarNameLabel : public QLabel {
public:
    explicit TopBarNameLabel(QWidget* parent) : QLabel(parent) {
        // The ignored horizontal policy keeps the text's own width out of the layout. Otherwise a
        // long name would ask for its full width and push at the other controls instead of being
        // cut; the minimum of 40 keeps a piece of it visible.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    // The uncut text is kept apart from the displayed one, and the tooltip and the accessible name
    // carry it, so a shortened name can still be read in full.
    void setFullText(const QString& text) {
        full_ = text;
        setAccessibleName(text);
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return full_; }

protected:
    // The cut depends on the width, so it is made again after each resize.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from full_ and not from the label's current text: cutting an already shortened text
    // would never bring the letters back when the bar grows wider.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

// Colours the text through a changed copy of the label's palette. The parent may be null when the
// label is handed on as another widget's child, as the logo does.
QLabel* topBarText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Code points in the icon font. Swap and exchange have separate names but share one glyph, so
// either can change without touching the other.
constexpr char16_t kTopBarHome = 0xe88a;      // home
constexpr char16_t kTopBarSwap = 0xe8d4;      // swap_horiz
constexpr char16_t kTopBarExpand = 0xe5cf;    // expand_more
constexpr char16_t kTopBarCollapse = 0xe5ce;  // expand_less
constexpr char16_t kTopBarPlay = 0xe037;      // play_arrow
constexpr char16_t kTopBarStop = 0xe047;      // stop
constexpr char16_t kTopBarHide = 0xe8f5;      // visibility_off
constexpr char16_t kTopBarSettings = 0xe8b8;  // settings
constexpr char16_t kTopBarLogOut = 0xe879;    // exit_to_app
constexpr char16_t kTopBarPower = 0xe8ac;     // power_settings_new
constexpr char16_t kTopBarRestart = 0xe5d5;   // refresh
constexpr char16_t kTopBarExchange = 0xe8d4;  // swap_horiz
constexpr char16_t kTopBarWithdraw = 0xe15d;  // remove_circle_outline
constexpr char16_t kTopBarDeposit = 0xe148;   // add_circle_outline

}  // namespace

DashboardTopBar::DashboardTopBar(Dependencies dependencies, QString loggedAvatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), loggedAvatarId_(std::move(loggedAvatarId)) {
    setObjectName(u"tid_dashboard_top_bar"_s);
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    setPalette(palette);
    // The controls must exist before the subscriptions below: their callbacks write to name_,
    // pictureHolder_ and the session buttons, and a source may deliver as soon as it is subscribed
    // to.
    buildControls();
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Stays empty when the list is absent or holds no member with this id, and setAvatar
            // then clears the name and shows a picture without a member.
            std::optional<Avatar> found;
            if (avatars)
                for (const Avatar& avatar : *avatars)
                    if (avatar.id == loggedAvatarId_) found = avatar;
            setAvatar(found);
        }));
    // An absent flag counts as not stopped.
    if (dependencies_.sessionStopped)
        subscriptions_.add(dependencies_.sessionStopped(
            [this](const std::optional<bool>& stopped) { session_.setStopped(stopped.value_or(false)); }));
}

DashboardTopBar::~DashboardTopBar() {
    // Ending the subscriptions first keeps a late delivery from reaching the bar while its card
    // and controls are being taken down.
    subscriptions_.clear();
    // The card lives in the window's layer, not in the bar: it goes with the bar.
    delete card_.data();
}

void DashboardTopBar::buildControls() {
    // Openers are consulted twice. Here their presence decides whether a control is offered or
    // tappable; the handlers ask for the current set again when pressed, so they hold no reference
    // to an opener that has since been replaced or removed.
    Openers& openers = Openers::current();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);

    // 1, 2: home and the logo both go to the home page.
    auto* home = new KsIconButton({.glyph = kTopBarHome,
                                   .onPressed = dependencies_.navigateHome,
                                   .tooltip = loc(u"tooltip_home"_s),
                                   .iconSize = 28},
                                  this);
    home->setObjectName(u"tid_top_bar_home"_s);
    row->addWidget(home);
    auto* logoText = topBarText(u"Kestrova"_s, KitFonts::bold(30), KitColors::kPrimary, nullptr);
    auto* logo = new InkWellT(
        {.testId = u"tid_top_bar_logo"_s, .child = logoText, .onTap = dependencies_.navigateHome, .borderRadius = 8},
        this);
    logo->setFixedWidth(kLogoWidth);
    logo->setAccessibleName(loc(u"tooltip_home"_s));
    row->addWidget(logo);

    // 3: the picture opens the member's settings.
    auto* pictureBox = new QWidget;
    // Left empty here; setAvatar puts the picture in and later exchanges it, while the tappable
    // frame around it stays the same.
    pictureHolder_ = new QHBoxLayout(pictureBox);
    pictureHolder_->setContentsMargins(0, 0, 0, 0);
    std::function<void()> openSettings;
    // Without an opener the handler stays an empty function, and the picture is shown with nothing
    // to run on a tap.
    if (openers.avatarSettings)
        openSettings = [this] {
            if (const auto& open = Openers::current().avatarSettings) open(this, loggedAvatarId_, 0);
        };
    auto* picture = new InkWellT(
        {.testId = u"tid_avatar_settings"_s, .child = pictureBox, .onTap = openSettings, .borderRadius = 32}, this);
    picture->setFixedSize(kPictureSize, kPictureSize);
    picture->setToolTip(loc(u"tooltip_avatar_settings"_s));
    picture->setAccessibleName(picture->toolTip());
    row->addWidget(picture);

    // 4, 5, 6, 7 share what the other controls leave.
    auto* nameColumn = new QWidget(this);
    auto* column = new QVBoxLayout(nameColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // This stretch and the equal one after the link centre the two lines vertically in the bar.
    column->addStretch(1);
    auto* name = new TopBarNameLabel(nameColumn);
    name->setObjectName(u"tid_avatar_name"_s);
    name->setFont(KitFonts::bold(18));
    name_ = name;
    column->addWidget(name_);
    auto* linkRow = new QWidget;
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(0, 0, 4, 0);
    linkLayout->setSpacing(4);
    auto* swap = topBarText(MaterialIcons::glyph(kTopBarSwap), MaterialIcons::font(16), KitColors::kLink, linkRow);
    linkLayout->addWidget(swap);
    linkLayout->addWidget(topBarText(loc(u"change_user"_s), KitFonts::regular(14), KitColors::kLink, linkRow));
    std::function<void()> changeUser;
    if (openers.switchUser)
        changeUser = [this] {
            if (const auto& open = Openers::current().switchUser) open(this);
        };
    auto* link = new InkWellT(
        {.testId = u"global::change_user"_s, .child = linkRow, .onTap = changeUser, .borderRadius = 4}, nameColumn);
    link->setAccessibleName(loc(u"change_user"_s));
    column->addWidget(link, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The only item of the row with a stretch factor, so the name column takes the width the
    // others leave and gives it up first when the window narrows.
    row->addWidget(nameColumn, 1);
    // The row already puts 8 between neighbours, so adding 24 - 8 = 16 makes the gap before the
    // balance menu 24. Reading the spacing from the row keeps the total at 24 if that spacing
    // changes.
    row->addSpacing(24 - row->spacing());

    std::vector<IconButtonDropdownItem> balanceItems;
    if (openers.exchange)
        balanceItems.push_back({u"global::exchange"_s, loc(u"exchange"_s), kTopBarExchange, [this] {
                                    if (const auto& open = Openers::current().exchange) open(this, std::nullopt);
                                }});
    // One opener serves both entries, and only the withdraw flag tells them apart, so they appear
    // or are missing together.
    if (openers.changeBalance) {
        balanceItems.push_back({u"global::withdraw"_s, loc(u"withdraw"_s), kTopBarWithdraw, [this] {
                                    if (const auto& open = Openers::current().changeBalance)
                                        open(this, {.avatarId = std::nullopt, .withdraw = true});
                                }});
        balanceItems.push_back({u"global::deposit"_s, loc(u"deposit"_s), kTopBarDeposit, [this] {
                                    if (const auto& open = Openers::current().changeBalance)
                                        open(this, {.avatarId = std::nullopt, .withdraw = false});
                                }});
    }
    // Must be read before the items are moved into the menu below, as the vector can't be relied
    // on afterwards. With no entries the menu is disabled but still added, because its face is
    // what shows the balance.
    const bool balanceTappable = !balanceItems.empty();
    balanceMenu_ = new IconButtonDropdown({.tooltip = loc(u"tooltip_balance_menu"_s),
                                           .items = std::move(balanceItems),
                                           .face = new TopBarBalanceBacking(new MobileNewTopBarBalance(
                                               dependencies_.balance, loggedAvatarId_, TopBarStyle::PARENT))},
                                          this);
    balanceMenu_->setObjectName(u"tid_balance_menu"_s);
    balanceMenu_->setEnabled(balanceTappable);
    row->addWidget(balanceMenu_);

    // The two faces are separate buttons in neighbouring places of the row, with one of them
    // hidden at a time. Without a card factory both pointers stay null, which cardToggle relies
    // on.
    if (dependencies_.makeAvatarCard) {
        expand_ = new KsIconButton({.glyph = kTopBarExpand,
                                    .onPressed = [this] { toggleAvatarCard(); },
                                    .tooltip = loc(u"tooltip_show_user_card"_s),
                                    .iconSize = 28},
                                   this);
        expand_->setObjectName(u"tid_avatar_card_toggle"_s);
        collapse_ = new KsIconButton({.glyph = kTopBarCollapse,
                                      .onPressed = [this] { toggleAvatarCard(); },
                                      .tooltip = loc(u"tooltip_hide_user_card"_s),
                                      .iconSize = 28},
                                     this);
        collapse_->setObjectName(u"tid_avatar_card_toggle_open"_s);
        collapse_->hide();
        row->addWidget(expand_);
        row->addWidget(collapse_);
    }
    row->addSpacing(8);

    // 8: the parent's own session; its two faces follow the stopped flag.
    auto* start = new ProgressButton(
        {.testId = u"global::start_session"_s,
         .onPressed = [this] { session_.start(this, dependencies_.toggleSession, [this] { openSwitchMode(); }); },
         .style = ButtonStyles::PRIMARY_GREEN(),
         .text = loc(u"start_session"_s),
         .icon = kTopBarPlay,
         .height = 40,
         .width = 170},
        this);
    // Stopping has no fallback, unlike starting, which is also given openSwitchMode.
    auto* stop = new ProgressButton({.testId = u"global::stop_session"_s,
                                     .onPressed = [this] { session_.stop(this, dependencies_.toggleSession); },
                                     .style = ButtonStyles::DANGER(),
                                     .text = loc(u"stop_session"_s),
                                     .icon = kTopBarStop,
                                     .height = 40,
                                     .width = 170},
                                    this);
    row->addWidget(start);
    row->addWidget(stop);

    // 9: only where a host can hide the window, and only while the session runs.
    KsIconButton* hideWindow = nullptr;
    // The pointer stays null when the host offers no such action, and the session helper is then
    // given null in its place.
    if (dependencies_.hideWindow) {
        hideWindow = new KsIconButton({.glyph = kTopBarHide,
                                       .onPressed = dependencies_.hideWindow,
                                       .tooltip = loc(u"tooltip_hide_app_window"_s, u"avatar_detail_page"_s),
                                       .iconSize = 28},
                                      this);
        hideWindow->setObjectName(u"tid_top_bar_hide_window"_s);
        row->addWidget(hideWindow);
    }
    // Hands over the buttons only now that all of them exist; from here on the stopped flag
    // reaches them through session_.
    session_.setButtons(start, stop, hideWindow);

    // 10: this computer's settings, when its record is known.
    std::function<void()> openDevice;
    // The device id is asked for at the press and not here, so a record that becomes known after
    // the bar was built still works. A missing or empty id makes the press do nothing.
    if (openers.deviceDetail)
        openDevice = [this] {
            const auto id = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
            if (!id || id->isEmpty()) return;
            if (const auto& open = Openers::current().deviceDetail) open(this, *id);
        };
    auto* settings = new KsIconButton({.glyph = kTopBarSettings,
                                       .onPressed = openDevice,
                                       .tooltip = loc(u"this_app_settings"_s, u"page_device_view"_s),
                                       .iconSize = 28},
                                      this);
    settings->setObjectName(u"tid_top_bar_device_settings"_s);
    row->addWidget(settings);

    // 11: log out of this computer.
    auto* logOut = new KsIconButton({.glyph = kTopBarLogOut,
                                     .onPressed = dependencies_.signOutAvatar,
                                     .tooltip = loc(u"menu_log_me_out"_s, u"drawer_mobile"_s),
                                     .iconSize = 28},
                                    this);
    logOut->setObjectName(u"tid_top_bar_log_out"_s);
    row->addWidget(logOut);

    // 12: the power menu; each entry acts at once.
    std::vector<IconButtonDropdownItem> power;
    if (dependencies_.shutdownDevice)
        power.push_back({u"tid_power_shutdown"_s, loc(u"power_shutdown"_s, u"drawer_mobile"_s), kTopBarPower,
                         dependencies_.shutdownDevice});
    if (dependencies_.restartDevice)
        power.push_back({u"tid_power_restart"_s, loc(u"power_restart"_s, u"drawer_mobile"_s), kTopBarRestart,
                         dependencies_.restartDevice});
    // Either action may be absent on its own; the button is left out only when both are, so it
    // never opens an empty menu.
    if (!power.empty()) {
        auto* powerMenu = new IconButtonDropdown({.tooltip = loc(u"power_options_tooltip"_s, u"drawer_mobile"_s),
                                                  .glyph = kTopBarPower,
                                                  .iconColor = KitColors::kText,
                                                  .iconSize = 28,
                                                  .items = std::move(power)},
                                                 this);
        powerMenu->setObjectName(u"tid_power_menu"_s);
        row->addWidget(powerMenu);
    }
}

// Equal data is skipped only once a picture exists. The first delivery may be empty and so equal
// to the initial avatar_, yet it still has to build the picture; a second empty one returns here.
void DashboardTopBar::setAvatar(const std::optional<Avatar>& avatar) {
    if (avatar_ == avatar && picture_) return;
    avatar_ = avatar;
    // The cast holds because buildControls creates name_ as a TopBarNameLabel; a different label
    // type there would break it.
    static_cast<TopBarNameLabel*>(name_)->setFullText(avatar_ ? avatar_->name : QString());
    // Deleting the old picture also takes it out of the holder's layout, so the new one doesn't
    // end up beside it. On the first call the pointer is null and this does nothing.
    delete picture_;
    picture_ = new AvatarImageWidgetNew({.avatar = avatar_, .size = kPictureSize});
    // Lets presses pass through the picture to the tappable frame around it.
    picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureHolder_->addWidget(picture_);
}

// A refused start lets the parent pick another mode.
void DashboardTopBar::openSwitchMode() {
    const auto& open = Openers::current().switchMode;
    if (!open) return;
    // An unknown device doesn't stop the screen from opening; the id is passed on empty.
    const auto device = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
    open(this, {.avatarId = loggedAvatarId_, .viewerAvatarId = loggedAvatarId_, .deviceId = device, .closable = true});
}

// Follows card_ and not the buttons' visibility, so it also answers correctly while the bar itself
// is hidden.
QWidget* DashboardTopBar::cardToggle() const {
    if (!expand_) return nullptr;
    return card_ ? collapse_ : expand_;
}

// Closing only asks the card to dismiss itself. The faces and card_ are put back in the closed
// handler below, so every way of closing that emits the signal ends in the same state.
void DashboardTopBar::toggleAvatarCard() {
    if (card_) {
        card_->dismiss();
        return;
    }
    // The method is public and can be called on a bar without a toggle; returning here protects
    // the null buttons used next.
    if (!dependencies_.makeAvatarCard) return;
    // The faces change before the overlay is made, because collapse_ is handed to it and should be
    // the visible one by then.
    expand_->hide();
    collapse_->show();
    card_ = new AvatarCardOverlay(collapse_, dependencies_.makeAvatarCard(loggedAvatarId_, nullptr));
    connect(card_, &AvatarCardOverlay::closed, this, [this] {
        // Closed is closed: the layer itself goes after this turn.
        card_.clear();
        // Has to be read before collapse_ is hidden, since hiding a widget takes its focus away.
        // Keyboard users then continue on the expand button, which is shown first so that it can
        // accept the focus.
        const bool focused = collapse_->hasFocus();
        expand_->show();
        collapse_->hide();
        if (focused) expand_->setFocus(Qt::PopupFocusReason);
    });
}
