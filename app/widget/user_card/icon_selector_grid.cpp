/*
 * Lets the user pick an icon and, if asked for, a background colour, with a large preview of the
 * pair. One flat model holds the colours first and the icons after them; two list views share it,
 * each hiding the rows that belong to the other. A click or a key press emits chosen, the grid
 * turns the row into a colour or an icon, and changed() passes the new selection to the model and
 * repaints the preview. The inline form reports each choice at once, while the popup form reports
 * on Apply and then closes.
 */
#include "app/widget/user_card/icon_selector_grid.h"

#include "app/constants/mode_icons.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/panel_close_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSelectorColumns = 6;
// Leaves room for the focus ring, which is drawn 2 pixels outside the cell with a 2 pixel pen and
// so reaches 3 pixels out. A smaller inset would let the ring be cut off or run into the next
// cell.
constexpr int kIconSelectorCellInset = 4;
constexpr int kIconSelectorRing = 3;
constexpr int kIconSelectorGlyph = 30;
constexpr char16_t kIconSelectorCircleGlyph = 0xef4a;  // "circle"

// HexArgb yields "#AARRGGBB" and mid(1) drops the "#", so opaque red becomes "FFFF0000". The test
// ids use this form bare, and the tooltip puts the "#" back.
QString iconSelectorColorName(const QColor& color) { return color.name(QColor::HexArgb).toUpper().mid(1); }

// One cell: a round tile with a ring when it is the chosen one, and a focus ring while
// the keyboard is on it.
class IconSelectorCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = IconSelectorModel::Kind(index.data(IconSelectorModel::KindRole).toInt());
        const bool selected = index.data(IconSelectorModel::SelectedRole).toBool();
        const QColor color = index.data(IconSelectorModel::ColorRole).value<QColor>();
        // A 60 by 60 cell gives a side of 52, and after the 5 pixel inset below a tile of 42.
        // There the glyph is 30 on a colour, by the cap, and 25 on an icon, by the 0.6 factor.
        const int side = std::min(option.rect.width(), option.rect.height()) - 2 * kIconSelectorCellInset;
        // Leaves before save(), so there is no painter state to restore.
        if (side <= 0) return;
        // QRect::center() names a whole pixel; the added half moves the centre to the middle of
        // that pixel.
        const QRectF cell(option.rect.center().x() - side / 2.0 + 0.5, option.rect.center().y() - side / 2.0 + 0.5,
                          side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            // A colour is ringed in itself, an icon in a faint shadow tone, since its tile has no
            // colour of its own to repeat.
            const QColor ring =
                kind == IconSelectorModel::Kind::color ? color : KitColors::withAlpha(KitColors::kShadow, 0.1);
            painter->setPen(QPen(ring, kIconSelectorRing));
            painter->setBrush(Qt::NoBrush);
            // The pen straddles the line it follows, so moving the ellipse in by half its width
            // keeps the whole ring inside the cell.
            const qreal half = kIconSelectorRing / 2.0;
            painter->drawEllipse(cell.adjusted(half, half, -half, -half));
        }
        // Ring width plus a 2 pixel gap. It applies to unselected cells too, so a tile keeps its
        // size when it is chosen.
        const qreal inner = kIconSelectorRing + 2;
        const QRectF tile = cell.adjusted(inner, inner, -inner, -inner);
        painter->setPen(Qt::NoPen);
        if (kind == IconSelectorModel::Kind::color) {
            painter->setBrush(color);
            painter->drawEllipse(tile);
            PicturePainter::drawGlyph(*painter, tile, kIconSelectorCircleGlyph,
                                      std::min(kIconSelectorGlyph, int(tile.width())), color);
        } else {
            painter->setBrush(KitColors::kBorder);
            painter->drawEllipse(tile);
            PicturePainter::drawGlyph(*painter, tile, char16_t(index.data(IconSelectorModel::GlyphRole).toUInt()),
                                      std::min(kIconSelectorGlyph, int(tile.width() * 0.6)),
                                      KitColors::withAlpha(KitColors::kTextInk, 0.5));
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(KitColors::kPrimary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(cell.adjusted(-2, -2, 2, 2));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return option.rect.size().isValid() ? option.rect.size() : QSize(48, 48);
    }
};

