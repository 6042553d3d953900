/*
 * Shows one family member as a card with picture, name, balances, activity counters and a menu of
 * actions. Separate live lists feed it: each callback picks out this member's part, keeps it in a
 * field and redraws only what depends on it. The widgets are built before the subscriptions start,
 * because the callbacks write into them. Nothing is visible until the member is found in the
 * avatar list. Rules redraw nothing; they are read when the menu opens, which is why the menu is
 * made anew each time.
 */
#include "app/widget/user_card/full_styled_card.h"

#include "app/extensions/string_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/card_outlined_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"full_styled_card"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kFullStyledCardPiggyGlyph = 0xe2eb;     // savings
constexpr char16_t kFullStyledCardLocationGlyph = 0xe0c8;  // location_on
constexpr char16_t kFullStyledCardMenuGlyph = 0xe5d4;      // more_vert
constexpr int kFullStyledCardEdge = 16;
// The column already sits 1 pixel in from the side, so 1 + 15 puts the content 16 pixels from the
// card's edge.
constexpr int kFullStyledCardInner = kFullStyledCardEdge - 1;  // inside the column's one pixel
constexpr int kFullStyledCardPicture = 48;
constexpr int kFullStyledCardSymbol = 12;
constexpr int kFullStyledCardIcon = 20;

// Plain text is forced because a QLabel otherwise guesses the format, and a name that looks like
// markup would be rendered instead of shown as typed.
QLabel* fullStyledCardText(const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

QLabel* fullStyledCardSymbol(const QPixmap& symbol, QWidget* parent) {
    auto* label = ActivityRewards::symbolLabel(symbol);
    label->setParent(parent);
    return label;
}

// Menu entries of the height the card's design gives them; the rest as the application
// draws menus.
class FullStyledCardMenuStyle : public QProxyStyle {
public:
    FullStyledCardMenuStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}
    // Raises entries that are too low and leaves separators and taller entries alone. An entry 10
    // pixels short of the minimum gets 10 more in height and 10 more in width. The cast gives null
    // for options of another kind, so those keep the size Fusion computed.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator &&
            result.height() < FullStyledCard::kMenuEntryHeight) {
            // Fusion widens the entry's icon column with its height; the text keeps its room.
            result.rwidth() += FullStyledCard::kMenuEntryHeight - result.height();
            // Done after the width, whose increase is worked out from the old height.
            result.setHeight(FullStyledCard::kMenuEntryHeight);
        }
        return result;
    }
};

}  // namespace

// Each source is optional: a list that was not supplied leaves its part of the card in the empty
// state that build() drew.
FullStyledCard::FullStyledCard(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_full_styled_card_"_s + avatarId_);
    build();
    auto& d = dependencies_;
    if (d.avatars)
        subscriptions_.add(d.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Stays empty both when the list is not known and when the member is not in it, so a
            // removed member makes the card disappear again.
            std::optional<Avatar> next;
            if (avatars) {
                const auto found = std::find_if(avatars->begin(), avatars->end(),
                                                [this](const Avatar& avatar) { return avatar.id == avatarId_; });
                if (found != avatars->end()) next = *found;
            }
            // Another member's change leaves this card as it is.
            if (next == avatar_) return;
            // Stored before the redraw, because showAvatar and paintEvent both read the field.
            avatar_ = std::move(next);
            showAvatar();
        }));
    if (d.balances)
        subscriptions_.add(d.balances([this](const std::optional<Balances>& balances) {
            // Cleared first, so a missing list or a member without an entry blanks the amounts
            // rather than keeping the last ones.
            balance_.reset();
            if (balances)
                for (const auto& [id, reward] : *balances)
                    if (id == avatarId_) {
                        balance_ = reward;
                        break;
                    }
            showBalance();
        }));
    if (d.modeRules)
        subscriptions_.add(d.modeRules([this](const std::optional<std::vector<ModeRule>>& rules) {
            // The old rules are dropped even when none can be worked out, so the menu does not act
            // on rules from an earlier list.
            avatarRules_.clear();
            if (rules && dependencies_.rulesOfAvatar) avatarRules_ = dependencies_.rulesOfAvatar(*rules, avatarId_);
        }));
    if (d.agendas)
        subscriptions_.add(d.agendas([this](const std::optional<std::vector<ActivitiesAgenda>>& agendas) {
            agenda_.reset();
            // Agendas carry the member's id with a prefix: the member "7" is matched by the agenda
            // whose avatarId is "avat_7". Comparing with the bare id would find nothing and leave
            // the counters at zero.
            const QString smartId = u"avat_"_s + avatarId_;
            if (agendas)
                for (const ActivitiesAgenda& agenda : *agendas)
                    if (agenda.avatarId == smartId) {
                        agenda_ = agenda;
                        break;
                    }
            showCounters();
        }));
    // The account decides the currency and whether location history is offered.
    if (d.account)
        subscriptions_.add(d.account([this](const std::optional<Account>& account) {
            // Kept even when empty: the money is then formatted without a currency and the
            // location button is hidden.
            account_ = account;
            showBalance();
            showLocationButton();
        }));
}

