/*
 * Draws a sliding strip of three cards for choosing how a device is used, with dots and chevrons
 * as further ways to choose. Clicks, keys, swipes and finished drags end in choose(), which keeps
 * the page in range, passes it to setSelected() and then emits chosen. The selection and the
 * strip's place are held apart: selected_ changes at once, while position_ is a fractional page
 * number that a drag or the slide animation moves, and placeCards() turns it into geometry. The
 * type's integer value serves as page number and as array index, so the enumerators must run from
 * 0 without gaps.
 */
#include "app/ui/mobile_login_post/setup_device_usage_cards.h"

#include "app/utils/loc_key.h"
#include "app/widget/kit_motion.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"mobile_setup_device"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Both heightForWidth() and paintEvent() of the card lay it out from these sizes, and each also
// has a literal 4 below the title and 8 below the picture; a change in one needs the same change
// in the other.
constexpr int kUsageCardPadding = 16;
constexpr int kUsageCardMinHeight = 160;
constexpr int kUsageCardPicture = 60;
constexpr int kUsageCardGap = 12;
constexpr qreal kUsageCardRadius = 16;
constexpr qreal kUsageCardBorder = 1.5;
constexpr qreal kUsageCardDimmed = 0.6;
constexpr qreal kUsageCardPictureOpacity = 0.33;
// A drag this far (in pages) past the chosen card moves to its neighbour.
constexpr qreal kUsageDragTurn = 0.2;
// A press that moves this far is a drag, not a click.
constexpr int kUsageDragStart = 8;
const QColor kUsageExtrasColour = KitColors::kTextLabel;

// The dots are laid out in this order, while cards and pages go by the enumerator's number, so the
// two orders have to agree for a dot to stand where its card does.
const std::array<DeviceUsageType, SetupDeviceUsageCards::kTypeCount> kUsageTypes = {
    DeviceUsageType::ONLY_PARENT, DeviceUsageType::ONLY_CHILD, DeviceUsageType::MIXED};

char16_t usagePicture(DeviceUsageType type) {
    switch (type) {
    case DeviceUsageType::ONLY_PARENT: return 0xe7fd;  // person
    case DeviceUsageType::ONLY_CHILD: return 0xeb41;   // child_care
    case DeviceUsageType::MIXED: return 0xf1a2;        // family_restroom
    }
    // Reached only by a value outside the enumerators; it falls back to the first picture.
    return 0xe7fd;
}

QFont usageTitleFont() { return KitFonts::bold(18); }
QFont usageSubtitleFont() { return KitFonts::regular(14); }
QFont usageExtrasFont() { return KitFonts::regular(13); }

// The extras laid out at `width`: our own texts, markdown without raw HTML.
void layOutUsageExtras(QTextDocument& document, const QString& text, int width) {
    document.setDefaultFont(usageExtrasFont());
    // A document brings a margin of its own by default, which would add to the card's padding and
    // to the measured height.
    document.setDocumentMargin(0);
    document.setMarkdown(text, QTextDocument::MarkdownNoHTML);
    // Set after the text, so that the size the caller reads next is that of the wrapped lines.
    document.setTextWidth(width);
}

int usageTextHeight(const QFont& font, const QString& text, int width) {
    // The height of 10000 only leaves room to grow: the width alone decides where lines break, and
    // the result is what the text really takes.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

// Fades the cards out towards both edges, over a tenth of the width each.
class UsageEdgeFade : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // Unpadded, so the pixmap is as wide as the strip and the gradient's shares are measured
        // from its true edges.
        QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        // The mask is painted in logical units: on a screen with a pixel ratio of 2, a pixmap 800
        // pixels wide is 400 wide here.
        const QSizeF size = pixmap.deviceIndependentSize();
        {
            // The inner block ends this painter before the pixmap is drawn; a pixmap must not be
            // used as a source while it is still being painted on.
            QPainter mask(&pixmap);
            // Keeps what the pixmap already shows and multiplies its opacity by that of the
            // gradient, so the cards fade into whatever lies behind the strip.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, size.width(), 0);
            fade.setColorAt(0, Qt::transparent);
            // Under DestinationIn only the stops' opacity counts, not their colour.
            fade.setColorAt(SetupDeviceUsageCards::kFadeShare, KitColors::kShadow);
            fade.setColorAt(1 - SetupDeviceUsageCards::kFadeShare, KitColors::kShadow);
            fade.setColorAt(1, Qt::transparent);
            mask.fillRect(QRectF(QPointF(0, 0), size), fade);
        }
        painter->drawPixmap(offset, pixmap);
    }
};

