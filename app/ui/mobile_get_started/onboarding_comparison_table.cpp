/*
 * Lays out a head row and one row per item in a three-column grid, then paints the shading and the
 * row lines behind it. The constructor makes all child widgets once and leaves their sizes to the
 * grid; paintEvent() reads the cell rectangles back from that same grid, so the painting follows
 * whatever sizes the layout chose. The texts are fixed at construction, so a change of language or
 * items needs a new table.
 */
#include "app/ui/mobile_get_started/onboarding_comparison_table.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kComparisonPadding = 12;
// Used twice: as the grid's bottom margin and as the corner radius of the shading, so the lower
// curve falls in the empty strip below the last row and not behind a mark.
constexpr int kComparisonClosingStrip = 16;

// A plus or minus mark: the shipped picture when there is one, else drawn.
class OnboardingComparisonMark : public QWidget {
public:
    OnboardingComparisonMark(bool plus, QWidget* parent) : QWidget(parent), plus_(plus) {
        setFixedSize(OnboardingComparisonTable::kMarkSize, OnboardingComparisonTable::kMarkSize);
        const QString path = plus ? u":/assets/svgs/mobile_onboarding/comparable_plus.svg"_s
                                  : u":/assets/svgs/mobile_onboarding/comparable_minus.svg"_s;
        // The icon stays null unless the resource exists, and paintEvent() takes a null icon as
        // its cue to draw the mark by hand.
        if (QFile::exists(path)) icon_ = QIcon(path);
        setAccessibleName(plus ? u"Yes"_s : u"No"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!icon_.isNull()) {
            icon_.paint(&painter, rect());
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = plus_ ? KitColors::kOnColour : KitColors::withAlpha(KitColors::kOnColour, 60 / 255.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        painter.setPen(QPen(plus_ ? KitColors::kPrimary : KitColors::kOnColour, 2.5, Qt::SolidLine, Qt::RoundCap));
        // The centre is taken from a QRectF because QRect::center() rounds to whole pixels. For
        // the 32 pixel mark it is (16, 16), so the strokes run evenly from 10 to 22 inside the
        // circle.
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        if (plus_) painter.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
    }

private:
    bool plus_;
    QIcon icon_;
};

QLabel* comparisonText(const QString& text, QWidget* parent, bool bold, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFont(bold ? KitFonts::bold(16) : KitFonts::regular(15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    label->setPalette(palette);
    return label;
}

}  // namespace

OnboardingComparisonTable::OnboardingComparisonTable(const QString& productName, const QString& othersTitle,
                                                     const QStringList& items, QWidget* parent)
    : QWidget(parent), items_(items) {
    setObjectName(u"tid_compare_products_table"_s);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, kComparisonClosingStrip);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // The stretches share the width 3:1:1, so 500 pixels become about 300, 100 and 100 as long as
    // the cells' minimum widths allow it.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    grid->addWidget(new QWidget(this), 0, 0);
    auto* product = comparisonText(productName, this, true, Qt::AlignHCenter);
    // The label's margins count towards its height, which is why the height limit adds the padding
    // twice: with a line spacing of 20 it is 2 * 20 + 2 * 12 = 64 pixels.
    product->setContentsMargins(4, kComparisonPadding, 4, kComparisonPadding);
    // Two lines at most: the name breaks where it has a blank.
    product->setMaximumHeight(product->fontMetrics().lineSpacing() * 2 + 2 * kComparisonPadding);
    grid->addWidget(product, 0, 1);
    grid->addWidget(comparisonText(othersTitle, this, false, Qt::AlignHCenter), 0, 2);

    for (int row = 0; row < items_.size(); ++row) {
        auto* text = comparisonText(items_[row], this, false, Qt::AlignLeft);
        text->setContentsMargins(kComparisonPadding, kComparisonPadding, kComparisonPadding, kComparisonPadding);
        text->setObjectName(u"tid_compare_row_%1"_s.arg(row));
        rowLabels_.push_back(text);
        grid->addWidget(text, row + 1, 0);
        // Row 0 holds the titles, so item `row` lies in grid row `row + 1`; paintEvent() counts
        // the same way.
        grid->addWidget(new OnboardingComparisonMark(true, this), row + 1, 1, Qt::AlignCenter);
        grid->addWidget(new OnboardingComparisonMark(false, this), row + 1, 2, Qt::AlignCenter);
    }
}

void OnboardingComparisonTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cast relies on the constructor having installed a QGridLayout; another kind of layout
    // would have to change both places.
    auto* grid = static_cast<QGridLayout*>(layout());
    const QRect productCell = grid->cellRect(0, 1);
    if (!productCell.isValid()) return;
    // The product's column is shaded from its head down to a strip with curved lower corners.
    const qreal radius = kComparisonClosingStrip;
    QPainterPath column;
    // The shading reaches down to the widget's full height rather than to the last cell, so it
    // takes in the bottom margin too.
    const QRectF shaded(productCell.left(), productCell.top(), productCell.width(), height() - productCell.top());
    column.addRoundedRect(shaded, radius, radius);
    painter.fillPath(column, KitColors::withAlpha(KitColors::kOnColour, 40 / 255.0));
    // Thin translucent lines between the rows.
    painter.setPen(QPen(KitColors::withAlpha(KitColors::kOnColour, 70 / 255.0), 1));
    // Starting at row 1 puts a line above each item, the first of them under the titles, and none
    // below the last item. The half pixel centres the one pixel pen on a pixel row, which keeps
    // the line sharp under antialiasing.
    for (int row = 1; row <= int(items_.size()); ++row) {
        const QRect cell = grid->cellRect(row, 0);
        if (!cell.isValid()) continue;
        painter.drawLine(QPointF(0, cell.top() + 0.5), QPointF(width(), cell.top() + 0.5));
    }
}
