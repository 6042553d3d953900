/*
 * Lays a guide step over a window: it dims everything but a framed hole around the target and
 * shows a card with the step's texts and buttons. The constructor fixes the shift and the card's
 * coordinates, builds the card from them, then places it; a filter on the window places it again
 * on each resize. The overlay itself paints the scrim, the frame and the card's green shape, while
 * the card's child widgets draw on top. Buttons and Esc only call the actions passed in, so moving
 * to another step or removing the overlay is up to the caller.
 */
#include "app/widget/coach_marks/coach_mark_overlay.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"page_guide"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QColor kGuideGreen = KitColors::kGuideGreen;
const QColor kGuideText = KitColors::kTextGrey;
constexpr char16_t kGuideCloseGlyph = 0xe5cd;
constexpr double kGuideScrimOpacity = 0.8;
constexpr int kGuideRadius = 16;
constexpr int kGuideHoleRadius = 5;
// Descriptions with at least this many words get the wider card.
constexpr int kGuideLongDescriptionWords = 51;

// A plain child widget lets its parent show through, which is how the card's header stays green;
// the body needs its own fill to cover that green.
QWidget* guideWhite(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    box->setPalette(palette);
    return box;
}
}  // namespace

CoachMarkOverlay::CoachMarkOverlay(QWidget* window, const GuideEntity& step, const QRect& target,
                                   GuideDataHolder& holder, Actions actions)
    : QWidget(window), step_(step), target_(target), actions_(std::move(actions)) {
    setObjectName(u"tid_coach_mark_overlay"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    // The shift and the coordinates must be set before buildCard and place: the first reads the
    // coordinates to limit the description's height, the second reads both to position the card.
    shift_ = maybeScroll(target_, window->height());
    coordinates_ = GuidePopupCoordinates::calc(QRectF(target_), false, window->width(), window->height());
    buildCard(holder);
    setGeometry(window->rect());
    // A child is not told when its parent changes size, so the overlay watches the window to keep
    // covering it.
    window->installEventFilter(this);
    place();
    show();
    raise();
    // Focus moves into the card so that keys go to the guide and not to the window beneath. The
    // last step has a finish button in place of next, hence the second lookup.
    if (auto* next = card_->findChild<QWidget*>(u"global::tid_next"_s))
        next->setFocus(Qt::OtherFocusReason);
    else if (auto* finish = card_->findChild<QWidget*>(u"global::tid_finish"_s))
        finish->setFocus(Qt::OtherFocusReason);
}

// A target at y = 700 with height 60 in a window 720 high ends at 760, so the shift is 760 - 720 +
// 20 = 60, which puts its bottom edge 20 pixels above the window's. A target that fits gives 0.
int CoachMarkOverlay::maybeScroll(const QRect& target, int screenHeight) {
    const int bottom = target.y() + target.height();
    return bottom > screenHeight ? bottom - screenHeight + kBottomClearance : 0;
}

// Grows the target by kHoleGrowth on each side after moving it up by the shift: a target at (100,
// 200) sized 40 × 30 with no shift gives a hole at (95, 195) sized 50 × 40.
QRect CoachMarkOverlay::hole() const {
    return QRect(target_.x() - kHoleGrowth, target_.y() - shift_ - kHoleGrowth, target_.width() + 2 * kHoleGrowth,
                 target_.height() + 2 * kHoleGrowth);
}

// Builds the card once, top to bottom, and fixes its width at the end, when the button row can
// tell how much room it needs. The texts are looked up from the step's id plus a suffix, so a
// step's id must match its text keys.
void CoachMarkOverlay::buildCard(GuideDataHolder& holder) {
    card_ = new QWidget(this);
    card_->setObjectName(u"tid_coach_mark_card"_s);
    card_->setAccessibleName(loc(step_.id + u"_title"_s));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(card_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 4, 8);
    auto* title = new QLabel(loc(step_.id + u"_title"_s), header);
    title->setObjectName(u"tid_coach_mark_title"_s);
    title->setFont(KitFonts::bold(21));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    // Caps the title at two lines of its own font, so this must follow setFont.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, KitColors::kOnColour);
    white.setColor(QPalette::ButtonText, KitColors::kOnColour);
    title->setPalette(white);
    // Calling an empty std::function throws, so each action is tested first and a caller may leave
    // any of them out.
    auto* close = new KsIconButton({.glyph = kGuideCloseGlyph,
                                    .onPressed =
                                        [this] {
                                            if (actions_.close) actions_.close();
                                        },
                                    .tooltip = locText(u"global"_s, u"close"_s),
                                    .iconSize = 36,
                                    .color = KitColors::kOnColour,
                                    .padding = 0},
                                   header);
    close->setObjectName(u"tid_coach_mark_close"_s);
    headerRow->addWidget(title, 1);
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* body = guideWhite(card_);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 12, 16, 12);
    const QString text = loc(step_.id + u"_description"_s);
    description_ = new QLabel(body);
    description_->setObjectName(u"tid_coach_mark_description"_s);
    description_->setTextFormat(Qt::MarkdownText);
    description_->setText(text);
    description_->setWordWrap(true);
    description_->setFont(KitFonts::bold(16));
    QPalette grey = description_->palette();
    grey.setColor(QPalette::WindowText, kGuideText);
    description_->setPalette(grey);
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(u"tid_coach_mark_scroll"_s);
    scroll->setWidget(description_);
    // The label follows the width of the scroll area, so long text wraps and scrolls only
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The edge is the card's distance from the top or bottom of the window, whichever is set. In a
    // window 720 high with top at 300, the description may take 720 - 300 - 160 = 260 pixels
    // before it scrolls; with neither edge set the limit is 200, and it never falls below 40.
    const double edge = coordinates_.top ? *coordinates_.top : coordinates_.bottom ? *coordinates_.bottom : 0;
    const int limit =
        coordinates_.top || coordinates_.bottom ? static_cast<int>(parentWidget()->height() - edge - 160) : 200;
    scroll->setMaximumHeight(std::max(limit, 40));
    bodyColumn->addWidget(scroll);

    auto* dontShow = new QCheckBox(locText(u"global"_s, u"tid_dont_show_again"_s), body);
    dontShow->setObjectName(u"global::tid_dont_show_again"_s);
    dontShow->setFont(KitFonts::regular(14));
    // Set before the signal is connected, so showing the stored state does not write it back to
    // the holder.
    dontShow->setChecked(holder.getDontShowAgain(step_));
    // The step is copied but the holder is captured by reference, so the holder must outlive this
    // checkbox.
    connect(dontShow, &QCheckBox::toggled, this,
            [&holder, step = step_](bool on) { holder.setDontShowAgain(step, on); });
    bodyColumn->addWidget(dontShow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // A minimum of 7% of the window's width: 89 pixels in a window 1280 wide.
    const int buttonWidth = static_cast<int>(parentWidget()->width() * 0.07);
    if (step_.showPrevious) {
        auto* prev = new ProgressButton({.testId = u"global::tid_prev"_s,
                                         .onPressed =
                                             [this] {
                                                 if (actions_.prev) actions_.prev();
                                             },
                                         .style = ButtonStyles::SECONDARY(),
                                         .text = locText(u"global"_s, u"tid_prev"_s).toUpper()},
                                        body);
        prev->setMinimumWidth(buttonWidth);
        buttons->addWidget(prev);
    }
    QString counter = locText(u"global"_s, u"tid_tip"_s);
    // The second call works on the first one's result, so the step number goes in before the
    // count.
    counter = StringExtensions::inject(counter, step_.step);
    counter = StringExtensions::inject(counter, step_.count);
    auto* tip = new QLabel(counter, body);
    tip->setObjectName(u"tid_coach_mark_counter"_s);
    tip->setFont(KitFonts::regular(16));
    buttons->addWidget(tip);
    // On the last step, such as 4 of 4, the key changes both the label and the test id, but the
    // button still calls the next action; the caller has to recognise the end of the guide itself.
    const QString nextKey = step_.step == step_.count ? u"tid_finish"_s : u"tid_next"_s;
    auto* next = new ProgressButton({.testId = u"global::"_s + nextKey,
                                     .onPressed =
                                         [this] {
                                             if (actions_.next) actions_.next();
                                         },
                                     .style = ButtonStyles::PRIMARY(),
                                     .text = locText(u"global"_s, nextKey).toUpper()},
                                    body);
    next->setMinimumWidth(buttonWidth);
    buttons->addWidget(next);
    buttons->addStretch(1);
    bodyColumn->addLayout(buttons);
    column->addWidget(body);

    // Counts the pieces between single spaces, so a double space adds one and a line break does
    // not. In a window 1280 wide, 50 pieces give a share of 281 pixels and 51 give 422; the 32
    // added to the button row below is the body's left and right margins of 16.
    const int words = static_cast<int>(text.split(u' ').size());
    const double share = words < kGuideLongDescriptionWords ? 0.22 : 0.33;
    // Never narrower than its buttons' row.
    const int width =
        std::max({280, static_cast<int>(parentWidget()->width() * share), buttons->sizeHint().width() + 32});
    card_->setFixedWidth(width);
}

// Called from the constructor and on each window resize. Left wins over right and top over bottom,
// and an axis with neither stays at 0. A right distance of 100 in a window 1000 wide puts a card
// 300 wide at x = 600.
void CoachMarkOverlay::place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    // Brings the card to its fixed width before that width is read for the position.
    card_->adjustSize();
    const QSize size = card_->sizeHint().expandedTo(card_->minimumSize());
    const int width = card_->width();
    const int height = size.height();
    int x = 0;
    int y = 0;
    if (coordinates_.left)
        x = static_cast<int>(*coordinates_.left);
    else if (coordinates_.right)
        x = static_cast<int>(window->width() - *coordinates_.right - width);
    if (coordinates_.top)
        y = static_cast<int>(*coordinates_.top + shift_);
    else if (coordinates_.bottom)
        y = static_cast<int>(window->height() - (*coordinates_.bottom + shift_) - height);
    card_->setGeometry(x, y, width, height);
}

