/*
 * Shows a child's activities of a fixed range as painted cards grouped by day, each day with its
 * token and gem sums. The constructor builds the widgets, then subscribes to the avatar list and
 * starts one query for the range. Both callbacks store their answer and call refresh(), which
 * shows groups only once the avatar and the activities are both present. Activities are sorted
 * newest first before groupByDay() cuts them into days, an order that the cutting relies on. Each
 * row carries its whole activity, which the delegate paints and openRow() passes to the preview.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_child_style_activities.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/fixed_amount.h"
#include "app/model/friendly_token_gems.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/general_activity_card.h"
#include "app/widget/user_card/picture_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The card is inset 6 px above and below, so a row of 84 gives a card 72 px high, and the 56 px
// tile keeps 8 px free on either side. Change these two together with the insets in paint().
constexpr int kChildHistoryRowHeight = 84;
constexpr int kChildHistoryTile = 56;

QString childHistoryText(const QString& key, const QString& page = MobileChildStyleActivities::kPage) {
    return locText(page, key);
}

// A day's sum as its header shows it: a "+" before what was earned, 0 without a sign.
QString childHistorySum(qint64 units) {
    // For example, 12000 thousandths become 12 and are shown as "+12", while 0 gets no sign.
    const double amount = FixedAmount::fromUnits(units, FixedAmount::kTokenScale);
    const QString text = FriendlyTokenGems::toFriendlyPoints(amount);
    return amount > 0 ? u"+"_s + text : text;
}

// Paints one approved activity as a card: its greyed picture, the approved mark, the
// name, the time of approval and what it paid.
class ChildHistoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // All geometry is derived from the card's rectangle. The amounts are laid out first, from the
    // right, because the width left for the name depends on how far they reach.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto row = index.data(GroupedListView::ItemRole).value<ChildHistoryRow>();
        const Activity& activity = row.activity;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(24, 6, -24, -6);
        const bool focused = option.state & QStyle::State_HasFocus;
        painter->setPen(QPen(focused ? KitColors::kFilterBlue : KitColors::kBorder, focused ? 2 : 1));
        painter->setBrush(option.state & QStyle::State_MouseOver ? KitColors::kSurfaceGrey : KitColors::kSurface);
        painter->drawRoundedRect(card, 12, 12);

        const QRectF tile(card.left() + 12, card.center().y() - kChildHistoryTile / 2.0, kChildHistoryTile,
                          kChildHistoryTile);
        const QString image = activity.instance.img.value_or(QString()).trimmed();
        // Only an in-app picture is drawn as such; a blank value or any other image falls back to
        // the placeholder.
        const bool builtIn = !image.isEmpty() && PicturePainter::isInAppImage(image);
        PicturePainter::drawTile(
            *painter, tile, 12, KitColors::withAlpha(KitColors::kActivityBrand, 0.15),
            builtIn ? PicturePainter::TileContent::builtIn : PicturePainter::TileContent::placeholder, image, nullptr,
            {.placeholderGlyph = 28, .loadingSide = 40, .brokenGlyph = 16});
        // The badge starts 14 px inside the tile's bottom right corner and is 20 px wide, so it
        // hangs 6 px over both edges. The disc in the surface colour sets the 18 px glyph off from
        // the picture.
        const QRectF mark(tile.right() - 14, tile.bottom() - 14, 20, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(KitColors::kSurface);
        painter->drawEllipse(mark);
        PicturePainter::drawGlyph(*painter, mark, GeneralActivityCard::statusGlyph(activity.status), 18,
                                  KitColors::kActivityApproved);

        // What it paid, from the right edge inwards: gems, then tokens.
        const QFont amountFont = KitFonts::bold(16);
        const QFontMetrics amountMetrics(amountFont);
        painter->setFont(amountFont);
        int right = card.right() - 16;
        // The symbols are made for the pixel density of the surface being painted; 2 is used when
        // the painter has no device.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 2;
        // Each call moves `right` inwards past what it drew. With `right` at 484 and a text 30 px
        // wide, the text starts at 454, the 20 px symbol at 430 (a 4 px gap), and `right` ends at
        // 414, 16 px clear of the symbol for whatever comes next.
        const auto amount = [&](const QPixmap& symbol, const QString& text, const QColor& colour) {
            const int width = amountMetrics.horizontalAdvance(text);
            painter->setPen(colour);
            painter->drawText(QRect(right - width, card.top(), width + 1, card.height()), Qt::AlignVCenter, text);
            right -= width + 4 + 20;
            painter->drawPixmap(QRect(right, card.center().y() - 10, 20, 20), symbol);
            right -= 16;
        };
        amount(ActivityRewards::gemIcon(20, ratio), FriendlyTokenGems::toFriendlyPoints(activity.totalGems()),
               BalancePictures::colour(BalanceCurrency::gems));
        amount(ActivityRewards::tokenIcon(20, ratio), FriendlyTokenGems::toFriendlyPoints(activity.totalTokens()),
               BalancePictures::colour(BalanceCurrency::tokens));

        const int left = int(tile.right()) + 16;
        // `right` already includes the gap before the token symbol. In a very narrow row the
        // result would be negative, so it stops at 0 and the name has no room.
        const int width = std::max(0, right - left);
        const QFont nameFont = KitFonts::bold(16);
        const QFontMetrics nameMetrics(nameFont);
        const QFont timeFont = KitFonts::regular(13);
        const QFontMetrics timeMetrics(timeFont);
        // Centres the name and the time as one block: with line heights of 20 and 16 the name
        // starts 18 px above the card's centre.
        int y = card.center().y() - (nameMetrics.height() + timeMetrics.height()) / 2;
        painter->setFont(nameFont);
        painter->setPen(KitColors::kText);
        painter->drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(activity.instance.displayName(), Qt::ElideRight, width));
        y += nameMetrics.height();
        painter->setFont(timeFont);
        painter->setPen(KitColors::kTextSecondary);
        painter->drawText(QRect(left, y, width, timeMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, row.time);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kChildHistoryRowHeight};
    }
};

}  // namespace

// An activity is compared only with the last day opened, so the input must already be ordered by
// time; otherwise one day could appear under several headers. `units` runs parallel to `days`,
// with one pair of sums for each.
std::vector<MobileChildStyleActivities::Day> MobileChildStyleActivities::groupByDay(
    const std::vector<Activity>& activities, const QDateTime& reference) {
    std::vector<Day> days;
    std::vector<std::pair<qint64, qint64>> units;  // tokens, gems in thousandths
    for (const Activity& activity : activities) {
        // An activity without a change time is filed under the day of a default Timestamp rather
        // than dropped.
        const QString heading = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
            TimestampExtensions::toDateTime(activity.lastModifyAt.value_or(platform::Timestamp{})), reference);
        if (days.empty() || days.back().heading != heading) {
            days.push_back({.heading = heading});
            units.emplace_back(0, 0);
        }
        days.back().activities.push_back(activity);
        // Summed in thousandths, so a day of many small rewards adds up exactly.
        units.back().first += FixedAmount::toUnits(activity.totalTokens(), FixedAmount::kTokenScale);
        units.back().second += FixedAmount::toUnits(activity.totalGems(), FixedAmount::kTokenScale);
    }
    // The sums are final only after the last activity, so they are turned into text in a second
    // pass.
    for (std::size_t i = 0; i < days.size(); ++i) {
        Day& day = days[i];
        day.tokens = childHistorySum(units[i].first);
        day.gems = childHistorySum(units[i].second);
        // A heading such as "Today, 5 May" would give the key "Today"; a heading without a comma
        // is used whole.
        const QString key = day.heading.section(u',', 0, 0);
        day.tokensId = u"tid_sum_tokens_"_s + key;
        day.gemsId = u"tid_sum_gems_"_s + key;
    }
    return days;
}

// The sources are connected last, because a callback may run as soon as it is registered and
// refresh() needs list_ to exist.
MobileChildStyleActivities::MobileChildStyleActivities(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_child_style_activities"_s);
    setAccessibleName(childHistoryText(u"my_activities"_s));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(560, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 14);
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 0, 12, 0);
    auto* title = new QLabel(childHistoryText(u"my_activities"_s), this);
    title->setFont(KitFonts::bold(20));
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(u"\u2715"_s, this);
    close->setObjectName(u"child_style_activities_close"_s);
    close->setToolTip(locText(u"global"_s, u"close"_s));
    close->setAccessibleName(close->toolTip());
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &MobileChildStyleActivities::closeRequested);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    list_ = new GroupedListView(new ChildHistoryDelegate(), true, this);
    list_->list().setAccessibleName(childHistoryText(u"my_activities"_s));
    list_->list().setMouseTracking(true);
    // Enter opens a row, and so does a click (once, where a click also activates).
    connect(&list_->list(), &QAbstractItemView::activated, this, &MobileChildStyleActivities::openRow);
    connect(&list_->list(), &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Where the style activates rows on a single click, the activated signal already opens the
        // row, and acting on the click too would open the preview twice.
        if (!list_->list().style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, &list_->list()))
            openRow(index);
    });
    layout->addWidget(list_, 1);
    list_->setGroups(std::nullopt);

    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Cleared first, so a child who is no longer in the list counts as unknown and
            // refresh() goes back to the unset list.
            avatar_.reset();
            if (avatars)
                for (const Avatar& avatar : *avatars)
                    if (avatar.id == avatarId_) avatar_ = avatar;
            refresh();
        }));
    // Fixed as the page opens: from the start of today less 90 days to the start of tomorrow.
    range_ = CustomDateRange::fromSelectionType(DateSelectionType::last_3_months,
                                                dependencies_.now ? dependencies_.now() : platform::Timestamp{});
    // Must follow the setting of range_, which is dereferenced here. The subscription is kept in
    // query_, apart from the other sources, and is held until the destructor.
    if (dependencies_.completedActivities)
        query_ = dependencies_.completedActivities(avatarId_, *range_, [this](const std::vector<Activity>& found) {
            std::vector<Activity> sorted = found;
            // The comparison is turned round to put the newest first. The stable sort keeps
            // activities with equal times in the order they were delivered, so rows do not swap
            // places needlessly between answers.
            std::stable_sort(sorted.begin(), sorted.end(), [](const Activity& a, const Activity& b) {
                return b.lastModifyAt.value_or(platform::Timestamp{}) < a.lastModifyAt.value_or(platform::Timestamp{});
            });
            activities_ = std::move(sorted);
            refresh();
        });
}

MobileChildStyleActivities::~MobileChildStyleActivities() {
    // The callbacks capture this, so the query and the sources are ended while the members and the
    // list they touch still exist.
    query_.reset();
    subscriptions_.clear();
}

void MobileChildStyleActivities::refresh() {
    // Either part may be missing. activities_ is kept when only the child is unknown, so the days
    // can be rebuilt when the child returns, without a new query.
    if (!avatar_ || !activities_) {
        days_.reset();
        list_->setGroups(std::nullopt);
        return;
    }
    // Read on each refresh, so the day headings follow the present even though the queried range
    // stays as it was at opening.
    const QDateTime reference = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
    days_ = groupByDay(*activities_, reference);
    std::vector<GroupedListView::Group> shown;
    shown.reserve(days_->size());
    // The two symbols are the same for each header, so they are fetched once per refresh and
    // shared by the groups.
    const QPixmap token = BalancePictures::picture(BalanceCurrency::tokens, 18);
    const QPixmap gem = BalancePictures::picture(BalanceCurrency::gems, 18);
    for (const Day& day : *days_) {
        GroupedListView::Group group;
        group.header = day.heading;
        group.totals = {{BalancePictures::colour(BalanceCurrency::tokens), day.tokens, token},
                        {BalancePictures::colour(BalanceCurrency::gems), day.gems, gem}};
        group.items.reserve(day.activities.size());
        for (const Activity& activity : day.activities) {
            // Without a change time the row shows no time at all, although groupByDay() still
            // files it under a day.
            const QString time =
                activity.lastModifyAt
                    ? TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(*activity.lastModifyAt))
                    : QString();
            // The activity is copied into the row, so painting and opening need no way back from a
            // list index to days_.
            group.items.push_back(QVariant::fromValue(ChildHistoryRow{activity, time}));
        }
        shown.push_back(std::move(group));
    }
    list_->setGroups(std::move(shown));
}

void MobileChildStyleActivities::openRow(const QModelIndex& index) {
    // Day headers are rows of the same list and can be clicked or activated too, but they hold no
    // activity to preview.
    if (!index.isValid() || index.data(GroupedListView::IsHeaderRole).toBool()) return;
    const auto row = index.data(GroupedListView::ItemRole).value<ChildHistoryRow>();
    if (const auto& open = Openers::current().previewActivity) open(this, row.activity, true);
}

// Esc only asks to be closed, as the close button does; removing the page is left to whoever
// listens to the signal.
void MobileChildStyleActivities::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