// The chosen pair, large: the icon on the chosen colour.
class IconSelectorPreview : public QWidget {
public:
    // The preview keeps no copy of the choice: it asks the callback at each paint, so update() is
    // enough to refresh it. The callback must stay callable for as long as the widget can paint.
    IconSelectorPreview(std::function<IconChoice()> choice, QColor iconColor, QColor border, QWidget* parent)
        : QWidget(parent), choice_(std::move(choice)), iconColor_(iconColor), border_(border) {
        setObjectName(u"tid_icon_selector_preview"_s);
        setFixedSize(kSide, kSide);
    }
    // A 56 pixel glyph with 24 pixels of padding on either side, 104 in all; paintEvent uses the
    // same two numbers, so change them together.
    static constexpr int kSide = 56 + 2 * 24;

protected:
    void paintEvent(QPaintEvent*) override {
        const IconChoice choice = choice_();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(border_, 1));
        // Without a chosen colour only the border and the glyph show.
        painter.setBrush(choice.color.value_or(QColor(Qt::transparent)));
        // The radius exceeds half the side, and Qt limits it to that half, so the box comes out as
        // a circle.
        painter.drawRoundedRect(box, 64, 64);
        if (const auto glyph = ModeIcons::glyphFor(choice.icon))
            PicturePainter::drawGlyph(painter, box.adjusted(24, 24, -24, -24), *glyph, 56, iconColor_);
    }

private:
    std::function<IconChoice()> choice_;
    QColor iconColor_;
    QColor border_;
};

QFrame* iconSelectorDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, KitColors::kBorder);
    line->setPalette(palette);
    return line;
}

}  // namespace

IconSelectorModel::IconSelectorModel(bool showColors, QObject* parent)
    : QAbstractListModel(parent), showColors_(showColors) {}

int IconSelectorModel::colorCount() { return int(ModeIcons::colors().size()); }
int IconSelectorModel::iconCount() { return int(ModeIcons::icons().size()); }

// A list model has no children, so a valid parent must report zero rows.
int IconSelectorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colorRows() + iconCount();
}

QVariant IconSelectorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    if (kindAt(row) == Kind::color) {
        const QColor& color = ModeIcons::colors()[size_t(row)];
        switch (role) {
        case KindRole: return int(Kind::color);
        case ColorRole: return color;
        // Compares the 8-bit ARGB values. A selected colour that is not in the palette matches no
        // row, so no colour cell gets a ring.
        case SelectedRole: return color_ && color_->rgba() == color.rgba();
        case TidRole: return QString(u"tid_icon_selector_color_"_s + iconSelectorColorName(color));
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: return QString(u'#' + iconSelectorColorName(color));
        default: return {};
        }
    }
    // Icons are numbered from zero after the colour rows: with 12 colours, row 15 is icon 3.
    const int n = row - colorRows();
    const ModeIcons::Icon& icon = ModeIcons::icons()[size_t(n)];
    switch (role) {
    case KindRole: return int(Kind::icon);
    case GlyphRole: return uint(icon.glyph);
    // An empty iconIndex_ equals no number, so then no icon is marked.
    case SelectedRole: return iconIndex_ == n;
    case TidRole: return QString(u"tid_icon_selector_icon_"_s + icon.name);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return QString(icon.name).replace(u'_', u' ');
    default: return {};
    }
}

// Replaces both halves of the selection; an empty value clears that mark. The old and new cells
// may lie anywhere in the list, so the signal covers the full range, limited to SelectedRole. The
// row check avoids building invalid indexes for an empty model.
void IconSelectorModel::setSelection(std::optional<QColor> color, std::optional<int> iconIndex) {
    color_ = std::move(color);
    iconIndex_ = iconIndex;
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

IconSelectorGridView::IconSelectorGridView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(0);
    // The chosen cell is the model's SelectedRole, not Qt's selection, which would be a second
    // state to keep in step.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither bar is needed, as fitToWidth() makes the view tall enough for its rows; any
    // scrolling is left to a container.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new IconSelectorCellDelegate(this));
    // Clicks leave through the same signal that keyPressEvent() emits, so listeners handle mouse
    // and keyboard alike.
    connect(this, &QAbstractItemView::clicked, this, &IconSelectorGridView::chosen);
}

