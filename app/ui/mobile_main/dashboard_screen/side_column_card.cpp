/*
 * Builds a clickable card from an icon, a wrapping title and a one-line subtitle, and paints its
 * own box, shadow, hover tint and focus outline behind them. The labels are laid out once in the
 * constructor; later a resize rewrites the subtitle, cut to the new width. Hover and focus affect
 * only the painting, while presses are left to the button base class, with Enter and Return added.
 */
#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSideCardRadius = 12;
constexpr int kSideCardPadding = 16;
constexpr int kSideCardIconSize = 20;
}  // namespace

SideColumnCard::SideColumnCard(Options options, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(options_.title);
    // The painting code never draws this text; the title label shows it.
    setText(options_.title);
    setAttribute(Qt::WA_Hover);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSideCardPadding, kSideCardPadding, kSideCardPadding, kSideCardPadding);
    // The same 12 is subtracted in resizeEvent(), so change both together or the subtitle is cut
    // at the wrong width.
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(options_.icon, kSideCardIconSize, options_.color).pixmap(kSideCardIconSize));
    icon->setFixedSize(kSideCardIconSize, kSideCardIconSize);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    titleLabel_ = new QLabel(options_.title, this);
    if (!options_.titleTestId.isEmpty()) titleLabel_->setObjectName(options_.titleTestId);
    titleLabel_->setWordWrap(true);
    QFont bold = KitFonts::bold(14);
    titleLabel_->setFont(bold);
    QPalette titlePalette = titleLabel_->palette();
    titlePalette.setColor(QPalette::WindowText, KitColors::kText);
    titleLabel_->setPalette(titlePalette);
    subtitleLabel_ = new QLabel(this);
    subtitleLabel_->setFont(KitFonts::bold(12));
    QPalette subtitlePalette = subtitleLabel_->palette();
    subtitlePalette.setColor(QPalette::WindowText, options_.color);
    subtitleLabel_->setPalette(subtitlePalette);
    subtitleLabel_->setTextFormat(Qt::RichText);
    setSubtitleText(options_.subtitle);
    subtitleLabel_->setToolTip(options_.subtitle);
    // An explicit minimum overrides the label's own size hint. Without it the full subtitle would
    // keep the layout from narrowing the card to where the text needs cutting.
    subtitleLabel_->setMinimumWidth(1);
    texts->addWidget(titleLabel_);
    texts->addWidget(subtitleLabel_);
    row->addLayout(texts, 1);
    // Mouse events pass through to the card, so a click on the icon or the text presses the
    // button.
    for (QLabel* label : {icon, titleLabel_, subtitleLabel_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The line takes the card's colour through its markup: the application style draws
// labels in the theme's text colour whatever their palette says.
void SideColumnCard::setSubtitleText(const QString& text) {
    // Escaping keeps characters such as < and & as typed. Both values go in with one arg() call,
    // so a %1 inside the text is not taken for a placeholder.
    subtitleLabel_->setText(u"<span style=\"color:%1\">%2</span>"_s.arg(options_.color.name(), text.toHtmlEscaped()));
}

QSize SideColumnCard::sizeHint() const { return layout()->sizeHint(); }

QSize SideColumnCard::minimumSizeHint() const { return layout()->minimumSize(); }

void SideColumnCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the 2-pixel focus outline, which reaches 1 pixel outside the path,
    // and the extra pixel at the bottom for the shadow drawn 1 lower.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
    QPainterPath path;
    path.addRoundedRect(box, kSideCardRadius, kSideCardRadius);
    // The order matters: the surface covers all of the shadow but its lower edge, and the tint
    // must come after the surface to be seen.
    painter.fillPath(path.translated(0, 1), KitColors::withAlpha(KitColors::kShadow, 0.06));
    painter.fillPath(path, KitColors::kSurface);
    if (hovered_ || isDown()) painter.fillPath(path, KitColors::withAlpha(options_.color, 0.1));
    painter.setPen(QPen(KitColors::withAlpha(options_.color, hasFocus() ? 0.9 : 0.1), hasFocus() ? 2 : 1));
    painter.drawPath(path);
}

void SideColumnCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The second line stays one line, cut with an ellipsis.
    const int room = width() - 2 * kSideCardPadding - kSideCardIconSize - 12;
    // Cuts the full subtitle from the options, not the label's current text, so a wider card gets
    // its words back. At a width of 300 the room is 300 - 32 - 20 - 12 = 236 pixels. The cut is
    // made on plain text, before the markup is added.
    setSubtitleText(subtitleLabel_->fontMetrics().elidedText(options_.subtitle, Qt::ElideRight, room));
}

void SideColumnCard::keyPressEvent(QKeyEvent* event) {
    // Space is handled by the base class; these two keys are clicked here and not passed on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SideColumnCard::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SideColumnCard::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
