/*
 * Builds a card with an optional add button above a searchable table of avatars. The avatar source
 * feeds the table's rows, while balances, modes and the account arrive through separate
 * subscriptions that store the latest value and ask for a repaint. The balance and modes cells
 * then look up their content by avatar id when they are drawn. The subscriptions start before the
 * table exists, so a value delivered at once is stored and the repaint is skipped.
 */
#include "app/ui/avatars/avatars_screen_mobile_web.h"

#include "app/enum/user_type.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/modes_text_widget.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAvatarsDash = u"\u2014"_s;
constexpr char16_t kAvatarsPiggyBank = 0xe2eb;  // savings

const Avatar& avatarsRow(const TableRows& rows, int row) { return typed_table::rowAt<Avatar>(rows, row); }

// Turns a shown title back into its enum number, because the sort comparator receives cell text
// and not the avatar. A title that matches none of the three types gets 99 as its key.
int avatarsUserTypeOrder(const QString& title) {
    for (UserType type : {UserType::CHILD, UserType::TRUSTED_CHILD, UserType::ACCOUNT_MANAGER})
        if (UserTypeExt::title(type) == title) return int(type);
    return 99;
}

}  // namespace

AvatarsScreenMobileWeb::AvatarsScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_avatars_page"_s);
    setAccessibleName(locText(u"drawer_mobile"_s, u"manage_users"_s));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* card = new QWidget(this);
    card->setObjectName(u"tid_avatars_card"_s);
    // A plain child widget does not fill its own background; without this flag the Window colour
    // set below would not be painted.
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    card->setPalette(palette);
    cardLayout_ = new QVBoxLayout(card);
    cardLayout_->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(card);

    if (dependencies_.addUser) {
        auto* top = new QHBoxLayout;
        // The stretch takes the spare width, which pushes the button to the trailing edge of the
        // card.
        top->addStretch(1);
        auto* add = new ProgressButton({.testId = u"global::add_user"_s,
                                        .onPressed = [this] { dependencies_.addUser(this); },
                                        .style = ButtonStyles::PRIMARY_OUTLINED(),
                                        .text = locText(u"global"_s, u"add_user"_s),
                                        .icon = char16_t(0xe145),  // add
                                        .height = 36,
                                        .width = 140},
                                       card);
        top->addWidget(add);
        cardLayout_->addLayout(top);
    }

    // A missing source is skipped and its field keeps its default. An update without a value
    // empties the list, so old amounts disappear instead of staying on screen.
    if (dependencies_.balances)
        subscriptions_.add(dependencies_.balances(
            [this](const std::optional<std::vector<std::pair<QString, ActivityReward>>>& balances) {
                balances_ = balances.value_or(std::vector<std::pair<QString, ActivityReward>>{});
                redraw();
            }));
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            modes_ = modes.value_or(std::vector<Profile>{});
            redraw();
        }));
    // The account supplies two things: the currency for the money amount and the account id for
    // matching modes. An update without a value withdraws both.
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            account_ = account;
            redraw();
        }));

    // The settings' lambdas capture the page and read its fields when called, so values stored by
    // the subscriptions above are already there for the first paint.
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card);
    cardLayout_->addWidget(table_, 1);
}

// Ends the balance, modes and account callbacks while the fields they write to still exist.
AvatarsScreenMobileWeb::~AvatarsScreenMobileWeb() { subscriptions_.clear(); }

// The search for children is recursive, so widgets nested deeper in the table are repainted as
// well. update() merely schedules a paint, so several values arriving in one turn of the event
// loop can share it. The QPointer is null until the constructor has made the table.
void AvatarsScreenMobileWeb::redraw() {
    if (table_) table_->update();
    if (table_)
        for (QWidget* child : table_->findChildren<QWidget*>()) child->update();
}

// Joins tokens, gems and money with a spaced middle dot. Both separators are written even when no
// balance is found, so the text still splits into three parts, all empty. If an id occurs twice in
// the list, the later entry wins because the loop runs to the end.
QString AvatarsScreenMobileWeb::balanceText(const QString& avatarId) const {
    std::optional<ActivityReward> balance;
    for (const auto& [id, reward] : balances_)
        if (id == avatarId) balance = reward;
    const std::optional<CurrencyEnum> currency =
        account_ ? std::optional<CurrencyEnum>(account_->currency) : std::nullopt;
    const QString tokens = balance ? FriendlyTokenGems::toFriendlyPoints(balance->tokens) : QString();
    const QString gems = balance ? FriendlyTokenGems::toFriendlyPoints(balance->gems) : QString();
    const QString money = balance ? FriendlyTokenGems::toFriendlyMoneyPoints(balance->poketMoney, currency) : QString();
    // The three-argument form of arg() fills all places in one pass, so a percent sign inside an
    // amount cannot be taken for a placeholder.
    return u"%1 \u00B7 %2 \u00B7 %3"_s.arg(tokens, gems, money);
}

// Undoes the join in balanceText, so the separator must be the same in both, spaces included. For
// example "120 · 3 · 5" gives "120", "3" and "5". value() returns an empty string for a missing
// part instead of failing.
std::array<QString, 3> AvatarsScreenMobileWeb::balanceAmounts(const QString& avatarId) const {
    const QStringList parts = balanceText(avatarId).split(u" \u00B7 "_s);
    return {parts.value(0), parts.value(1), parts.value(2)};
}

