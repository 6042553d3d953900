/*
 * Shows a child's request to unlock a goal and lets a parent act on it. UnlockedGoalActions maps a
 * status to its steps, colour and glyph, and a step to its button and toast texts; the card builds
 * its two lines from those tables once, in the constructor. A press goes to runAction(), which
 * awaits the host's `run` and then reports the result. The card does not change its own status or
 * buttons afterwards, so a new status needs a new card.
 */
#include "app/widget/user_card/unlocked_goal_card.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kUnlockedGoalCardClock = 0xe8b5;  // schedule
constexpr char16_t kUnlockedGoalCardCross = 0xe5cd;  // close
constexpr char16_t kUnlockedGoalCardCheck = 0xe5ca;  // check

// A small filled circle with the status's white mark, then the status's label in its colour.
class UnlockedGoalCardMark : public QWidget {
public:
    UnlockedGoalCardMark(UnlockedGoalStatus status, QWidget* parent)
        : QWidget(parent), status_(status), label_(UnlockedGoalStatusExt::parentTitle(status)) {
        setObjectName(u"tid_unlocked_goal_status"_s);
        setAccessibleName(label_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Circle 20, gap 8, the label and 2 to spare; the first two add up to the 28 at which
        // paintEvent() starts the text. A label 60 wide gives 90 x 24.
        return {20 + 8 + QFontMetrics(KitFonts::bold(13)).horizontalAdvance(label_) + 2, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = UnlockedGoalActions::statusColor(status_);
        // Centred vertically: a height of 24 puts the circle's top at 2.
        const QRectF circle(0, (height() - 20) / 2.0, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(circle);
        painter.setFont(MaterialIcons::font(14));
        painter.setPen(KitColors::kOnColour);
        painter.drawText(circle, Qt::AlignCenter, MaterialIcons::glyph(UnlockedGoalActions::statusGlyph(status_)));
        // The glyph needed the icon font and the white pen, so both are set again for the label.
        painter.setFont(KitFonts::bold(13));
        painter.setPen(color);
        painter.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    }

private:
    UnlockedGoalStatus status_;
    QString label_;
};

}  // namespace

namespace UnlockedGoalActions {

// The order here is the order of the buttons from left to right. An empty list means that the
// parent has nothing left to do.
std::vector<UnlockedGoalAction> forStatus(UnlockedGoalStatus status) {
    switch (status) {
    case UnlockedGoalStatus::waiting_approval: return {UnlockedGoalAction::reject, UnlockedGoalAction::approve};
    case UnlockedGoalStatus::approved_not_received: return {UnlockedGoalAction::reject, UnlockedGoalAction::provide};
    case UnlockedGoalStatus::rejected: return {};
    case UnlockedGoalStatus::received: return {UnlockedGoalAction::undo};
    }
    // Reached only by a value outside the enum. With no default branch above, compilers that warn
    // about unhandled enumerators point out a status added later.
    return {};
}

namespace {
// The word serves both as the translation key in label() and as the end of the id in testId(), so
// changing one here changes the other too.
QString actionKey(UnlockedGoalAction action) {
    switch (action) {
    case UnlockedGoalAction::approve: return u"approve"_s;
    case UnlockedGoalAction::reject: return u"reject"_s;
    case UnlockedGoalAction::provide: return u"provide"_s;
    case UnlockedGoalAction::undo: return u"undo"_s;
    }
    return {};
}
}  // namespace

QString testId(UnlockedGoalAction action, const UnlockedGoal& request) {
    const QString key = u"global::"_s + actionKey(action);
    // Approve is one id for every request.
    if (action == UnlockedGoalAction::approve) return u"page_goal::page_title_"_s + key;
    // Rejecting a request named "Bike" gives "Bike_global::reject". Requests of the same name
    // share their ids.
    return request.name + u'_' + key;
}

QString label(UnlockedGoalAction action) { return locText(u"global"_s, actionKey(action)); }

ButtonStyle style(UnlockedGoalAction action) {
    switch (action) {
    case UnlockedGoalAction::approve: return ButtonStyles::PINK();
    case UnlockedGoalAction::reject: return ButtonStyles::WARNING();
    case UnlockedGoalAction::provide: return ButtonStyles::PRIMARY();
    case UnlockedGoalAction::undo: return ButtonStyles::SECONDARY();
    }
    return ButtonStyles::PRIMARY();
}

QString doneText(UnlockedGoalAction action) {
    switch (action) {
    case UnlockedGoalAction::approve: return locText(u"page_goal"_s, u"goal_approved"_s);
    case UnlockedGoalAction::reject: return locText(u"page_goal"_s, u"goal_rejected"_s);
    case UnlockedGoalAction::provide: return locText(u"page_goal"_s, u"goal_provided"_s);
    case UnlockedGoalAction::undo: return locText(u"page_goal"_s, u"goal_undone"_s);
    }
    return {};
}

QString failedText(UnlockedGoalAction action) {
    switch (action) {
    case UnlockedGoalAction::approve: return locText(u"page_goal"_s, u"failed_to_approve_goal"_s);
    case UnlockedGoalAction::reject: return locText(u"page_goal"_s, u"failed_to_reject_goal"_s);
    case UnlockedGoalAction::provide: return locText(u"page_goal"_s, u"failed_to_provide_goal"_s);
    case UnlockedGoalAction::undo: return locText(u"page_goal"_s, u"failed_to_undo_goal"_s);
    }
    return {};
}

QColor statusColor(UnlockedGoalStatus status) {
    switch (status) {
    case UnlockedGoalStatus::waiting_approval: return KitColors::kGoalWaiting;
    case UnlockedGoalStatus::approved_not_received: return KitColors::kGoalToProvide;
    case UnlockedGoalStatus::rejected: return KitColors::kGoalRejected;
    case UnlockedGoalStatus::received: return KitColors::kGoalReceived;
    }
    return KitColors::kText;
}

char16_t statusGlyph(UnlockedGoalStatus status) {
    switch (status) {
    case UnlockedGoalStatus::rejected: return kUnlockedGoalCardCross;
    case UnlockedGoalStatus::received: return kUnlockedGoalCardCheck;
    // Waiting and approved but not yet received both show the clock, and so would a status added
    // later; statusColor() is what tells the two apart.
    default: return kUnlockedGoalCardClock;
    }
}

}  // namespace UnlockedGoalActions

// `request_` and `childName_` must be set before the two lines are built, since both builders read
// members instead of taking the request as an argument.
UnlockedGoalCard::UnlockedGoalCard(UnlockedGoal request, const std::vector<Avatar>& avatars, Dependencies dependencies,
                                   QWidget* parent)
    : QWidget(parent), request_(std::move(request)), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_unlocked_goal_card"_s);
    std::optional<Avatar> child;
    for (const Avatar& avatar : avatars)
        if (avatar.id == request_.avatarId) child = avatar;
    childName_ = child ? child->name : u"N/A"_s;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(buildFirstLine(child));
    column->addWidget(buildSecondLine());
}

QWidget* UnlockedGoalCard::buildFirstLine(const std::optional<Avatar>& child) {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* badge = new AvatarImageWidgetNew({.avatar = child, .size = 20}, nullptr);
    auto* picture = new ActivityImageWidgetNew(
        {.imageUrl = request_.img, .radius = 12, .size = kPictureSide, .noBorder = true, .badge = badge}, line);
    row->addWidget(picture, 0, Qt::AlignTop);
    QString text = locText(u"page_goal"_s, u"wants_to_unlock_goal"_s);
    text = StringExtensions::inject(text, childName_);
    text = StringExtensions::inject(text, request_.name);
    auto* wants = new QLabel(text, line);
    wants->setObjectName(u"tid_unlocked_goal_card_text"_s);
    // A QLabel guesses the format by default and would render a name that looks like markup; plain
    // text shows the names as they are.
    wants->setTextFormat(Qt::PlainText);
    wants->setWordWrap(true);
    wants->setFont(KitFonts::bold(14));
    QPalette ink = wants->palette();
    ink.setColor(QPalette::WindowText, KitColors::kText);
    wants->setPalette(ink);
    // The text alone stretches, so the picture and the cost keep their own widths and a long text
    // wraps between them.
    row->addWidget(wants, 1);
    auto* cost = new GemAmount(
        {.text = QString::number(request_.cost), .iconSize = 18, .fontSize = 14, .crossed = isCrossedOut()}, line);
    cost->setObjectName(u"tid_unlocked_goal_cost"_s);
    row->addWidget(cost, 0, Qt::AlignVCenter);
    return line;
}

QWidget* UnlockedGoalCard::buildSecondLine() {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const std::vector<UnlockedGoalAction> actions =
        dependencies_.run ? UnlockedGoalActions::forStatus(request_.status) : std::vector<UnlockedGoalAction>();
    for (UnlockedGoalAction action : actions) {
        auto* button = new ProgressButton({.testId = UnlockedGoalActions::testId(action, request_),
                                           .onPressedAsync = [this, action] { return runAction(action); },
                                           .style = UnlockedGoalActions::style(action),
                                           .text = UnlockedGoalActions::label(action),
                                           .height = kButtonHeight},
                                          line);
        // Kept with its action so that button() can find it; the QPointer turns null if the button
        // is deleted first.
        buttons_.emplace_back(action, button);
        row->addWidget(button, 1);
    }
    switch (request_.status) {
    case UnlockedGoalStatus::rejected:
        // The stretch pushes the mark to the right edge.
        row->addStretch(1);
        row->addWidget(new UnlockedGoalCardMark(request_.status, line));
        break;
    case UnlockedGoalStatus::received: {
        // The left half is normally the undo button with stretch 1. When no button is offered, an
        // equal stretch takes its place so that the mark stays in the right half.
        if (actions.empty()) row->addStretch(1);
        // The mark centred in the right half.
        auto* half = new QWidget(line);
        auto* centre = new QHBoxLayout(half);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addStretch(1);
        centre->addWidget(new UnlockedGoalCardMark(request_.status, half));
        centre->addStretch(1);
        row->addWidget(half, 1);
        break;
    }
    default: break;
    }
    return line;
}

ProgressButton* UnlockedGoalCard::button(UnlockedGoalAction action) const {
    // An action that is not offered and a button already deleted both give null, so callers have
    // to check.
    for (const auto& [offered, button] : buttons_)
        if (offered == action) return button.data();
    return nullptr;
}

QCoro::Task<void> UnlockedGoalCard::runAction(UnlockedGoalAction action) {
    if (!dependencies_.run) co_return;
    // The card can be deleted during the await, and `this` would then dangle. After it, `self` is
    // tested before anything of the card is used, and the toast function is a copy in this frame.
    QPointer<UnlockedGoalCard> self(this);
    // The step and the toast are held by this frame: the host may replace the card while it runs.
    const std::function<void(const QString&, ToastType)> showToast = dependencies_.showToast;
    auto stepping = dependencies_.run(action);
    const bool done = co_await std::move(stepping);
    // A card that was replaced or hidden meanwhile says nothing, though the step itself has run to
    // its end.
    if (!self || !self->isVisible() || !showToast) co_return;
    showToast(done ? UnlockedGoalActions::doneText(action) : UnlockedGoalActions::failedText(action),
              done ? ToastType::SUCCESS : ToastType::ERROR);
}

void UnlockedGoalCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixels put the one-pixel border on whole pixels, and the extra 1 at the bottom
    // leaves room for the shadow: in a card 100 high the outline ends at 97.5 and the shadow at
    // 98.5.
    path.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5), 12, 12);
    // Painted first, so the surface covers all of the shadow but a thin strip along the bottom.
    painter.fillPath(path.translated(0, 1), KitColors::withAlpha(KitColors::kShadow, 0.06));
    painter.fillPath(path, KitColors::kSurface);
    painter.setPen(KitColors::kBorder);
    // No brush is set, so this draws the outline alone and leaves the surface as filled.
    painter.drawPath(path);
}