// Limits this view to rows first to first + count - 1 of the shared model: first 12 and count 30
// show rows 12 to 41. Set the model beforehand, because without one the loop hides nothing.
void IconSelectorGridView::showRows(int first, int count) {
    first_ = first;
    count_ = count;
    for (int row = 0; model() && row < model()->rowCount(); ++row)
        setRowHidden(row, row < first || row >= first + count);
    fitToWidth();
}

int IconSelectorGridView::cellSide() const {
    // The list lays a row out only while the next cell ends strictly inside the
    // viewport: six cells take a little less than the whole width.
    return std::max(24, (viewport()->width() - 2) / kIconSelectorColumns);
}

// The row count rounds up: 13 cells need (13 + 5) / 6 = 3 rows. With a viewport 400 wide a cell is
// 398 / 6 = 66, so the view becomes 198 high. Setting the height can trigger another resizeEvent,
// but at an unchanged width the result is the same, so the calls settle.
void IconSelectorGridView::fitToWidth() {
    const int side = cellSide();
    setGridSize(QSize(side, side));
    setIconSize(QSize(side, side));
    const int rows = (count_ + kIconSelectorColumns - 1) / kIconSelectorColumns;
    setFixedHeight(rows * side);
}

void IconSelectorGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitToWidth();
}

// A current cell that is still shown is kept, so tabbing back returns to it. The choice is made
// before the base handler runs, since that one picks a cell itself when none is current.
void IconSelectorGridView::focusInEvent(QFocusEvent* event) {
    // The keyboard starts on the first cell shown, not on a hidden row.
    if (model() && count_ > 0 && (!currentIndex().isValid() || isRowHidden(currentIndex().row())))
        setCurrentIndex(model()->index(first_, 0));
    QListView::focusInEvent(event);
}

void IconSelectorGridView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A hidden current row belongs to the other view and must not be chosen from here; the key
        // then goes on to the base class.
        if (currentIndex().isValid() && !isRowHidden(currentIndex().row())) {
            Q_EMIT chosen(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // The panel around decides what Esc does.
        event->ignore();
        return;
    default: break;
    }
    QListView::keyPressEvent(event);
}