// The subscriptions end first, so no list reports into a card that is being taken down. An open
// menu goes next, while the card's fields still exist, instead of later with the other child
// widgets.
FullStyledCard::~FullStyledCard() {
    subscriptions_.clear();
    if (menu_) delete menu_;
}

void FullStyledCard::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // All visible parts live in this inner widget, so showAvatar can hide or show the whole card
    // with one call while the card itself stays in its parent's layout.
    content_ = new QWidget(this);
    content_->setVisible(false);
    outer->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    // One pixel in from the sides: the border is the card's own paint, under its children.
    column->setContentsMargins(1, kFullStyledCardEdge, 1, kFullStyledCardEdge);
    column->setSpacing(0);

    header_ = new QHBoxLayout;
    header_->setContentsMargins(kFullStyledCardInner, 0, kFullStyledCardInner, 0);
    header_->setSpacing(6);
    // An empty widget of the picture's size that holds the first place in the header until
    // showAvatar puts the real picture there.
    picture_ = new QWidget(content_);
    picture_->setFixedSize(kFullStyledCardPicture, kFullStyledCardPicture);
    header_->addWidget(picture_);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    name_ = fullStyledCardText(KitFonts::bold(16), KitColors::kText, content_);
    facts->addWidget(name_);
    auto* balances = new QHBoxLayout;
    balances->setSpacing(4);
    const QFont amount = KitFonts::bold(14);
    balances->addWidget(fullStyledCardSymbol(ActivityRewards::tokenIcon(kFullStyledCardSymbol), content_));
    tokens_ = fullStyledCardText(amount, ActivityRewards::kTokenGreen, content_);
    balances->addWidget(tokens_);
    balances->addSpacing(4);
    balances->addWidget(fullStyledCardSymbol(ActivityRewards::gemIcon(kFullStyledCardSymbol), content_));
    gems_ = fullStyledCardText(amount, ActivityRewards::kGemBlue, content_);
    balances->addWidget(gems_);
    balances->addSpacing(4);
    auto* piggy = fullStyledCardText(MaterialIcons::font(kFullStyledCardSymbol), KitColors::kOrange, content_);
    piggy->setText(MaterialIcons::glyph(kFullStyledCardPiggyGlyph));
    balances->addWidget(piggy);
    money_ = fullStyledCardText(amount, KitColors::kOrange, content_);
    balances->addWidget(money_);
    balances->addStretch(1);
    facts->addLayout(balances);
    header_->addLayout(facts, 1);

    // The opener is looked up at the click rather than kept from the time of building, so the one
    // registered at that moment is used. The button starts hidden, and showLocationButton decides
    // whether it appears.
    locationButton_ = new KsIconButton({.glyph = kFullStyledCardLocationGlyph,
                                        .onPressed =
                                            [this] {
                                                const auto open = Openers::current().locationHistory;
                                                if (open) open(this, avatarId_);
                                            },
                                        .tooltip = loc(u"location_history"_s),
                                        .iconSize = kFullStyledCardIcon,
                                        .color = KitColors::kPrimaryLight,
                                        .padding = 6},
                                       content_);
    locationButton_->setVisible(false);
    header_->addWidget(locationButton_, 0, Qt::AlignVCenter);
    menuButton_ = new KsIconButton({.glyph = kFullStyledCardMenuGlyph,
                                    .onPressed = [this] { openMenu(); },
                                    .tooltip = loc(u"more_actions"_s),
                                    .iconSize = kFullStyledCardIcon,
                                    .color = KitColors::kText,
                                    .padding = 6},
                                   content_);
    // An event filter sees a key press before the button does, so the keyboard flag is already set
    // when the button's handler opens the menu.
    menuButton_->installEventFilter(this);
    header_->addWidget(menuButton_, 0, Qt::AlignVCenter);
    column->addLayout(header_);

    // The factory may be absent or may return null; the 8 pixels of space are added only with a
    // real child, so no gap is left behind.
    if (dependencies_.makeChildCard)
        if (QWidget* child = dependencies_.makeChildCard(avatarId_, content_)) {
            column->addSpacing(8);
            auto* childRow = new QHBoxLayout;
            childRow->setContentsMargins(kFullStyledCardInner, 0, kFullStyledCardInner, 0);
            childRow->addWidget(child);
            column->addLayout(childRow);
        }
    column->addSpacing(12);

    // The counters scroll sideways on a narrow card rather than squeeze.
    auto* scroller = new QScrollArea(content_);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->viewport()->setAutoFillBackground(false);
    // Made without a parent, since the scroll area takes ownership in setWidget below.
    auto* counters = new QWidget;
    auto* countersRow = new QHBoxLayout(counters);
    countersRow->setContentsMargins(kFullStyledCardInner, 0, kFullStyledCardInner, 0);
    countersRow->setSpacing(8);
    todo_ = new CardOutlinedButton({.circleColor = KitColors::kPrimary,
                                    .labelColor = KitColors::kPrimary,
                                    .label = locText(u"activity_mobile_widget"_s, u"activities_todo_label"_s)},
                                   counters);
    forApproval_ =
        new CardOutlinedButton({.circleColor = KitColors::kPink,
                                .labelColor = KitColors::kPink,
                                .label = locText(u"activity_mobile_widget"_s, u"activities_for_approval_label"_s)},
                               counters);
    completed_ =
        new CardOutlinedButton({.circleColor = KitColors::kLime,
                                .labelColor = KitColors::kGreen,
                                .label = locText(u"activity_mobile_widget"_s, u"activities_completed_label"_s)},
                               counters);
    countersRow->addWidget(todo_);
    countersRow->addWidget(forApproval_);
    countersRow->addWidget(completed_);
    countersRow->addStretch(1);
    // setWidget switches on the background fill of the widget it is given, so turning the fill off
    // has to come after this call.
    scroller->setWidget(counters);
    // The card's own white shows through, and its border beside the row stays drawn.
    counters->setAutoFillBackground(false);
    // Measured once all three buttons are in the row; an empty row would give almost no height.
    scroller->setFixedHeight(counters->sizeHint().height());
    column->addWidget(scroller);

    // Draws the state before any list has reported: blank amounts and counters at zero.
    showBalance();
    showCounters();
}