// Returns copies in the order of the modes feed, so the result stays valid when a later update
// replaces modes_. While the account is unknown, the match is made without an account id.
std::vector<Profile> AvatarsScreenMobileWeb::modesOf(const QString& avatarId) const {
    // A mode linked to the whole account is one the member can use too.
    const std::optional<QString> accountId = account_ ? std::optional<QString>(account_->accountId) : std::nullopt;
    std::vector<Profile> modes;
    for (const Profile& mode : modes_)
        if (mode.isAvatarRegistered(avatarId, accountId)) modes.push_back(mode);
    return modes;
}

QString AvatarsScreenMobileWeb::modesText(const QString& avatarId) const {
    QStringList names;
    for (const Profile& mode : modesOf(avatarId)) names.append(mode.name);
    return names.isEmpty() ? kAvatarsDash : names.join(u", "_s);
}

AdvancedTableWidget::Settings AvatarsScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_avatars_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    // The requested filters are ignored here and the whole list is passed on. An update without a
    // value is dropped, so it does not replace the rows delivered before. The inner callback
    // captures just the table's handler, not the page.
    settings.engine.itemsStream = typed_table::itemsStreamOf<Avatar>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<Avatar>)> onData) -> std::optional<platform::Subscription> {
            if (!dependencies_.avatars) return std::nullopt;
            return dependencies_.avatars([onData](const std::optional<std::vector<Avatar>>& avatars) {
                if (avatars) onData(*avatars);
            });
        });

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = locText(u"global"_s, u"name"_s);
    name.filterType = FilterTypeEnum::ENUM;
    name.sortable = true;
    name.defaultSortValue = std::pair{0, SortTypeEnum::ASC};
    name.getValue = typed_table::valueOf<Avatar>([](const Avatar& avatar) { return avatar.name; });
    columns.push_back(std::move(name));

    CellWidget type;
    type.columnName = locText(u"page_group_view"_s, u"user_type"_s);
    type.filterType = FilterTypeEnum::ENUM;
    type.sortable = true;
    type.width = 0.7;
    // The cell value is the title text rather than the enum, which is why the comparator below has
    // to map it back.
    type.getValue =
        typed_table::valueOf<Avatar>([](const Avatar& avatar) { return UserTypeExt::title(avatar.userType); });
    // Children first, then trusted children, then managers.
    type.sortComparator = [](const TableValue& a, const TableValue& b) {
        const int x = avatarsUserTypeOrder(a.text());
        const int y = avatarsUserTypeOrder(b.text());
        // Gives -1, 0 or 1; two avatars of the same type compare as equal.
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    columns.push_back(std::move(type));

    CellWidget balance;
    balance.columnName = locText(u"global"_s, u"current_balance"_s);
    balance.width = 1.2;
    // A balance is not part of the avatar, so the row value is empty and the text comes from
    // cellText. Code that works from getValue sees nothing for this column.
    balance.getValue = typed_table::valueOf<Avatar>([](const Avatar&) { return QString(); });
    balance.cellText = [this](const TableRows& rows, int row) { return balanceText(avatarsRow(rows, row).id); };
    // A token, a gem and a piggy bank, each before its amount (empty while none is known).
    balance.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
        const std::array<QString, 3> amounts = balanceAmounts(avatarsRow(rows, row).id);
        const QRect cell = option.rect.adjusted(8, 0, -8, 0);
        const int side = 16;
        // Icons are made at the paint device's pixel ratio so they stay sharp on dense screens; 2
        // is used when the painter has no device.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 2;
        // The order must match balanceAmounts, since symbol and amount are paired by index in the
        // loop below.
        const std::array<QPixmap, 3> symbols{
            ActivityRewards::tokenIcon(side, ratio), ActivityRewards::gemIcon(side, ratio),
            MaterialIcons::icon(kAvatarsPiggyBank, side, KitColors::kPink).pixmap(QSize(side, side), ratio)};
        painter.save();
        const QFontMetrics metrics(option.font);
        painter.setFont(option.font);
        painter.setPen(KitColors::kText);
        int x = cell.left();
        const int top = cell.center().y() - side / 2;
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            painter.drawPixmap(QRect(x, top, side, side), symbols[i]);
            x += side + 4;
            // The minimum of 24 keeps a slot for an empty or very short amount. With the cell
            // starting at 100 and a text 30 wide, the icon is at 100, the text at 120 and the next
            // icon at 162; with an empty text the next icon is at 156.
            const int width = std::max(metrics.horizontalAdvance(amounts[i]), 24);
            painter.drawText(QRect(x, cell.top(), width + 1, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             amounts[i]);
            x += width + 12;
        }
        painter.restore();
    };
    columns.push_back(std::move(balance));

    CellWidget modes;
    modes.columnName = locText(u"global"_s, u"modes"_s);
    // Like the balance, the modes live outside the avatar, so the value is empty and the names are
    // looked up when the cell is drawn.
    modes.getValue = typed_table::valueOf<Avatar>([](const Avatar&) { return QString(); });
    modes.cellText = [this](const TableRows& rows, int row) { return modesText(avatarsRow(rows, row).id); };
    // Hovered, the names become the chips that open their modes.
    modes.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        // modesOf runs when the widget is created, so the chips are built from the modes known at
        // that moment.
        const Avatar& avatar = avatarsRow(rows, row);
        auto* names = new ModesTextWidget(modesOf(avatar.id), parent);
        names->setObjectName(u"tid_assigned_modes_"_s + avatar.name);
        return names;
    };
    columns.push_back(std::move(modes));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_avatar_name_"_s + avatarsRow(rows, row).name;
    };
    // The member is passed on by id, not by reference into the rows. Without an openMember
    // callback a tap does nothing.
    settings.onRowTap = [this](const TableRows& rows, int row) {
        if (dependencies_.openMember) dependencies_.openMember(this, avatarsRow(rows, row).id);
    };
    return settings;
}
