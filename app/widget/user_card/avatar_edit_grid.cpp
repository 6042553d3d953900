/*
 * Lets a member pick a colour and a picture from two grids and shows the result in a preview above
 * them. A click reaches chooseColor() or onPictureChosen(); a changed choice goes into the copy
 * avatar_, then refresh() writes the selection marks into both models and rebuilds the preview,
 * and report() tells the caller in the inline view. Uploading runs through pickImage() in two
 * asynchronous steps, with picking_ and uploading_ barring a second start. The cell delegates read
 * upload and loading state directly from the grid and the shared loader, so refresh() must also
 * prompt a repaint of the custom cell.
 */
#include "app/widget/user_card/avatar_edit_grid.h"

#include "app/constants/avatar_palette.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_user_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// kAvatarCellValue holds a QColor in colour cells and a string in picture cells. kAvatarCellState
// is only a counter that refresh() raises; the delegate does not read it.
enum AvatarCellRole { kAvatarCellKind = Qt::UserRole + 1, kAvatarCellValue, kAvatarCellSelected, kAvatarCellState };
enum class AvatarCellKind { color, none, custom, builtIn };

constexpr char16_t kNotInterestedGlyph = 0xe033;
constexpr char16_t kImageSearchGlyph = 0xe43f;

// Draws the colour and picture cells as the member's round picture draws itself.
class AvatarEditCellDelegate : public QStyledItemDelegate {
public:
    // Both pointers are borrowed. The grid creates its loader before either delegate, so custom is
    // already set here.
    AvatarEditCellDelegate(const AvatarEditGrid* grid, const NetworkPicture* custom, QObject* parent)
        : QStyledItemDelegate(parent), grid_(grid), custom_(custom) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return option.decorationSize;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = static_cast<AvatarCellKind>(index.data(kAvatarCellKind).toInt());
        const bool selected = index.data(kAvatarCellSelected).toBool();
        // The drawing is a centred square one pixel inside the cell: a cell of 60 by 48 gives a
        // square of 46.
        const qreal side = std::min(option.rect.width(), option.rect.height());
        const QRectF cell(option.rect.center().x() - side / 2 + 1, option.rect.center().y() - side / 2 + 1, side - 2,
                          side - 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (kind == AvatarCellKind::color) {
            const QColor color = index.data(kAvatarCellValue).value<QColor>();
            const QRectF disc = cell.adjusted(4, 4, -4, -4);
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawEllipse(disc);
            if (selected) {
                // The ring takes the colour at full opacity, so it stands out on a disc whose
                // colour is translucent. Its pen is 3 wide and inset by 1.5, which keeps the ring
                // within the disc.
                QColor ring = color;
                ring.setAlpha(255);
                painter->setPen(QPen(ring, 3));
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
            }
        } else {
            QPainterPath circle;
            circle.addEllipse(cell);
            painter->fillPath(circle, KitColors::withAlpha(KitColors::kPrimary, 0.2));
            // This inner save limits the circular clip to the cell's content. The ring and the
            // badge come after the matching restore(), since the badge sits in the square's corner
            // and would be cut by the circle.
            painter->save();
            painter->setClipPath(circle);
            const QString value = index.data(kAvatarCellValue).toString();
            if (kind == AvatarCellKind::none) {
                PicturePainter::drawGlyph(*painter, cell, kNotInterestedGlyph, 40,
                                          selected ? KitColors::kPrimary : KitColors::kOnColour);
            } else if (kind == AvatarCellKind::builtIn) {
                PicturePainter::drawBuiltIn(*painter, cell, value);
            } else if (grid_->uploading()) {
                // The upload is tested first, so its progress replaces a custom picture that is
                // already there.
                PicturePainter::drawLoading(*painter, cell, std::min<qreal>(80, side));
            } else if (!grid_->customUrl()) {
                PicturePainter::drawGlyph(*painter, cell, kImageSearchGlyph, 40, KitColors::kOnColour);
            } else if (custom_->state() == NetworkPicture::State::loaded) {
                PicturePainter::drawCover(*painter, cell, custom_->image());
            } else if (custom_->state() == NetworkPicture::State::failed) {
                PicturePainter::drawGlyph(*painter, cell, PicturePainter::kBrokenImageGlyph, 28, KitColors::kOnColour);
            } else {
                PicturePainter::drawLoading(*painter, cell, std::min<qreal>(80, side));
            }
            painter->restore();
            painter->setBrush(Qt::NoBrush);
            painter->setPen(
                QPen(selected ? AvatarImageWidgetNew::kSelectedRing : KitColors::kOnColour, selected ? 3 : 1));
            painter->drawEllipse(cell.adjusted(1, 1, -1, -1));
            // The badge appears only once there is a custom picture. Without one, a click anywhere
            // in the cell opens the file picker, as onPictureChosen() decides.
            if (kind == AvatarCellKind::custom && grid_->customUrl()) {
                const QRectF badge = badgeRect(cell);
                painter->setPen(Qt::NoPen);
                painter->setBrush(AvatarImageWidgetNew::kEditBadge);
                painter->drawEllipse(badge);
                PicturePainter::drawGlyph(*painter, badge, PicturePainter::kEditGlyph, int(badge.width() * 0.6),
                                          KitColors::kOnColour);
            }
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(KitColors::kPrimaryDark, 2, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 6, 6);
        }
        painter->restore();
    }

