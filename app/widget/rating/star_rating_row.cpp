/*
 * Lays out five tool buttons whose glyphs follow a stored rating. A click goes out through the
 * callback and changes nothing here; the glyphs change when setRating is called, which clamps the
 * number and redraws them. One event filter, shared by the five buttons, turns the arrow keys into
 * focus moves.
 */
#include "app/widget/rating/star_rating_row.h"

#include "app/extensions/string_extensions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kStarRowFilledGlyph = 0xe838;   // star
constexpr char16_t kStarRowOutlineGlyph = 0xe83a;  // star_border

}  // namespace

StarRatingRow::StarRatingRow(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(options_.size);
    for (int i = 0; i < 5; ++i) {
        auto* star = new QToolButton(this);
        star->setObjectName(options_.idPrefix + QString::number(i + 1));
        star->setAutoRaise(true);
        star->setFont(icons);
        star->setAccessibleName(StringExtensions::inject(options_.nameFormat, QString::number(i + 1)));
        star->setToolTip(star->accessibleName());
        star->setFocusPolicy(Qt::StrongFocus);
        star->installEventFilter(this);
        QPalette palette = star->palette();
        palette.setColor(QPalette::ButtonText, options_.color);
        star->setPalette(palette);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        // Index 0 reports star 1.
        connect(star, &QToolButton::clicked, this, [this, i] {
            if (options_.onPressed) options_.onPressed(i + 1);
        });
        stars_[i] = star;
        row->addWidget(star);
    }
    paintStars();
}

QAbstractButton* StarRatingRow::star(int number) const {
    return number >= 1 && number <= 5 ? stars_[number - 1] : nullptr;
}

void StarRatingRow::setRating(int stars) {
    // Out-of-range ratings are pulled in, not refused: 7 is stored as 5 and -2 as 0.
    rating_ = std::clamp(stars, 0, 5);
    paintStars();
}

bool StarRatingRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        for (int i = 0; step != 0 && i < 5; ++i)
            if (stars_[i] == watched) {
                // At the ends the clamp keeps the focus in place: Right on the fifth star gives
                // clamp(5, 0, 4) = 4. The key is consumed even then, so the button's own key
                // handling does not see it.
                stars_[std::clamp(i + step, 0, 4)]->setFocus(Qt::TabFocusReason);
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void StarRatingRow::paintStars() {
    // With a rating of 3, indexes 0, 1 and 2 are filled and 3 and 4 are outlined.
    for (int i = 0; i < 5; ++i)
        stars_[i]->setText(QString(QChar(i < rating_ ? kStarRowFilledGlyph : kStarRowOutlineGlyph)));
}
