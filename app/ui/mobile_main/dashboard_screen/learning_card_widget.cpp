/*
 * Shows one learning card and opens its steps in a bottom sheet on a click or a key press. The
 * constructor lays out the texts and, when a completion callback is given, a close button and a
 * rating; both report through that callback. The background, hover tint, focus ring and history
 * badge are painted by hand in paintEvent from the card's colours, status_ and hovered_. Whether
 * the card reacts at all hangs on isTappable(), which open() asks again.
 */
#include "app/ui/mobile_main/dashboard_screen/learning_card_widget.h"

#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kLearningCardCloseGlyph = 0xe5cd;
constexpr char16_t kLearningCardCheckGlyph = 0xe5ca;  // check
constexpr int kLearningCardRadius = 16;

}  // namespace

LearningCardWidget::LearningCardWidget(LearningCardProgress progress, Account account, LearningCard card,
                                       LearningCardStatus status, OnCompleted onCompleted,
                                       RatingWidget::AskComment askComment, QWidget* parent)
    : QWidget(parent),
      progress_(std::move(progress)),
      account_(std::move(account)),
      card_(std::move(card)),
      status_(status),
      onCompleted_(std::move(onCompleted)) {
    setObjectName(u"tid_learning_card_"_s + card_.id);
    setAccessibleName(card_.title.text());
    setAttribute(Qt::WA_Hover);
    // A card that is not tappable keeps the default of taking no focus, so keyPressEvent is not
    // reached from the keyboard.
    if (isTappable()) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    const QColor color = QColor::fromRgba(card_.color);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 0);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(card_.title.text(), this);
    title->setObjectName(u"tid_learning_card_title"_s);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(24);
    title->setFont(bold);
    QPalette palette = title->palette();
    // On a gradient the text takes the on-colour; otherwise it takes the card's own colour, which
    // stays readable because paintEvent lays only a faint tint of it behind.
    palette.setColor(QPalette::WindowText, card_.gradient ? KitColors::kOnColour : color);
    title->setPalette(palette);
    titles->addWidget(title);
    if (card_.subtitle) {
        auto* subtitle = new QLabel(*card_.subtitle, this);
        subtitle->setWordWrap(true);
        bold.setPixelSize(14);
        subtitle->setFont(bold);
        subtitle->setPalette(palette);
        titles->addWidget(subtitle);
    }
    titles->addStretch(1);
    grid->addLayout(titles, 0, 0);
    // The texts get about two thirds of the width and the close button's column one third.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    // Without a callback neither control is made, and askComment is dropped unused.
    if (onCompleted_) {
        auto* close = new KsIconButton({.glyph = kLearningCardCloseGlyph,
                                        .onPressed = [this] { onCompleted_(std::nullopt); },
                                        .tooltip = locText(u"global"_s, u"close"_s),
                                        .iconSize = 20,
                                        .color = KitColors::kTextSecondary},
                                       this);
        close->setObjectName(u"tid_learning_card_close"_s);
        grid->addWidget(close, 0, 1, Qt::AlignTop | Qt::AlignRight);
        auto* rating = new RatingWidget([this](LearningCardRating r) { onCompleted_(r); }, std::move(askComment), this);
        grid->addWidget(rating, 1, 0, 1, 2);
    }
}

void LearningCardWidget::open() {
    // Mouse and key handlers call this without a test of their own, so the check has to stay here.
    if (!isTappable()) return;
    auto sheet = PopupStack::showInModalBottomSheet(this, new StepsWidget(progress_, account_, card_, status_, 0));
    (void)sheet;
}

void LearningCardWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 100 the
    // path runs from 0.5 to 99.5 and the pen covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kLearningCardRadius, kLearningCardRadius);
    const QColor color = QColor::fromRgba(card_.color);
    if (card_.gradient) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, QColor::fromRgba(card_.gradient->from));
        fill.setColorAt(1, QColor::fromRgba(card_.gradient->to));
        painter.fillPath(shape, fill);
    } else {
        // The surface colour goes down first, so the tint mixes with it and not with whatever lies
        // behind the card.
        painter.fillPath(shape, KitColors::withAlpha(KitColors::kSurface, 1));
        painter.fillPath(shape, KitColors::withAlpha(color, 0.1));
        painter.setPen(QPen(KitColors::withAlpha(color, 0.1), 1));
        painter.drawPath(shape);
    }
    // On a card without a gradient this lies over the first tint, and two layers of 10% cover
    // about 19% (1 - 0.9 * 0.9).
    if (hovered_ && isTappable()) painter.fillPath(shape, KitColors::withAlpha(color, 0.1));
    if (hasFocus()) {
        // No brush is set yet, so drawPath draws just the outline; the badge below sets one and
        // must come after.
        painter.setPen(QPen(KitColors::kFilterBlue, 2));
        painter.drawPath(shape);
    }
    if (status_ == LearningCardStatus::HISTORY) {
        // A 32-pixel circle, 16 pixels from the top and right edges: on a card 300 wide it runs
        // from x = 252 to 284.
        const QRectF badge(width() - 16 - 32, 16, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kSurface);
        painter.drawEllipse(badge);
        QFont icons(u"Material Icons"_s);
        icons.setPixelSize(20);
        painter.setFont(icons);
        painter.setPen(KitColors::kHealthGood);
        painter.drawText(badge, Qt::AlignCenter, QString(QChar(kLearningCardCheckGlyph)));
    }
}

void LearningCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // The release comes here even when the pointer has left the card, so dragging out before
    // letting go cancels the click.
    if (rect().contains(event->position().toPoint())) open();
}

void LearningCardWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    // Other keys go to the base class, which leaves them unhandled so that a parent widget can act
    // on them.
    QWidget::keyPressEvent(event);
}

void LearningCardWidget::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void LearningCardWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}
