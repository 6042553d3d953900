/*
 * Supplies the pieces a card is put together from: small queries on the activity data, labels that
 * shorten their text, a clickable frame and a picture tile. The labels keep the full text and cut
 * it afresh on each resize, while their size hints are measured from the full text. The frame
 * sends keys and clicks through open(), whose result decides whether the event is used up or
 * passed on. The picture holds no pixels of its own: each paint asks the picture painter for the
 * current content, and a network picture only triggers the repaint.
 */
#include "app/widget/activity_cards/activity_card_parts.h"

#include "app/widget/activity_cards/activity_stateless_widgets.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
// A label that elides its text to the width it is given.
class ActivityCardElidedLabel : public QLabel {
public:
    // The text is fixed here: a later setText through the QLabel pointer would be overwritten from
    // full_ at the next resize. The accessible name keeps the uncut text for screen readers.
    ActivityCardElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    QSize sizeHint() const override {
        // Measured from full_, not from the text on show. Otherwise an elided label would ask for
        // its shortened width and not grow back when there is room.
        return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
    }
    // A small minimum lets a layout squeeze the label; QLabel's own would hold it at the width of
    // its text.
    QSize minimumSizeHint() const override { return {20, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString full_;
};
// A label of at most two lines; the second ends in an ellipsis when the text needs more.
class ActivityCardTwoLineLabel : public QLabel {
public:
    ActivityCardTwoLineLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setAccessibleName(text);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QLabel::setText(text);
    }
    QSize sizeHint() const override {
        const int lines = fontMetrics().horizontalAdvance(full_) > std::max(width(), 1) && width() > 0 ? 2 : 1;
        return {fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().lineSpacing() * lines};
    }
    QSize minimumSizeHint() const override { return {20, fontMetrics().lineSpacing()}; }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same test as twoLines, so the second line has its height whenever a line break is
    // put in.
    int heightForWidth(int width) const override {
        return fontMetrics().lineSpacing() * (fontMetrics().horizontalAdvance(full_) > width ? 2 : 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::setText(twoLines(width()));
        QLabel::resizeEvent(event);
    }

private:
    QString twoLines(int width) const {
        const QFontMetrics metrics = fontMetrics();
        if (metrics.horizontalAdvance(full_) <= width) return full_;
        // The longest run of whole words that fits the first line, the rest elided.
        qsizetype cut = full_.size();
        while (cut > 0 && metrics.horizontalAdvance(full_.left(cut)) > width) {
            // Steps back one space at a time. If only "Feed the" of "Feed the cat" fits, cut goes
            // from 12 to 8, the first line is "Feed the" and the trimmed rest is "cat". Where no
            // space is left, it drops single characters, so an overlong word is split. The loop's
            // cut > 0 keeps the search start from going negative, which lastIndexOf would count
            // from the end.
            const qsizetype space = full_.lastIndexOf(u' ', cut - 1);
            cut = space > 0 ? space : cut - 1;
        }
        // Not even one character fits, so a single elided line is all that can be shown.
        if (cut <= 0) return metrics.elidedText(full_, Qt::ElideRight, width);
        return full_.left(cut) + u'\n' + metrics.elidedText(full_.mid(cut).trimmed(), Qt::ElideRight, width);
    }

    QString full_;
};
}  // namespace

QLabel* ActivityCardParts::twoLineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new ActivityCardTwoLineLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws plain text in the WindowText role.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// An avatar with id 42 is taken when smartIds holds "avat_42"; entries without that prefix match
// nobody. Because the loop runs over the avatars, a repeated smart id does not repeat the avatar.
std::vector<Avatar> ActivityCardParts::assigneesOf(const std::vector<Avatar>& avatars, const QStringList& smartIds) {
    std::vector<Avatar> assigned;
    for (const Avatar& avatar : avatars)
        if (smartIds.contains(u"avat_"_s + avatar.id)) assigned.push_back(avatar);
    return assigned;
}

std::pair<int, int> ActivityCardParts::checklistProgress(const ActivityInstance& content) {
    int ticked = 0;
    // An item whose tick was never set counts as unticked but still adds to the total: true, false
    // and unset give {1, 3}.
    for (const auto& item : content.checklist) ticked += item.second.value_or(false) ? 1 : 0;
    return {ticked, int(content.checklist.size())};
}

bool ActivityCardParts::hasConsequences(const Activity& activity) {
    // The rule id counts by being set at all, whatever it holds; an unset no-rewards flag counts
    // as false.
    return activity.consequencesModeRuleId.has_value() || activity.consequencesNoRewards.value_or(false);
}

QLabel* ActivityCardParts::elidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new ActivityCardElidedLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QWidget* ActivityCardParts::assigneesRow(const std::vector<Avatar>& assignees, QWidget* parent) {
    if (assignees.empty()) return nullptr;
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new AvatarImageWidgetNew({.avatar = assignees.front(), .size = 20}, row));
    auto* name = elidedLabel(assignees.front().name, KitFonts::regular(12), KitColors::kTextSecondary, row);
    name->setObjectName(u"tid_activity_avatar_"_s + assignees.front().name);
    layout->addWidget(name);
    if (assignees.size() > 1) {
        // With three assignees this reads "+2 other". The early return for an empty list also
        // keeps front() valid.
        auto* others = new QLabel(u"+"_s + QString::number(assignees.size() - 1) + u" other"_s, row);
        others->setObjectName(u"tid_activity_others_avatars"_s);
        others->setFont(KitFonts::regular(12));
        QPalette palette = others->palette();
        palette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
        others->setPalette(palette);
        layout->addWidget(others);
    }
    return row;
}