// Applies the current member to the card. Without one it hides the content, and the repaint then
// removes the border too, because paintEvent draws nothing in that case. The geometry is announced
// as changed so that the surrounding layout measures the card again.
void FullStyledCard::showAvatar() {
    content_->setVisible(avatar_.has_value());
    updateGeometry();
    update();
    if (!avatar_) return;
    name_->setText(avatar_->name);
    // These object names contain the member's name, so they are set again on every change and
    // follow a rename.
    name_->setObjectName(u"tid_avatar_name_"_s + avatar_->name);
    menuButton_->setObjectName(u"tid_avatar_setting_icon_"_s + avatar_->name);
    locationButton_->setObjectName(u"tid_avatar_location_icon_"_s + avatar_->name);
    auto* picture = new AvatarImageWidgetNew({.avatar = avatar_, .size = kFullStyledCardPicture}, content_);
    header_->replaceWidget(picture_, picture);
    delete picture_;
    // Keeps the field on the widget now in the header, which the next change will replace in turn.
    picture_ = picture;
}

// Shows the three amounts from the balance and the account, and is called when either changes. If
// the balance arrives first, the money is formatted without a currency and then again once the
// account is known.
void FullStyledCard::showBalance() {
    // A missing amount gives an empty label whose object name ends in "null"; the tokens text "12"
    // gives "tid_balance_tokens_12".
    const auto show = [](QLabel* label, const QString& idPrefix, const std::optional<QString>& text) {
        label->setText(text.value_or(QString()));
        label->setObjectName(idPrefix + text.value_or(u"null"_s));
    };
    std::optional<QString> tokens, gems, money;
    if (balance_) {
        tokens = FriendlyTokenGems::toFriendlyPoints(balance_->tokens);
        gems = FriendlyTokenGems::toFriendlyPoints(balance_->gems);
        money = FriendlyTokenGems::toFriendlyMoneyPoints(
            balance_->poketMoney, account_ ? std::optional<CurrencyEnum>(account_->currency) : std::nullopt);
    }
    show(tokens_, u"tid_balance_tokens_"_s, tokens);
    show(gems_, u"tid_balance_gems_"_s, gems);
    show(money_, u"tid_balance_money_"_s, money);
}

