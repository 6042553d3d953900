/*
 * Lays an overlay across the page with one round button or, for several actions, an opener that
 * fans pill entries upwards over a dark scrim. buildActions() creates the parts for the number of
 * actions, and the pointers left null tell the other methods which case they are in. setOpen()
 * flips open_ and starts the animation, whose frames call setProgress(); that stores progress_ and
 * runs place(), where positions, visibility, stacking and the click mask are derived from open_
 * and progress_. Both must be up to date before place() runs.
 */
#include "app/widget/fab/floating_multi_actions_button.h"

#include "app/widget/kit_motion.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kFabMoreVert = 0xe5d4;
constexpr char16_t kFabClose = 0xe5cd;
const QColor kFabPink = KitColors::kPink;
constexpr int kFabGlyphSize = 24;
constexpr int kFabEntryIconSize = 20;
constexpr int kFabEntryLabelSize = 14;
constexpr int kFabEntryPadX = 16;
constexpr int kFabEntryPadY = 14;
constexpr int kFabEntryGap = 8;
constexpr double kFabScrimOpacity = 0.8;

// Return and the keypad's Enter are turned into clicks by both button classes; Space is left to
// QAbstractButton, which handles it by default.
bool fabActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
}  // namespace

FabRoundButton::FabRoundButton(const QString& testId, char16_t glyph, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setObjectName(testId);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
}

void FabRoundButton::setLook(double scale, double opacity) {
    scale_ = scale;
    opacity_ = opacity;
    update();
}

void FabRoundButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    // Moves the origin to the centre, scales there and moves back, so the button shrinks towards
    // its middle instead of its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale_, scale_);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFabPink.darker(isDown() ? 115 : 100));
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::kOnColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect().adjusted(4, 4, -4, -4));
    }
    painter.setPen(KitColors::kOnColour);
    painter.setFont(MaterialIcons::font(kFabGlyphSize));
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph_));
}