ActivityCardFrame::ActivityCardFrame(Look look, std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), onOpen_(std::move(onOpen)) {
    setFocusPolicy(Qt::StrongFocus);
    if (onOpen_) setCursor(Qt::PointingHandCursor);
}

void ActivityCardFrame::setLook(Look look) {
    look_ = std::move(look);
    update();
}

void ActivityCardFrame::setOnOpen(std::function<void()> onOpen) {
    onOpen_ = std::move(onOpen);
    setCursor(onOpen_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The result tells the key and mouse handlers whether to stop. On false they fall back to QWidget,
// which ignores the event so that the parent can have it.
bool ActivityCardFrame::open() {
    if (!onOpen_) return false;
    onOpen_();
    return true;
}

void ActivityCardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 1 leaves room for the focus pen: 2 wide and centred on the path, it reaches 1
    // outwards, just to the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look_.radius, look_.radius);
    painter.fillPath(path, look_.fill);
    painter.setPen(QPen(hasFocus() ? KitColors::kFilterBlue : look_.border, hasFocus() ? 2 : 1));
    painter.drawPath(path);
}

void ActivityCardFrame::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && open()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActivityCardFrame::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the card before the release does not open it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open()) return;
    QWidget::mouseReleaseEvent(event);
}

void ActivityCardFrame::focusInEvent(QFocusEvent* event) {
    // paintEvent picks the pen by hasFocus(), so a change of focus in either direction needs a
    // repaint.
    update();
    QWidget::focusInEvent(event);
}

void ActivityCardFrame::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

ActivityCardPicture::ActivityCardPicture(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // Side 0: as wide as the card gives it.
    if (options_.side > 0)
        setFixedSize(sizeHint());
    else
        setFixedHeight(options_.height.value_or(48));
    const QString reference = options_.reference.value_or(QString()).trimmed();
    // Empty and built-in references leave network_ null. paintEvent trims the reference in the
    // same way, so both judge the same string.
    if (!reference.isEmpty() && !PicturePainter::isInAppImage(reference)) {
        network_ = new NetworkPicture([this] { update(); }, this);
        network_->follow(reference);
    }
}

// Without a height the picture is square: side 48 gives 48 by 48, and with height 64 it is 48 by
// 64. For side 0 the fixed height from the constructor outweighs this hint.
QSize ActivityCardPicture::sizeHint() const { return {options_.side, options_.height.value_or(options_.side)}; }

void ActivityCardPicture::paintEvent(QPaintEvent*) {
    const QString reference = options_.reference.value_or(QString()).trimmed();
    const QRectF tile(rect());
    const auto drawInto = [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        const PicturePainter::TileContent content =
            PicturePainter::tileContent(reference.isEmpty(), reference, network_);
        // The loading mark is limited by the tile and by 80: a tile 48 wide passes 48, one 300
        // wide passes 80.
        const QPainterPath rounded =
            PicturePainter::drawTile(painter, tile, options_.radius,
                                     KitColors::withAlpha(KitColors::kActivityBrand, 0.2), content, reference, network_,
                                     {.placeholderGlyph = options_.placeholderGlyph,
                                      .loadingSide = std::min<qreal>(80, tile.width()),
                                      .brokenGlyph = options_.brokenGlyph,
                                      .brokenColor = KitColors::kOnColour});
        if (options_.veil) painter.fillPath(rounded, KitColors::withAlpha(KitColors::kActivityVeil, 0.5));
    };
    QPainter painter(this);
    if (options_.grey) {
        const qreal ratio = devicePixelRatioF();
        // The canvas is in device pixels, 96 by 96 for a 48 tile at ratio 2; setting the ratio on
        // it lets drawInto keep using widget coordinates. A new QImage has undefined content, so
        // it is cleared to transparent first.
        QImage canvas(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(0);
        {
            // The inner scope ends this painter before the canvas is read for greying.
            QPainter inner(&canvas);
            drawInto(inner);
        }
        painter.drawImage(QPointF(0, 0), ActivityImageWidgetNew::toGrey(canvas));
    } else {
        drawInto(painter);
    }
    // Drawn after the grey step, so the badge keeps its colour on a greyed picture, while the veil
    // inside drawInto is greyed along with it.
    if (options_.calendarBadge) {
        painter.setRenderHint(QPainter::Antialiasing);
        // For a tile 48 wide, side is 17.28, the circle is 15.28 across and ends exactly at the
        // right and bottom edges, and the glyph size is int(10.368) = 10. Below about 39 the floor
        // of 14 applies.
        const qreal side = std::max<qreal>(14, tile.width() * 0.36);
        const QRectF badge(tile.right() - side + 2, tile.bottom() - side + 2, side - 2, side - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kActivityBrand);
        painter.drawEllipse(badge);
        PicturePainter::drawGlyph(painter, badge, ActivityStatelessWidgets::kCalendarGlyph, int(side * 0.6),
                                  KitColors::kOnColour);
    }
}