    // The pencil badge of the custom cell, at its lower right.
    static QRectF badgeRect(const QRectF& cell) {
        const qreal side = std::max<qreal>(18, cell.width() * 0.32);
        return {cell.right() - side, cell.bottom() - side, side, side};
    }

private:
    const AvatarEditGrid* grid_;
    const NetworkPicture* custom_;
};

// The returned item has no owner until appendRow() hands it to a model. The spoken text serves
// both screen readers and the tooltip.
QStandardItem* avatarCell(AvatarCellKind kind, const QVariant& value, const QString& name, const QString& spoken) {
    auto* item = new QStandardItem;
    item->setData(int(kind), kAvatarCellKind);
    item->setData(value, kAvatarCellValue);
    item->setData(name, PictureGridView::kCellNameRole);
    item->setData(spoken, Qt::AccessibleTextRole);
    item->setData(spoken, Qt::ToolTipRole);
    item->setEditable(false);
    return item;
}

}  // namespace

AvatarEditGrid::AvatarEditGrid(Avatar avatar, AvatarImageEditViewType viewType, OnChanged onChanged,
                               Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      avatar_(std::move(avatar)),
      viewType_(viewType),
      onChanged_(std::move(onChanged)),
      dependencies_(std::move(dependencies)),
      selected_(avatar_.img) {
    setObjectName(u"tid_edit_avatar_grid"_s);
    // A custom picture the member already has is remembered apart from the selection, so it can be
    // chosen again after trying another one.
    if (PicturePainter::isCustomCloudImage(avatar_.img)) customUrl_ = avatar_.img;
    // The callback runs refresh(), which needs both models. The loader is given no address until
    // the refresh() at the end of the constructor, when they exist.
    custom_ = new NetworkPicture([this] { refresh(); }, this);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addSpacing(32);
    rebuildPreview();
    layout_->addSpacing(32);

    colorModel_ = new QStandardItemModel(this);
    const auto& palette = AvatarPalette::colors();
    for (int i = 0; i < int(palette.size()); ++i)
        colorModel_->appendRow(avatarCell(AvatarCellKind::color, palette[std::size_t(i)], colorCellName(i),
                                          loc(u"color"_s, u"global"_s) + u' ' + QString::number(i + 1)));
    colors_ = new PictureGridView(kColorColumns, 48, kSpacing, this);
    colors_->setObjectName(u"tid_avatar_colors"_s);
    colors_->setAccessibleName(loc(u"color"_s, u"global"_s));
    colors_->setModel(colorModel_);
    colors_->setItemDelegate(new AvatarEditCellDelegate(this, custom_, colors_));
    layout_->addWidget(colors_);
    connect(colors_, &PictureGridView::chosen, this,
            [this](const QModelIndex& index, QPoint) { chooseColor(index.data(kAvatarCellValue).value<QColor>()); });

    layout_->addSpacing(16);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, KitColors::kBorder);
    divider->setPalette(dividerPalette);
    layout_->addWidget(divider);
    layout_->addSpacing(16);

    pictureModel_ = new QStandardItemModel(this);
    // The row order is a contract with onPictureChosen() and refresh(): row 0 is no picture, row 1
    // the custom one, and the built-in ones start at row 2.
    pictureModel_->appendRow(
        avatarCell(AvatarCellKind::none, QString(), pictureCellName(QString()), loc(u"no_picture"_s)));
    pictureModel_->appendRow(
        avatarCell(AvatarCellKind::custom, QString(), u"tid_avatar_custom_picture"_s, loc(u"custom_picture"_s)));
    // The spoken number is cut from the file name: characters 5 to 7 of "_CAU_007.png" are "007",
    // read as 7.
    for (const QString& name : builtInPictures())
        pictureModel_->appendRow(avatarCell(AvatarCellKind::builtIn, name, pictureCellName(name),
                                            loc(u"picture"_s) + u' ' + QString::number(name.mid(5, 3).toInt())));
    pictures_ = new PictureGridView(kPictureColumns, 48, kSpacing, this);
    pictures_->setObjectName(u"tid_avatar_pictures"_s);
    pictures_->setAccessibleName(loc(u"picture"_s));
    pictures_->setModel(pictureModel_);
    pictures_->setItemDelegate(new AvatarEditCellDelegate(this, custom_, pictures_));
    layout_->addWidget(pictures_);
    layout_->addStretch(1);
    connect(pictures_, &PictureGridView::chosen, this,
            [this](const QModelIndex& index, QPoint at) { onPictureChosen(index.row(), at); });
    // Marks the initial selection without calling report(), so opening the chooser does not count
    // as a change.
    refresh();
}