void FabRoundButton::keyPressEvent(QKeyEvent* event) {
    if (fabActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

FabActionEntry::FabActionEntry(const ActionData& action, QWidget* parent) : QAbstractButton(parent), action_(action) {
    setObjectName(action_.id);
    setText(action_.label);
    setAccessibleName(action_.label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

QSize FabActionEntry::sizeHint() const {
    // Uses the same font, paddings and gap as paintEvent(), so the two must change together: the
    // width is 16 + 20 + 8 + label + 16, the height at least 20 + 2 * 14 = 48.
    const QFontMetrics metrics(KitFonts::bold(kFabEntryLabelSize));
    const int content = kFabEntryIconSize + kFabEntryGap + metrics.horizontalAdvance(action_.label);
    return {content + 2 * kFabEntryPadX, std::max(kFabEntryIconSize, metrics.height()) + 2 * kFabEntryPadY};
}

void FabActionEntry::setProgress(double progress) {
    progress_ = progress;
    update();
}

void FabActionEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(progress_);
    QColor border = action_.foregroundColour;
    border.setAlpha(61);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(action_.backgroundColour.darker(isDown() ? 108 : 100));
    // Half of the 1.5 pen lies outside the outline, so an inset of 0.75 keeps the border from
    // being cut at the widget's edge.
    const QRectF pill = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::kPrimary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill.adjusted(2, 2, -2, -2), pill.height() / 2 - 2, pill.height() / 2 - 2);
    }
    painter.setPen(action_.foregroundColour);
    QRect icon(kFabEntryPadX, 0, kFabEntryIconSize, height());
    painter.setFont(MaterialIcons::font(kFabEntryIconSize));
    painter.drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(action_.icon));
    painter.setFont(KitFonts::bold(kFabEntryLabelSize));
    painter.drawText(rect().adjusted(icon.right() + kFabEntryGap, 0, -kFabEntryPadX, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, action_.label);
}

void FabActionEntry::keyPressEvent(QKeyEvent* event) {
    if (fabActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

FloatingMultiActionsButton::FloatingMultiActionsButton(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_floating_multi_actions"_s);
    // setParent() takes ownership and hides the widget; place(), run through setProgress(0) below,
    // makes it visible again.
    if (options_.leading) options_.leading->setParent(this);
    buildActions();
    setProgress(0);
}

void FloatingMultiActionsButton::setActions(std::vector<ActionData> actions) {
    if (animation_) animation_->stop();
    const bool hadFocus = isAncestorOf(focusWidget());
    // Deleting a null pointer does nothing, so both cases share this loop. The pointers must be
    // null before buildActions(), which sets only those of its own case; a leftover opener_ would
    // be used after its deletion.
    for (QObject* part : std::initializer_list<QObject*>{single_, opener_, closer_, escape_, animation_}) delete part;
    for (FabActionEntry* entry : entries_) delete entry;
    single_ = opener_ = closer_ = nullptr;
    escape_ = nullptr;
    animation_ = nullptr;
    entries_.clear();
    open_ = false;
    options_.actions = std::move(actions);
    buildActions();
    setProgress(0);
    // Children created under a parent already on screen start hidden, and place() does not change
    // the visibility of single_.
    for (QWidget* part : std::initializer_list<QWidget*>{single_, opener_})
        if (part) part->show();
    if (hadFocus) {
        if (single_) single_->setFocus(Qt::OtherFocusReason);
        if (opener_) opener_->setFocus(Qt::OtherFocusReason);
    }
}

void FloatingMultiActionsButton::buildActions() {
    if (options_.actions.size() == 1) {
        single_ = new FabRoundButton(options_.actions.front().id, options_.actions.front().icon, this);
        single_->setAccessibleName(options_.actions.front().label);
        connect(single_, &QAbstractButton::clicked, this, [this] {
            if (options_.actions.front().onTap) options_.actions.front().onTap();
        });
    } else if (options_.actions.size() > 1) {
        closer_ = new FabRoundButton(u"floating_action_close"_s, kFabClose, this);
        closer_->setAccessibleName(u"Close"_s);
        connect(closer_, &QAbstractButton::clicked, this, [this] { setOpen(false); });
        for (std::size_t i = 0; i < options_.actions.size(); ++i) {
            auto* entry = new FabActionEntry(options_.actions[i], this);
            entries_.push_back(entry);
            // The index stays valid because setActions() replaces the entries together with the
            // list; the action is looked up at click time.
            connect(entry, &QAbstractButton::clicked, this, [this, i] {
                // The menu closes first, then the action runs (it may open a dialog).
                setOpen(false);
                if (options_.actions[i].onTap) options_.actions[i].onTap();
            });
        }
        opener_ = new FabRoundButton(u"floating_action_button"_s, kFabMoreVert, this);
        opener_->setAccessibleName(u"Actions"_s);
        connect(opener_, &QAbstractButton::clicked, this, [this] { setOpen(true); });
        escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape_->setContext(Qt::WidgetWithChildrenShortcut);
        escape_->setEnabled(false);
        connect(escape_, &QShortcut::activated, this, [this] { setOpen(false); });
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kDurationMs);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setProgress(value.toDouble()); });
    }
}

FloatingMultiActionsButton::~FloatingMultiActionsButton() {
    // The animation is a child that QWidget deletes later, so it is stopped while the members its
    // frames use still exist.
    if (animation_) animation_->stop();
}

QRect FloatingMultiActionsButton::actionBox() const { return rect().adjusted(0, 0, -kMargin, -kMargin); }

void FloatingMultiActionsButton::toggle() { setOpen(!open_); }

void FloatingMultiActionsButton::setOpen(bool open) {
    // Without an opener (no action or a single one) there is no menu, and closer_, escape_ and
    // animation_ are null too, so this check guards the lines below.
    if (!opener_ || open == open_) return;
    open_ = open;
    escape_->setEnabled(open_);
    if (open_) {
        closer_->setFocus(Qt::OtherFocusReason);
    } else if (isAncestorOf(focusWidget())) {
        opener_->setFocus(Qt::OtherFocusReason);
    }
    // Stopping leaves progress_ at the last frame, and a reversal carries on from there without a
    // jump.
    animation_->stop();
    if (KitMotion::reduced()) {
        setProgress(open_ ? 1 : 0);
        return;
    }
    // Fast-out-slow-in forwards, ease-out-quad backwards.
    QEasingCurve forward(QEasingCurve::BezierSpline);
    forward.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    animation_->setEasingCurve(open_ ? forward : QEasingCurve(QEasingCurve::OutQuad));
    animation_->setStartValue(progress_);
    animation_->setEndValue(open_ ? 1.0 : 0.0);
    // The time is scaled to the distance left: closing from progress 0.4 takes 250 * 0.4 = 100 ms,
    // a full run 250 ms.
    animation_->setDuration(static_cast<int>(kDurationMs * std::abs((open_ ? 1.0 : 0.0) - progress_)));
    animation_->start();
}