// The two selected values read the stored options_, because the parameter has already been moved
// from; options_ must therefore stay declared before them in the class.
IconSelectorGrid::IconSelectorGrid(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selectedIcon_(options_.icon), selectedColor_(options_.bgColor) {
    setObjectName(u"tid_icon_selector_grid"_s);
    const bool popup = options_.viewType == IconSelectorViewType::POPUP;
    model_ = new IconSelectorModel(options_.showColors, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(popup ? 16 : 0, popup ? 16 : 0, popup ? 16 : 0, popup ? 16 : 0);
    column->setSpacing(0);

    if (popup) {
        auto* header = new QHBoxLayout();
        auto* title = new QLabel(locText(u"edit_mode_image"_s, u"overlay_title"_s), this);
        title->setObjectName(u"edit_mode_image::overlay_title"_s);
        title->setFont(KitFonts::bold(24));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, KitColors::kText);
        title->setPalette(palette);
        header->addWidget(title, 1);
        auto* close = new PanelCloseButton(u"tid_close_edit_mode_image_overlay"_s, this);
        connect(close, &QPushButton::clicked, this, [this] { closePanel(); });
        header->addWidget(close);
        column->addLayout(header);
        column->addSpacing(12);
        column->addWidget(iconSelectorDivider(this));
    }

    auto* content = new QWidget(this);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addSpacing(32);
    // The callback captures this, which is sound because the preview is a descendant of the grid
    // and is destroyed with it.
    preview_ = new IconSelectorPreview([this] { return choice(); }, options_.iconColor.value_or(KitColors::kOnColour),
                                       options_.borderColor.value_or(KitColors::kOnColour), content);
    contentColumn->addWidget(preview_, 0, Qt::AlignHCenter);
    contentColumn->addSpacing(32);

    // The model has to be set before showRows(), which hides rows in it. Both views use the same
    // model_, so a single setSelection() updates the rings in both.
    auto makeView = [this, content](const QString& name, int first, int count) {
        auto* view = new IconSelectorGridView(content);
        view->setObjectName(name);
        view->setModel(model_);
        view->showRows(first, count);
        connect(view, &IconSelectorGridView::chosen, this, &IconSelectorGrid::choose);
        return view;
    };
    if (options_.showColors) {
        colorView_ = makeView(u"tid_icon_selector_colors"_s, 0, model_->colorRows());
        colorView_->setAccessibleName(u"colours"_s);
        contentColumn->addWidget(colorView_);
    }
    auto* divider = new QWidget(content);
    auto* dividerRow = new QVBoxLayout(divider);
    dividerRow->setContentsMargins(8, 16, 8, 16);
    dividerRow->addWidget(iconSelectorDivider(divider));
    contentColumn->addWidget(divider);
    iconView_ = makeView(u"tid_icon_selector_icons"_s, model_->colorRows(), IconSelectorModel::iconCount());
    iconView_->setAccessibleName(u"icons"_s);
    contentColumn->addWidget(iconView_);
    contentColumn->addStretch(1);
    // Marks the initial choice directly rather than through changed(), so building the grid does
    // not call onChanged.
    model_->setSelection(selectedColor_, ModeIcons::indexOf(selectedIcon_));

    if (!popup) {
        column->addWidget(content);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_icon_selector_scroll"_s);
    // The content follows the width of the scroll area, which resizes the views and makes them
    // recompute their cells; only the height is left to scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setMinimumWidth(400);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 16, 0, 0);
    buttons->setSpacing(8);
    // Closes without calling onChanged, so what was picked in the popup is dropped.
    buttons->addWidget(new ProgressButton({.testId = u"global::cancel"_s,
                                           .onPressed = [this] { closePanel(); },
                                           .style = ButtonStyles::SECONDARY(),
                                           .text = locText(u"global"_s, u"cancel"_s)},
                                          this),
                       1);
    buttons->addWidget(new ProgressButton({.testId = u"global::apply"_s,
                                           .onPressed =
                                               [this] {
                                                   // The caller may close the panel itself while it takes the choice.
                                                   QPointer<IconSelectorGrid> self(this);
                                                   if (options_.onChanged) options_.onChanged(choice());
                                                   // A null self means the callback destroyed the grid,
                                                   // and closePanel() would then run on a dead object.
                                                   // If the grid survives but its layer has already
                                                   // finished, closePanel() does nothing more.
                                                   if (self) closePanel();
                                               },
                                           .style = ButtonStyles::PRIMARY(),
                                           .text = locText(u"global"_s, u"apply"_s)},
                                          this),
                       1);
    column->addLayout(buttons);
}

// Serves both views: they send rows of the shared model, so the row alone tells a colour from an
// icon.
void IconSelectorGrid::choose(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (model_->kindAt(index.row()) == IconSelectorModel::Kind::color)
        chooseColor(index.row());
    else
        chooseIcon(index.row() - model_->colorRows());
}

void IconSelectorGrid::chooseColor(int n) {
    if (n < 0 || n >= model_->colorRows()) return;
    selectedColor_ = ModeIcons::colors()[size_t(n)];
    changed();
}

// The icon is kept as its storedCodePoint, the form options_.icon arrives in and
// ModeIcons::indexOf() looks up, not as its place in the list.
void IconSelectorGrid::chooseIcon(int n) {
    if (n < 0 || n >= IconSelectorModel::iconCount()) return;
    selectedIcon_ = ModeIcons::icons()[size_t(n)].storedCodePoint;
    changed();
}

// Runs after a selected value has been stored. The callback comes last, so the caller finds the
// model already up to date. Choosing the same cell again reports again, as nothing compares the
// old value with the new; a popup waits for Apply instead.
void IconSelectorGrid::changed() {
    model_->setSelection(selectedColor_, ModeIcons::indexOf(selectedIcon_));
    preview_->update();
    if (options_.viewType == IconSelectorViewType::INLINE && options_.onChanged) options_.onChanged(choice());
}

// Does nothing when no popup layer holds the grid, and the finished() check keeps a layer from
// being finished twice.
void IconSelectorGrid::closePanel() {
    if (auto* layer = BlurredPopup::containing(this); layer && !layer->finished()) layer->finish();
}