void FullStyledCard::showCounters() {
    // Rejected activities count as still to do: 3 outstanding and 1 rejected show as 4. Without an
    // agenda the counters fall back to 0.
    todo_->setCount(agenda_ ? agenda_->outstanding + agenda_->rejected : 0);
    forApproval_->setCount(agenda_ ? agenda_->forApproval : 0);
    completed_->setCount(agenda_ ? agenda_->completed : 0);
}

void FullStyledCard::showLocationButton() {
    // Both conditions must hold: the account has the feature, and there is a page to open. An
    // unknown account counts as not having it.
    const bool tracked = account_ && account_->isFeautureEnabled(AccountFeatures::LOCATION_TRACKING);
    locationButton_->setVisible(tracked && bool(Openers::current().locationHistory));
}

// Asks for the block at the present moment, so a rule's state is judged at each call and not when
// the list arrived. Without a clock no block is reported, and the menu then offers what it offers
// an unblocked member.
std::optional<ModeRule> FullStyledCard::blockRule() const {
    if (!dependencies_.now) return std::nullopt;
    return TemporaryRules::currentBlock(avatarRules_, dependencies_.now());
}

std::optional<ModeRule> FullStyledCard::accessPassRule() const {
    if (!dependencies_.now) return std::nullopt;
    return TemporaryRules::currentPass(avatarRules_, dependencies_.now());
}