// The strip the cards slide in: as high as the tallest card at the page width.
class UsageViewport : public QWidget {
public:
    UsageViewport(std::function<int(int)> heightFor, QWidget* parent)
        : QWidget(parent), heightFor_(std::move(heightFor)) {
        // Fixed in height, so the layout gives the strip what heightForWidth() asks for and does
        // not stretch it when the window has room to spare.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor_(width); }
    // No real width is known here, so the hint assumes 400; once laid out, the height follows
    // heightForWidth().
    QSize sizeHint() const override { return {400, heightFor_(400)}; }
    // Lets the window become narrower than the hint.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    std::function<int(int)> heightFor_;
};

// A round chevron over a card edge; greyed when there is no page that way.
class UsageChevron : public QAbstractButton {
public:
    UsageChevron(char16_t glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setFixedSize(SetupDeviceUsageCards::kChevronSize, SetupDeviceUsageCards::kChevronSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Changes the colour only. A greyed chevron can still be pressed: the step is then clamped to
    // the page already chosen.
    void setGreyed(bool greyed) {
        greyed_ = greyed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the outline of width 1 falls wholly inside the widget
        // and is not clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(SetupDeviceUsageCards::kGreyed, 1));
        painter.setBrush(KitColors::kSurface);
        painter.drawEllipse(box);
        painter.setFont(MaterialIcons::font(24));
        painter.setPen(greyed_ ? SetupDeviceUsageCards::kGreyed : KitColors::kPrimary);
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph_));
        if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), width() / 2.0);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Enter clicks as well, but a held key turns just one page because its repeats are left to
        // the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    char16_t glyph_;
    bool greyed_ = false;
};

// A page dot: 10 across in its type's colour when chosen, else 8 across in grey.
class UsageDot : public QAbstractButton {
public:
    UsageDot(DeviceUsageType type, QWidget* parent) : QAbstractButton(parent), type_(type) {
        // Larger than the dot painted in it, which gives the pointer more to hit.
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        // The arrow keys on the cards do what the dots do.
        setFocusPolicy(Qt::NoFocus);
        // A click toggles a checkable button before clicked is emitted, so pressing the chosen dot
        // unchecks it for a moment; refreshLooks(), reached through choose(), checks it again.
        setCheckable(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = isChecked() ? 10 : 8;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? SetupDeviceUsageCard::colour(type_) : SetupDeviceUsageCards::kGreyed);
        painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    DeviceUsageType type_;
};

}  // namespace

// ---- One card ----

SetupDeviceUsageCard::SetupDeviceUsageCard(DeviceUsageType type, QWidget* parent)
    : QAbstractButton(parent), type_(type) {
    setObjectName(u"tid_usage_card_"_s + enumName(type));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    retranslate();
}

QColor SetupDeviceUsageCard::colour(DeviceUsageType type) {
    switch (type) {
    case DeviceUsageType::ONLY_PARENT: return KitColors::kPrimary;
    case DeviceUsageType::ONLY_CHILD: return KitColors::kOrange;
    case DeviceUsageType::MIXED: return KitColors::kPurple;
    }
    return KitColors::kPrimary;
}

QString SetupDeviceUsageCard::extras() const {
    switch (type_) {
    case DeviceUsageType::ONLY_PARENT: return loc(u"only_parent_extras"_s);
    case DeviceUsageType::ONLY_CHILD: return loc(u"only_child_extras"_s);
    case DeviceUsageType::MIXED: return loc(u"both_extras"_s);
    }
    return {};
}

void SetupDeviceUsageCard::retranslate() {
    setText(title(type_));
    setAccessibleName(title(type_));
    setAccessibleDescription(subtitle(type_));
    updateGeometry();
    update();
}

// Adds up the same blocks, in the same order, that paintEvent() draws. The picture takes only 52
// (60 - 8) of the content because it stands 8 above the card's bottom and so reaches 8 into the
// padding: the extras end 52 + 16 = 68 above the bottom, exactly where the picture begins. Content
// of 100 gives 132 with its padding and is raised to the minimum of 160.
int SetupDeviceUsageCard::heightForWidth(int width) const {
    // Kept positive, as a layout may ask about very small widths and a negative text width would
    // turn off wrapping in the document.
    const int inner = std::max(1, width - 2 * kUsageCardPadding);
    QTextDocument document;
    layOutUsageExtras(document, extras(), inner);
    const int content = usageTextHeight(usageTitleFont(), title(type_), inner) + 4 +
                        usageTextHeight(usageSubtitleFont(), subtitle(type_), inner) + kUsageCardGap +
                        qCeil(document.size().height()) + kUsageCardPicture - 8;
    return std::max(kUsageCardMinHeight, content + 2 * kUsageCardPadding);
}

void SetupDeviceUsageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stays in force for all that follows, so a card that is not chosen is dimmed as a whole, text
    // included.
    painter.setOpacity(isChecked() ? 1.0 : kUsageCardDimmed);
    const QColor colour = SetupDeviceUsageCard::colour(type_);
    // The pen is centred on the outline, so half its width is taken off each side to keep the
    // border inside the card.
    const QRectF box = QRectF(rect()).adjusted(kUsageCardBorder / 2, kUsageCardBorder / 2, -kUsageCardBorder / 2,
                                               -kUsageCardBorder / 2);
    painter.setPen(QPen(colour, kUsageCardBorder));
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(box, kUsageCardRadius, kUsageCardRadius);

    // The picture first, so the text lies over it.
    const qreal opacity = painter.opacity();
    // Multiplied, not replaced, so the picture of a dimmed card is fainter still: 0.6 * 0.33 gives
    // about 0.2. The card's own opacity is put back before the text.
    painter.setOpacity(opacity * kUsageCardPictureOpacity);
    painter.setFont(MaterialIcons::font(kUsageCardPicture));
    painter.setPen(colour);
    painter.drawText(QRect(width() - kUsageCardPicture - kUsageCardPadding, height() - kUsageCardPicture - 8,
                           kUsageCardPicture, kUsageCardPicture),
                     Qt::AlignCenter, MaterialIcons::glyph(usagePicture(type_)));
    painter.setOpacity(opacity);

    const int inner = width() - 2 * kUsageCardPadding;
    int y = kUsageCardPadding;
    painter.setFont(usageTitleFont());
    // Measured anew with the same font and width as in heightForWidth(), so each block starts
    // where the height calculation placed it.
    const int titleHeight = usageTextHeight(usageTitleFont(), title(type_), inner);
    painter.drawText(QRect(kUsageCardPadding, y, inner, titleHeight), Qt::TextWordWrap, title(type_));
    y += titleHeight + 4;
    painter.setFont(usageSubtitleFont());
    const int subtitleHeight = usageTextHeight(usageSubtitleFont(), subtitle(type_), inner);
    painter.drawText(QRect(kUsageCardPadding, y, inner, subtitleHeight), Qt::TextWordWrap, subtitle(type_));
    y += subtitleHeight + kUsageCardGap;

    QTextDocument document;
    layOutUsageExtras(document, extras(), inner);
    // A document's layout takes its text colour from the palette of the paint context, not from
    // the painter's pen, which still holds the type's colour used for the title and subtitle.
    QPalette palette;
    palette.setColor(QPalette::Text, kUsageExtrasColour);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette;
    painter.save();
    // The layout draws from the origin, so the painter is moved to where the extras start.
    painter.translate(kUsageCardPadding, y);
    document.documentLayout()->draw(&painter, context);
    painter.restore();

    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), kUsageCardRadius);
}

// ---- The cards ----

SetupDeviceUsageCards::SetupDeviceUsageCards(DeviceUsageType selected, QWidget* parent)
    : QWidget(parent), selected_(selected), position_(qreal(int(selected))) {
    setObjectName(u"tid_setup_device_usage_cards"_s);
    setAccessibleName(loc(u"usage_type_group"_s));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    viewport_ = new UsageViewport(
        [this](int width) {
            // The width placeCards() gives a card: a page less 8 on either side. The two must
            // agree, or texts would wrap differently from how they were measured.
            const int cardWidth = std::max(1, qRound(width * kPageShare) - 16);
            int height = 0;
            for (SetupDeviceUsageCard* card : cards_)
                if (card) height = std::max(height, card->heightForWidth(cardWidth));
            return height;
        },
        this);
    viewport_->setObjectName(u"tid_usage_cards_viewport"_s);
    viewport_->setGraphicsEffect(new UsageEdgeFade(viewport_));
    viewport_->installEventFilter(this);
    column->addWidget(viewport_);
    for (DeviceUsageType type : kUsageTypes) {
        // A child of the strip but in no layout: placeCards() alone sets its geometry. Being
        // inside the strip is also what makes the fade apply to it.
        auto* card = new SetupDeviceUsageCard(type, viewport_);
        cards_[std::size_t(type)] = card;
        card->installEventFilter(this);
        connect(card, &QAbstractButton::clicked, this, [this, type] { choose(int(type)); });
    }

    auto* dots = new QHBoxLayout;
    dots->setSpacing(0);
    dots->addStretch(1);
    for (DeviceUsageType type : kUsageTypes) {
        auto* dot = new UsageDot(type, this);
        dot->setObjectName(u"tid_usage_dot_"_s + enumName(type));
        dots_[std::size_t(type)] = dot;
        connect(dot, &QAbstractButton::clicked, this, [this, type] { choose(int(type)); });
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    column->addLayout(dots);

    // Over the edges of the cards, outside the fade.
    auto* previous = new UsageChevron(0xe5cb, this);  // chevron_left
    previous->setObjectName(u"tid_usage_previous"_s);
    connect(previous, &QAbstractButton::clicked, this, [this] { step(-1); });
    previous_ = previous;
    auto* next = new UsageChevron(0xe5cc, this);  // chevron_right
    next->setObjectName(u"tid_usage_next"_s);
    connect(next, &QAbstractButton::clicked, this, [this] { step(1); });
    next_ = next;

    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kPageMs);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toReal()); });

    // Tab reaches the chosen card; the arrow keys move between them.
    setFocusPolicy(Qt::NoFocus);
    // Both calls go through the cards, dots and chevrons without null checks, so they must come
    // after all of these have been made.
    retranslate();
    refreshLooks();
}