// Painting goes from back to front: scrim, frame, card shadow, card. Child widgets are drawn after
// their parent, so the card's contents land on the green shape painted here.
void CoachMarkOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath scrim;
    scrim.addRect(rect());
    QPainterPath cut;
    cut.addRoundedRect(QRectF(hole()), kGuideHoleRadius, kGuideHoleRadius);
    QColor shade = KitColors::kShadow;
    shade.setAlphaF(kGuideScrimOpacity);
    // The hole is cut out of the path, not painted over, so the window's own pixels stay visible
    // there.
    painter.fillPath(scrim.subtracted(cut), shade);
    painter.setPen(QPen(kGuideGreen, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(hole()), kGuideHoleRadius, kGuideHoleRadius);
    // The card: green with a white body, every corner rounded but the top right.
    const QRectF card = QRectF(card_->geometry());
    QPainterPath shape;
    shape.moveTo(card.left() + kGuideRadius, card.top());
    shape.lineTo(card.right(), card.top());
    shape.lineTo(card.right(), card.bottom() - kGuideRadius);
    shape.quadTo(card.right(), card.bottom(), card.right() - kGuideRadius, card.bottom());
    shape.lineTo(card.left() + kGuideRadius, card.bottom());
    shape.quadTo(card.left(), card.bottom(), card.left(), card.bottom() - kGuideRadius);
    shape.lineTo(card.left(), card.top() + kGuideRadius);
    shape.quadTo(card.left(), card.top(), card.left() + kGuideRadius, card.top());
    // The shadow is the same shape 3 pixels lower, filled first so that the card covers all but
    // its lower rim.
    painter.fillPath(shape.translated(0, 3), KitColors::withAlpha(KitColors::kShadow, 60 / 255.0));
    painter.fillPath(shape, kGuideGreen);
}

bool CoachMarkOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The window already has its new size when this event arrives, so place can read it. The event
    // is passed on, so the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// Keys that the focused control in the card leaves unhandled travel up to here, so Esc works
// without the overlay itself holding the focus.
void CoachMarkOverlay::keyPressEvent(QKeyEvent* event) {
    // Esc does what the close icon does.
    if (event->key() == Qt::Key_Escape) {
        if (actions_.close) actions_.close();
        return;
    }
    QWidget::keyPressEvent(event);
}