AvatarEditGrid::~AvatarEditGrid() = default;

const QStringList& AvatarEditGrid::builtInPictures() {
    static const QStringList names = [] {
        QStringList list;
        // The number is padded to three digits, from "_CAU_001.png" to "_CAU_024.png"; the cell
        // texts rely on this fixed width.
        for (int i = 1; i <= 24; ++i) list << u"_CAU_%1.png"_s.arg(i, 3, 10, QLatin1Char('0'));
        return list;
    }();
    return names;
}

QString AvatarEditGrid::colorCellName(int index) { return u"tid_avatar_color_"_s + QString::number(index); }

QString AvatarEditGrid::pictureCellName(const QString& reference) {
    return reference.isEmpty() ? u"tid_avatar_no_picture"_s : u"tid_avatar_picture_"_s + reference;
}

void AvatarEditGrid::chooseColor(const QColor& color) {
    // Only the colour is named in the copy, so the chosen picture stays as it was.
    avatar_ = avatar_.copyWith({.bgColor = color});
    refresh();
    report();
}

void AvatarEditGrid::changePicture(const std::optional<QString>& reference) {
    selected_ = reference;
    // The outer optional is filled even when the reference is nullopt. Removing the picture is
    // thus passed as a value, unlike in chooseColor(), where the field is left out.
    avatar_ = avatar_.copyWith({.img = std::optional<std::optional<QString>>(reference)});
    refresh();
    report();
}

void AvatarEditGrid::report() {
    // In the popup view nothing is reported from here; the edited copy can be read through
    // avatar().
    if (viewType_ != AvatarImageEditViewType::INLINE || !onChanged_) return;
    // The caller's work is not waited for; it runs on by itself.
    auto reporting = onChanged_(avatar_);
    (void)reporting;
}

void AvatarEditGrid::onPictureChosen(int row, QPoint at) {
    if (row == 0) {
        changePicture(std::nullopt);
    } else if (row == 1) {
        const QRect cell = pictures_->cellRect(pictureModel_->index(row, 0));
        const qreal side = std::min(cell.width(), cell.height());
        // The same square as the delegate paints, but measured from the cell's own corner, as `at`
        // is. For a cell of 60 by 48 it starts at (7, 1) with side 46, so the badge covers x 35 to
        // 53 and y 29 to 47. A negative x never counts as a hit on the badge.
        const QRectF disc((cell.width() - side) / 2.0 + 1, (cell.height() - side) / 2.0 + 1, side - 2, side - 2);
        const bool onBadge = at.x() >= 0 && AvatarEditCellDelegate::badgeRect(disc).contains(at);
        if (!customUrl_ || onBadge)
            pickImage();
        else
            changePicture(customUrl_);
    } else {
        // Row 2 is the first built-in picture, index 0, and row 25 the last, index 23.
        changePicture(builtInPictures().at(row - 2));
    }
}