void SetupDeviceUsageCards::retranslate() {
    setAccessibleName(loc(u"usage_type_group"_s));
    for (SetupDeviceUsageCard* card : cards_) card->retranslate();
    // The cards are in no layout, so their own updateGeometry() does not reach the column; the
    // strip has to announce that its height may have changed with the new texts.
    viewport_->updateGeometry();
    for (DeviceUsageType type : kUsageTypes) dots_[std::size_t(type)]->setAccessibleName(title(type));
    previous_->setToolTip(loc(u"previous_usage_type"_s));
    previous_->setAccessibleName(loc(u"previous_usage_type"_s));
    next_->setToolTip(loc(u"next_usage_type"_s));
    next_->setAccessibleName(loc(u"next_usage_type"_s));
    placeCards();
}

// Does not emit chosen, so the owner can set the type without hearing its own change back;
// choose() is the way in for the user's actions.
void SetupDeviceUsageCards::setSelected(DeviceUsageType type) {
    // Asked before anything changes. Focus on a card follows the selection, so the arrow keys go
    // on working; focus elsewhere, such as on a chevron, is left where it is.
    const bool focused = std::any_of(cards_.begin(), cards_.end(), [](QWidget* card) { return card->hasFocus(); });
    selected_ = type;
    refreshLooks();
    if (focused) card(type)->setFocus(Qt::OtherFocusReason);
    slideTo(qreal(int(type)));
}

// Brings cards, dots and chevrons in line with selected_. It also undoes the toggle a click makes
// on the card already chosen, which would otherwise be left unchecked.
void SetupDeviceUsageCards::refreshLooks() {
    for (SetupDeviceUsageCard* card : cards_) {
        const bool chosen = card->type() == selected_;
        if (card->isChecked() != chosen) {
            card->setChecked(chosen);
            QAccessible::State changed;
            // Names the state that changed, not its new value, so it is true for the card losing
            // its check as well.
            changed.checked = true;
            QAccessibleStateChangeEvent event(card, changed);
            QAccessible::updateAccessibility(&event);
        }
        // Only the chosen card is a tab stop, so Tab passes the group in one step.
        card->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::NoFocus);
        card->update();
    }
    for (QAbstractButton* dot : dots_) dot->setChecked(dot == dots_[std::size_t(selected_)]);
    // The cast holds because the constructor puts nothing but a UsageChevron in either field.
    static_cast<UsageChevron*>(previous_)->setGreyed(previousGreyed());
    static_cast<UsageChevron*>(next_)->setGreyed(nextGreyed());
}

void SetupDeviceUsageCards::choose(int page) {
    // Lets callers pass a page beyond the ends: step(-1) on page 0 asks for -1 and gets 0. The
    // signal is sent even then, so a receiver must accept the same type twice in a row.
    page = std::clamp(page, 0, kTypeCount - 1);
    const auto type = DeviceUsageType(page);
    setSelected(type);
    Q_EMIT chosen(type);
}

void SetupDeviceUsageCards::step(int by) { choose(int(selected_) + by); }

void SetupDeviceUsageCards::slideTo(qreal page) {
    slide_->stop();
    // Without motion, or while the strip cannot be seen, it goes straight to the page.
    if (KitMotion::reduced() || !isVisible()) {
        setPosition(page);
        return;
    }
    // Starts from where the strip stands now, which may be between pages after a drag or a slide
    // cut short, so it does not jump.
    slide_->setStartValue(position_);
    slide_->setEndValue(page);
    slide_->start();
}