void FloatingMultiActionsButton::setProgress(double progress) {
    // The one place where progress_ changes, so layout and scrim stay in step with it; clamped
    // because a caller from outside can pass any number.
    progress_ = std::clamp(progress, 0.0, 1.0);
    place();
    update();
}

void FloatingMultiActionsButton::place() {
    const QRect box = actionBox();
    // QRect::right() and bottom() are the last pixels inside, hence the + 1. In a 400 x 800 widget
    // the box ends at 384 and 784, and the round button sits at (328, 728).
    const QPoint roundAt(box.right() + 1 - FabRoundButton::kSize, box.bottom() + 1 - FabRoundButton::kSize);
    // Still true during the closing run, when open_ is already false but progress_ has not reached
    // 0.
    const bool shown = open_ || progress_ > 0;
    QRegion takes;
    if (options_.leading) {
        const QSize size = options_.leading->sizeHint();
        options_.leading->setGeometry(box.left() + kLeadingLeft, box.bottom() + 1 - size.height(), size.width(),
                                      size.height());
        options_.leading->setVisible(!shown);
        if (!shown) takes += options_.leading->geometry();
    }
    if (single_) {
        single_->move(roundAt);
        takes += single_->geometry();
    }
    if (opener_) {
        closer_->move(roundAt);
        closer_->setVisible(shown);
        opener_->move(roundAt);
        // The opener shrinks to 0.7 in the first half and fades in the last three quarters.
        const double scaleStep = std::min(progress_ * 2, 1.0);
        const double fadeStep = std::clamp((progress_ - 0.25) / 0.75, 0.0, 1.0);
        // Halfway, at progress 0.5, the scale step is 1 and the scale 0.7; the fade step is 0.33,
        // eased to about 0.15, which leaves an opacity of about 0.85.
        opener_->setLook(1 - 0.3 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(scaleStep),
                         1 - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(fadeStep));
        // While open it lets clicks through to the close button beneath it.
        opener_->setAttribute(Qt::WA_TransparentForMouseEvents, open_);
        opener_->setVisible(!open_ || progress_ < 1);
        opener_->setFocusPolicy(open_ ? Qt::NoFocus : Qt::StrongFocus);
        takes += opener_->geometry();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            FabActionEntry* entry = entries_[i];
            // Entries start behind the round button and travel 64 per place in the list: in a 400
            // x 800 widget the first one's bottom edge goes from 780 to 716, the second's from 780
            // to 652.
            const double distance = progress_ * kEntryStep * static_cast<double>(i + 1);
            const QSize size = entry->sizeHint();
            entry->setGeometry(box.right() + 1 - kEntryInset - size.width(),
                               static_cast<int>(box.bottom() + 1 - kEntryInset - distance) - size.height(),
                               size.width(), size.height());
            entry->setProgress(progress_);
            entry->setVisible(shown);
            entry->raise();
        }
        // Raised after the entries, so they come out from behind the opener and it stays above the
        // close button.
        opener_->raise();
    }
    // Closed, the page beneath takes every click outside the buttons; open, the scrim
    // takes them all.
    if (shown) {
        clearMask();
    } else {
        // Qt treats an empty region as no mask at all, which would let the overlay take every
        // click; with no parts to show, one corner pixel stands in.
        setMask(takes.isEmpty() ? QRegion(0, 0, 1, 1) : takes);
    }
}

void FloatingMultiActionsButton::paintEvent(QPaintEvent*) {
    if (progress_ <= 0) return;
    QPainter painter(this);
    QColor scrim = KitColors::kShadow;
    scrim.setAlphaF(kFabScrimOpacity * progress_);
    painter.fillRect(rect(), scrim);
}

void FloatingMultiActionsButton::resizeEvent(QResizeEvent* event) {
    // The parts are positioned by hand from this widget's size, with no layout, so a resize has to
    // place them again.
    QWidget::resizeEvent(event);
    place();
}

void FloatingMultiActionsButton::mousePressEvent(QMouseEvent* event) {
    // A tap on the scrim closes the menu.
    if (open_) {
        setOpen(false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