void AvatarEditGrid::pickImage() {
    // picking_ covers the time until the user has chosen a file, uploading_ the transfer after it.
    // Without both, a second click could start a parallel upload.
    if (uploading_ || picking_ || !dependencies_.pickImage) return;
    picking_ = true;
    guarded(this, dependencies_.pickImage(avatar_.id), [this](std::optional<Upload> upload) {
        // Reset before the checks below, so that cancelling the choice leaves the picker usable.
        picking_ = false;
        // The first test catches no choice made, the second an upload function that holds nothing
        // to call.
        if (!upload || !*upload || uploading_) return;
        uploading_ = true;
        refresh();
        guarded(this, (*upload)(), [this](platform::Expected<QString> url) {
            // Cleared before the result is handled, so a caller informed through report() already
            // sees uploading() as false.
            uploading_ = false;
            if (url && !url->isEmpty()) {
                // Must be set before changePicture(), whose refresh() follows this address and
                // compares it with the selection to mark the custom cell.
                customUrl_ = *url;
                changePicture(*url);
            } else {
                // A refused or failed upload changes nothing the member had.
                TopToast::show(TopToast::overlayFor(this),
                               {.text = loc(u"upload_failed"_s, u"global"_s), .type = ToastType::ERROR});
                // Selection and avatar are unchanged, but the custom cell still has to leave its
                // loading display.
                refresh();
            }
        });
    });
}

// The preview receives its avatar at construction, so each refresh() swaps in a new widget at the
// same place in the layout. The old one is hidden at once and deleted later by the event loop; a
// pointer taken from preview() should therefore not be kept across a change.
void AvatarEditGrid::rebuildPreview() {
    auto* preview = new AvatarImageWidgetNew({.avatar = avatar_, .size = 100}, this);
    preview->setObjectName(u"tid_edit_avatar_preview"_s);
    if (preview_) {
        layout_->replaceWidget(preview_, preview, Qt::FindDirectChildrenOnly);
        preview_->deleteLater();
        preview_->hide();
    } else {
        layout_->addWidget(preview, 0, Qt::AlignHCenter);
    }
    layout_->setAlignment(preview, Qt::AlignHCenter);
    preview_ = preview;
}

void AvatarEditGrid::refresh() {
    // This also runs from the loader's own callback, so follow() can be asked again for the
    // address it already has.
    if (customUrl_) custom_->follow(*customUrl_);
    for (int i = 0; i < colorModel_->rowCount(); ++i) {
        QStandardItem* item = colorModel_->item(i);
        // Compared as 8-bit channels including alpha, so two colours that differ only in opacity
        // are not the same choice.
        const bool chosen = item->data(kAvatarCellValue).value<QColor>().rgba() == avatar_.bgColor.rgba();
        if (item->data(kAvatarCellSelected).toBool() != chosen) item->setData(chosen, kAvatarCellSelected);
    }
    for (int i = 0; i < pictureModel_->rowCount(); ++i) {
        QStandardItem* item = pictureModel_->item(i);
        // The marks follow selected_ alone. A reference that is neither the custom address nor a
        // built-in name leaves every picture cell unmarked.
        bool chosen = false;
        if (i == 0)
            chosen = !selected_;
        else if (i == 1)
            chosen = selected_ && customUrl_ && *selected_ == *customUrl_;
        else
            chosen = selected_ && *selected_ == item->data(kAvatarCellValue).toString();
        if (item->data(kAvatarCellSelected).toBool() != chosen) item->setData(chosen, kAvatarCellSelected);
    }
    // The custom cell shows the upload's progress and the picture's loading.
    QStandardItem* custom = pictureModel_->item(1);
    // Raising the counter makes the model announce a change, which gets the cell repainted even
    // though its value and selection may be the same; writing an equal value would announce
    // nothing.
    custom->setData(custom->data(kAvatarCellState).toInt() + 1, kAvatarCellState);
    rebuildPreview();
}

void AvatarEditGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At a width of 528, 480 remain: colour cells get 480 / 9 - 8 = 45 and picture cells (480 -
    // 56) / 7 = 60, both rounded down. The floor of 24 keeps cells usable, and the sides positive,
    // in a very narrow widget.
    const int available = width() - 2 * kSideInset;
    colors_->setCellSide(std::max(24, available / kColorColumns - kSpacing));
    pictures_->setCellSide(std::max(24, (available - 56) / kPictureColumns));
}