void SetupDeviceUsageCards::setPosition(qreal position) {
    // Counted in pages: 1.5 is halfway between the second and third card. Drags and slides both
    // pass here, so neither can pull the strip beyond its first or last card.
    position_ = std::clamp(position, 0.0, qreal(kTypeCount - 1));
    placeCards();
}

void SetupDeviceUsageCards::placeCards() {
    if (!viewport_) return;
    const int pageWidth = std::max(1, qRound(width() * kPageShare));
    const int cardHeight = viewport_->height();
    // The chosen page in the middle; its neighbours show at the faded edges.
    const qreal first = (width() - pageWidth) / 2.0 - position_ * pageWidth;
    for (std::size_t i = 0; i < cards_.size(); ++i)
        cards_[i]->setGeometry(qRound(first + qreal(i) * pageWidth) + 8, 0, pageWidth - 16, cardHeight);
    // The cards are placed within the strip but the chevrons within this widget, hence the strip's
    // own top is added.
    const int chevronTop = viewport_->y() + (cardHeight - kChevronSize) / 2;
    previous_->move(0, chevronTop);
    next_->move(width() - kChevronSize, chevronTop);
    previous_->raise();
    next_->raise();
}

void SetupDeviceUsageCards::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCards();
}

// The arrow keys on the chosen card (a button would move the focus with them instead).
bool SetupDeviceUsageCards::cardKeyPressed(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: step(-1); return true;
    case Qt::Key_Right: step(1); return true;
    case Qt::Key_Home: choose(0); return true;
    case Qt::Key_End: choose(kTypeCount - 1); return true;
    default: return false;
    }
}

// A drag over the cards moves them with the pointer; let go, they settle on the page
// the drag turned to. A press without a drag stays a click on the card.
bool SetupDeviceUsageCards::eventFilter(QObject* watched, QEvent* event) {
    // The cards take their height from the strip, which the layout can resize without this widget
    // changing size.
    if (watched == viewport_ && event->type() == QEvent::Resize) placeCards();
    auto* card = qobject_cast<SetupDeviceUsageCard*>(watched);
    if (!card) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (cardKeyPressed(static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        // The pointer takes over from a running slide wherever the strip happens to be.
        slide_->stop();
        // Global coordinates, because the card moves along with the drag and positions relative to
        // it would shift under the pointer.
        pressedAt_ = mouse->globalPosition().toPoint();
        positionAtPress_ = position_;
        dragging_ = false;
        // The press still goes to the button, which needs it to make a click if no drag follows.
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressedAt_ || !(mouse->buttons() & Qt::LeftButton)) break;
        const int dx = mouse->globalPosition().toPoint().x() - pressedAt_->x();
        // Tested only until the drag begins: a move of 7 is still a click, one of 8 is a drag, and
        // coming back near the start afterwards does not make it a click again.
        if (!dragging_ && std::abs(dx) < kUsageDragStart) break;
        dragging_ = true;
        // The button saw the press but will not see the release of a drag, so it is let up here.
        card->setDown(false);
        const qreal pageWidth = std::max(1.0, width() * kPageShare);
        // Moving the pointer left raises the position: half a page to the left adds 0.5 and brings
        // in the next card.
        setPosition(positionAtPress_ - dx / pageWidth);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool dragged = std::exchange(dragging_, false);
        pressedAt_.reset();
        if (!dragged) break;
        const qreal moved = position_ - positionAtPress_;
        // The nearest page at the press, since a press can stop a slide midway: 0.4 counts from
        // page 0.
        int page = qRound(positionAtPress_);
        // Past the threshold at least one page is turned, even where rounding gives none: 0.25
        // turns one page, 1.6 turns two. A drag of 0.2 or less keeps the page.
        if (moved > kUsageDragTurn) page += std::max(1, qRound(moved));
        if (moved < -kUsageDragTurn) page -= std::max(1, qRound(-moved));
        // Needed for an unchanged page too, as this is what slides the strip back into place; a
        // page beyond the ends is clamped there.
        choose(page);
        // The release is kept from the button, which could otherwise take the end of the drag for
        // a click on this card.
        return true;
    }
    case QEvent::Wheel: {
        // A trackpad's sideways swipe turns one page per swipe.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Scrolling that is mainly vertical is passed on, so a surrounding page can still use it,
        // and so is the momentum that runs on after the fingers have lifted.
        if (std::abs(delta.x()) <= std::abs(delta.y()) || wheel->phase() == Qt::ScrollMomentum) break;
        // One swipe sends many events; those arriving during the slide are swallowed without
        // turning another page.
        if (slide_->state() != QAbstractAnimation::Running) step(delta.x() < 0 ? 1 : -1);
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