// Builds the entries that fit the rules in force now and leaves out those whose opener or callback
// is missing. With everything supplied, a blocked member gets three entries (unblock, edit block,
// settings), one with a pass gets four (block, revoke, edit pass, settings), and one with neither
// gets three (block, new pass, settings). The result may be empty, which openMenu checks.
QMenu* FullStyledCard::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"tid_avatar_setting_menu_"_s + avatarId_);
    auto* style = new FullStyledCardMenuStyle;
    // QWidget::setStyle does not take ownership, so the style is made a child of the menu and is
    // deleted along with it.
    style->setParent(menu);
    menu->setStyle(style);
    menu->setFont(KitFonts::regular(16));
    // The object name is the text's key, not the translated text, so an entry can be found in any
    // language. The card is the receiver, which ends the connection if the card is deleted.
    const auto add = [&](const LocKey& text, std::function<void()> action) {
        QAction* entry = menu->addAction(text.text());
        entry->setObjectName(text.mapKey());
        connect(entry, &QAction::triggered, this, std::move(action));
    };
    const Openers& openers = Openers::current();
    // Read once, so that all entries are chosen for the same state. The entries below capture
    // their rule by value and so act on the rule they were offered for, even if a new list arrives
    // while the menu is open.
    const std::optional<ModeRule> block = blockRule();
    // Revoking a pass and lifting a block both delete the rule, so neither is offered without the
    // callback for it.
    const bool canLift = bool(dependencies_.deleteRule);
    if (!block) {
        if (const auto open = openers.blockDialog)
            add(LocKey(u"app_constants"_s, u"pagetitle_block_user"_s), [this, open] { open(this, avatarId_); });
        // No pass is offered while a block is in force.
        if (const std::optional<ModeRule> pass = accessPassRule()) {
            if (canLift)
                add(LocKey(u"app_constants"_s, u"pagetitle_revoke_access_pass_user_new"_s),
                    [this, rule = *pass] { lift(rule, Lift::revokeAccessPass); });
            if (const auto open = openers.editAccessPassDialog)
                add(LocKey(u"app_constants"_s, u"pagetitle_edit_access_pass_new"_s),
                    [this, open, rule = *pass] { open(this, avatarId_, rule); });
        } else if (const auto open = openers.accessPassDialog) {
            add(LocKey(u"app_constants"_s, u"pagetitle_access_pass_new"_s), [this, open] { open(this, avatarId_); });
        }
    } else {
        if (canLift)
            add(LocKey(u"app_constants"_s, u"pagetitle_unblock_user"_s),
                [this, rule = *block] { lift(rule, Lift::unblock); });
        if (const auto open = openers.editBlockDialog)
            add(LocKey(u"app_constants"_s, u"pagetitle_edit_users_block"_s),
                [this, open, rule = *block] { open(this, avatarId_, rule); });
    }
    // Offered whatever the rules say, and added last so that it closes the menu.
    if (const auto open = openers.avatarSettings)
        add(LocKey(u"app_constants"_s, u"pagetitle_user_setting"_s), [this, open] { open(this, avatarId_, 0); });
    return menu;
}

QMenu* FullStyledCard::menu() const { return menu_; }

void FullStyledCard::openMenu() {
    // Reads the flag and clears it in one step, so a later opening with the mouse does not count
    // as one from the keyboard.
    const bool byKeyboard = std::exchange(menuByKeyboard_, false);
    // A menu from an earlier opening can still be here, so it is removed before its pointer is
    // overwritten.
    if (menu_) delete menu_;
    menu_ = makeMenu(this);
    // With nothing to offer no popup appears. This return also guarantees that there is a first
    // entry to activate further down.
    if (menu_->actions().isEmpty()) {
        delete menu_;
        return;
    }
    // Gone once closed; a chosen entry runs first (the deletion waits for the event loop).
    connect(menu_, &QMenu::aboutToHide, menu_, &QObject::deleteLater);
    const QSize size = menu_->sizeHint();
    // Right-aligned under the button: with a button 32 wide and a menu 232 wide, x is -200, so
    // both end at the same right edge. popup returns at once, unlike exec, so the code after it
    // runs while the menu is open.
    menu_->popup(menuButton_->mapToGlobal(QPoint(menuButton_->width() - size.width(), menuButton_->height())));
    // Opened from the keyboard, the first entry is ready for the arrows and Enter.
    if (byKeyboard) menu_->setActiveAction(menu_->actions().constFirst());
}

void FullStyledCard::lift(const ModeRule& rule, Lift kind) {
    // The member can vanish from the list while the menu is open. The lifter is given the member
    // itself, so without one nothing is done.
    if (!avatar_) return;
    lifter_.lift(this,
                 {.deleteRule = dependencies_.deleteRule,
                  .logRuleAction = dependencies_.logRuleAction,
                  .showToast = dependencies_.showToast},
                 rule, kind, *avatar_);
}

// Only notes that the menu button was pressed by key; the event is passed on, so the button still
// reacts to it. Return, the keypad's Enter and Space count as opening from the keyboard.
bool FullStyledCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menuButton_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) menuByKeyboard_ = true;
    }
    return QWidget::eventFilter(watched, event);
}

void FullStyledCard::paintEvent(QPaintEvent*) {
    // With no member the content is hidden, and an empty frame must not remain in its place.
    if (!avatar_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KitColors::kBorder, 1));
    painter.setBrush(KitColors::kSurface);
    // A one-pixel pen is centred on its path, so the path lies half a pixel inside: on a card 100
    // wide it runs from 0.5 to 99.5 and the border fills exactly the outermost pixels. Without the
    // inset half of the line would be cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}
