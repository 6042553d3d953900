/*
 * Shows pictures as a grid of square tiles that can be searched, added, edited and deleted. A list
 * from the pictures subscription replaces the full set, and both a new list and a changed search
 * run the same filter, whose result goes into the model that the delegate paints from. The tiles
 * are painted, not built from widgets, so a click is matched against the same rectangle that the
 * delete button is drawn in. Choosing a column count or changing the width recomputes the cell
 * side. Editing and deleting do not alter the list here; a change shows when the subscription
 * delivers again.
 */
#include "app/ui/super_admin/account_tools/image_gallery_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kGalleryAddGlyph = 0xe145;     // add
constexpr char16_t kGallerySearchGlyph = 0xe8b6;  // search
constexpr char16_t kGalleryDeleteGlyph = 0xe872;  // delete
constexpr int kGalleryDeleteSide = 32;

QString imageGalleryText(const QString& key) { return locText(u"page_image_gallery"_s, key); }

// The corner button of a tile: 4 from the top, 10 from the right.
QRectF imageGalleryDeleteRect(const QRectF& tile) {
    // Both the painting and the click test use this, so the button reacts where it is drawn. A
    // tile from 1 to 99 across, with its top at 1, has the button from 57 to 89 across and from 5
    // to 37 down.
    return {tile.right() - 10 - kGalleryDeleteSide, tile.top() + 4, qreal(kGalleryDeleteSide),
            qreal(kGalleryDeleteSide)};
}

// Paints each tile: the picture, its stems on a white strip, the delete button. The
// pictures load through the shared cache, one follower per address.
class ImageGalleryTileDelegate : public QStyledItemDelegate {
public:
    // The view is also the parent, so the delegate and the followers it owns go away with it.
    explicit ImageGalleryTileDelegate(PictureGridView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {view_->cellSide(), view_->cellSide()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString url = index.data(ImageGalleryView::UrlRole).toString();
        // The tile is centred in the item's rectangle and is 2 smaller than the cell side, which
        // leaves a gap to its neighbours. The click test in cellChosen relies on this same
        // centring and size.
        const QRectF tile(option.rect.center().x() - view_->cellSide() / 2.0 + 1,
                          option.rect.center().y() - view_->cellSide() / 2.0 + 1, view_->cellSide() - 2.0,
                          view_->cellSide() - 2.0);
        // The first paint of an address starts its load; later paints find the same follower and
        // draw what it has by then.
        const NetworkPicture* network = follower(url);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const auto content = PicturePainter::tileContent(url.isEmpty(), url, network);
        const QPainterPath outline = PicturePainter::drawTile(
            *painter, tile, 16, ActivityImageWidget::kTileFill, content, url, network,
            {.placeholderGlyph = 28, .loadingSide = 40, .brokenGlyph = 28, .brokenColor = KitColors::kOnColour});
        // The stems on a white strip along the bottom.
        painter->setClipPath(outline);
        const QFont font = KitFonts::regular(12);
        const int strip = QFontMetrics(font).height() + 8;
        const QRectF band(tile.left(), tile.bottom() - strip, tile.width(), strip);
        painter->fillRect(band, KitColors::kSurface);
        painter->setFont(font);
        painter->setPen(KitColors::kText);
        const QString stems = index.data(ImageGalleryView::StemsRole).toStringList().join(u", "_s);
        // The text is shortened to the band less 16, which is the 8 left free at either side.
        painter->drawText(band.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(stems, Qt::ElideRight, int(band.width()) - 16));
        // The clip was needed for the strip alone. The focus ring below runs outside the tile's
        // outline and would be cut off by it.
        painter->setClipping(false);
        // The delete button: white, a red ring and a red icon.
        const QRectF button = imageGalleryDeleteRect(tile);
        painter->setPen(QPen(KitColors::kRed, 1.5));
        painter->setBrush(KitColors::kSurface);
        painter->drawEllipse(button);
        PicturePainter::drawGlyph(*painter, button, kGalleryDeleteGlyph, 18, KitColors::kRed);
        // Drawn last and around the whole item, so neither the picture nor the strip covers it.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(KitColors::kPrimaryDark, 2, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 18, 18);
        }
        painter->restore();
    }

private:
    // Gives null for an empty address or an in-app image, which need no download. Otherwise it
    // returns the one follower kept for that address, so tiles with the same address share it.
    // Followers stay in the map until the delegate goes, even when their picture is no longer
    // shown.
    const NetworkPicture* follower(const QString& url) const {
        if (url.isEmpty() || PicturePainter::isInAppImage(url)) return nullptr;
        if (NetworkPicture* known = followers_.value(url)) return known;
        PictureGridView* view = view_;
        // The callback just schedules a repaint, so it may come at any moment, even during a
        // paint. The cast is needed because painting is const while a QObject parent is not.
        auto* network = new NetworkPicture([view] { view->viewport()->update(); }, const_cast<ImageGalleryTileDelegate*>(this));
        network->follow(url);
        followers_.insert(url, network);
        return network;
    }

    PictureGridView* view_;
    mutable QHash<QString, NetworkPicture*> followers_;
};

}  // namespace

// The order matters: the scroll area, grid and toggles must exist before chooseColumns is called,
// and the model before the subscription, whose callback fills it.
ImageGalleryView::ImageGalleryView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_image_gallery_view"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(kMargin, kMargin, kMargin, 0);
    top->setSpacing(10);
    const LocKey searchLabel(u"table_widget"_s, u"search"_s);
    searchField_ = new InputField({.id = searchLabel.mapKey(),
                                   .label = searchLabel.text(),
                                   .onChanged = [this](const QString& text) { setSearch(text); },
                                   .prefixIcon = InputField::makeIcon(kGallerySearchGlyph)},
                                  this);
    top->addWidget(searchField_, 1);
    // Passing no picture to the dialog is what sets adding apart from editing, where openEditor
    // hands one over.
    add_ = new ProgressButton({.testId = u"tid_add_image"_s,
                               .onPressedAsync = [this]() -> QCoro::Task<void> {
                                   if (!dependencies_.openDialog) co_return;
                                   // The button stays busy until the dialog closes.
                                   auto opening = dependencies_.openDialog(this, std::nullopt);
                                   co_await std::move(opening);
                               },
                               .style = ButtonStyles::PRIMARY(),
                               .icon = kGalleryAddGlyph,
                               .height = 36,
                               .width = 40,
                               .tooltip = imageGalleryText(u"add_image"_s)},
                              this);
    add_->setAccessibleName(imageGalleryText(u"add_image"_s));
    top->addWidget(add_, 0, Qt::AlignTop);
    column->addLayout(top);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"tid_image_gallery_scroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(kMargin / 2, kMargin / 2, kMargin / 2, kMargin / 2);
    grid_ = new PictureGridView(columns_, 100, kMargin, holder);
    grid_->setObjectName(u"tid_image_gallery_grid"_s);
    grid_->setAccessibleName(locText(u"page_super_admin"_s, u"image_gallery"_s));
    // The url and stems roles are what the delegate reads. The joined stems also serve as the
    // accessible text, since a painted tile has no label of its own that a screen reader could
    // find.
    model_ = new LiveListModel<Tile>(
        [](const Tile& tile) { return tile.picture.url; },
        [](const Tile& tile, int role) -> QVariant {
            switch (role) {
            case UrlRole: return tile.picture.url;
            case StemsRole: return tile.picture.stems;
            case PictureGridView::kCellNameRole: return QString(u"tid_image_"_s + tile.picture.id);
            case Qt::AccessibleTextRole:
            case Qt::DisplayRole: return QVariant(tile.picture.stems.join(u", "_s));
            default: return {};
            }
        },
        this);
    grid_->setModel(model_);
    grid_->setItemDelegate(new ImageGalleryTileDelegate(grid_));
    // The grid is watched for the delete keys, and the viewport further down for its size;
    // eventFilter tells them apart by the watched object.
    grid_->installEventFilter(this);
    connect(grid_, &PictureGridView::chosen, this, &ImageGalleryView::cellChosen);
    holderColumn->addWidget(grid_);
    holderColumn->addStretch(1);
    scroll_->setWidget(holder);
    scroll_->viewport()->installEventFilter(this);
    column->addWidget(scroll_, 1);

    // The column chooser over the grid's bottom right corner.
    chooser_ = new QWidget(this);
    chooser_->setObjectName(u"tid_image_gallery_columns"_s);
    // Without this the widget would not paint the translucent window colour set below.
    chooser_->setAutoFillBackground(true);
    QPalette translucent = chooser_->palette();
    translucent.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kSurface, 0.7));
    chooser_->setPalette(translucent);
    auto* toggles = new QHBoxLayout(chooser_);
    toggles->setContentsMargins(6, 6, 6, 6);
    toggles->setSpacing(4);
    for (int i = 1; i <= kMaxColumns; ++i) {
        auto* toggle = new QToolButton(chooser_);
        toggle->setObjectName(u"tid_columns_"_s + QString::number(i));
        toggle->setFixedSize(28, 28);
        // A toggle below the minimum chooses the minimum, so it is announced by the number it
        // really sets.
        toggle->setAccessibleName(QString::number(std::max(i, kMinColumns)));
        connect(toggle, &QToolButton::clicked, this, [this, i] { chooseColumns(i); });
        toggles->addWidget(toggle);
        toggles_.push_back(toggle);
    }
    // Gives the new toggles their first look and the grid its first column count, through the same
    // path as a click.
    chooseColumns(columns_);

    // Comes last because the first list may arrive during this very call, and applyFilter needs
    // the model.
    if (dependencies_.pictures)
        subscriptions_.add(dependencies_.pictures([this](const std::vector<ImageGalleryPicture>& pictures) {
            all_ = pictures;
            applyFilter();
        }));
}

// The callback writes to all_ and model_, so the subscriptions end before any member is destroyed.
ImageGalleryView::~ImageGalleryView() { subscriptions_.clear(); }

// No stems mean no restriction. Otherwise one shared stem is enough, and the inner loop stops at
// the first match, so a picture with both "cat" and "dog" appears once in a search for the two.
// The input is left untouched and the result is sorted either way.
std::vector<ImageGalleryPicture> ImageGalleryView::filter(const std::vector<ImageGalleryPicture>& all,
                                                          const QStringList& stems) {
    std::vector<ImageGalleryPicture> shown;
    if (stems.isEmpty()) {
        shown = all;
    } else {
        const QSet<QString> wanted(stems.begin(), stems.end());
        for (const ImageGalleryPicture& picture : all)
            for (const QString& stem : picture.stems)
                if (wanted.contains(stem)) {
                    shown.push_back(picture);
                    break;
                }
    }
    // Being stable, the sort leaves pictures that compare equal in the order they arrived, so they
    // do not swap places between two runs over the same list.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.compareTo(b) < 0; });
    return shown;
}

// Takes one margin per column off the width and shares out the rest: 400 wide with 4 columns gives
// 100 less one margin. The division rounds down, so a row does not grow wider than the space. The
// result is at least 1, and a column count of 0 is divided as 1.
int ImageGalleryView::pictureSide(int width, int columns) {
    return std::max(1, (width - kMargin * columns) / std::max(1, columns));
}

int ImageGalleryView::side() const { return grid_->cellSide(); }

void ImageGalleryView::setSearch(const QString& text) {
    search_ = text;
    applyFilter();
}

// Runs from the full list, not from the last result, so shortening the search brings pictures
// back. Without a stem function the search has no effect and the whole list is shown.
void ImageGalleryView::applyFilter() {
    const QStringList stems = dependencies_.stem ? dependencies_.stem(search_) : QStringList{};
    shown_ = filter(all_, stems);
    std::vector<Tile> tiles;
    tiles.reserve(shown_.size());
    for (const ImageGalleryPicture& picture : shown_) tiles.push_back({picture});
    model_->setItems(std::move(tiles));
}

// The toggles act like a level: those up to the chosen count are filled. Clicking one below the
// minimum sets the minimum and still fills the toggles up to it.
void ImageGalleryView::chooseColumns(int toggle) {
    columns_ = std::clamp(std::max(toggle, kMinColumns), kMinColumns, kMaxColumns);
    for (int i = 1; i <= int(toggles_.size()); ++i) {
        QToolButton* button = toggles_[std::size_t(i - 1)];
        const bool filled = i <= columns_;
        button->setText(i <= kMinColumns ? MaterialIcons::glyph(0xe5cd) : QString::number(i));
        button->setFont(i <= kMinColumns ? MaterialIcons::font(16) : KitFonts::bold(13));
        button->setCheckable(true);
        // A click has already flipped the button's own state by the time this runs, so the state
        // is set again from the column count. Otherwise clicking the chosen toggle twice would
        // leave it unchecked.
        button->setChecked(filled);
        QPalette colours = button->palette();
        colours.setColor(QPalette::Button, filled ? KitColors::kPrimary : KitColors::kSurface);
        colours.setColor(QPalette::ButtonText, filled ? KitColors::kOnColour : KitColors::kPrimary);
        button->setPalette(colours);
        button->setAutoRaise(false);
    }
    grid_->setColumns(columns_);
    updateSide();
}

// The margin taken off stands for the holder's half margins at left and right. A viewport without
// usable width is left alone; a later resize calls this again.
void ImageGalleryView::updateSide() {
    const int width = scroll_->viewport()->width() - kMargin;
    if (width <= 0) return;
    // Remembered so that eventFilter can tell a real change of width from a change of height
    // alone.
    width_ = width;
    grid_->setCellSide(pictureSide(width, columns_));
    // Lays the items out at once, so positions asked for after this match the new side.
    grid_->doItemsLayout();
}

void ImageGalleryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSide();
    placeChooser();
}

bool ImageGalleryView::eventFilter(QObject* watched, QEvent* event) {
    // The viewport can change width while this view keeps its size, for example when the vertical
    // scroll bar comes or goes, so resizeEvent alone would miss it.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        // The side follows the width at once.
        if (scroll_->viewport()->width() - kMargin != width_) updateSide();
        placeChooser();
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = grid_->currentIndex();
        // Without a current tile the key goes on to the grid. With one, the deletion asks for
        // confirmation just as the button does, and the key is consumed.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && current.isValid()) {
            deletePicture(model_->at(current.row()).picture);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ImageGalleryView::placeChooser() {
    // The viewport's filter is installed before the chooser is made, so a resize may arrive in
    // between.
    if (!chooser_ || !scroll_) return;
    // The size has to be settled first, because the position is measured back from the right and
    // bottom edges.
    chooser_->adjustSize();
    const QRect area = scroll_->geometry();
    chooser_->move(area.right() - chooser_->width() - kMargin, area.bottom() - chooser_->height() - kMargin);
    // The chooser lies over the scroll area as its sibling, so it must be on top to be seen and
    // clicked.
    chooser_->raise();
}

void ImageGalleryView::cellChosen(const QModelIndex& index, QPoint at) {
    if (!index.isValid()) return;
    // Takes a copy, so a new list from the subscription cannot change the picture while it is
    // being handled.
    const ImageGalleryPicture picture = model_->at(index.row()).picture;
    // The tile as the delegate sizes it, but measured from the corner of a cell exactly one side
    // wide; the click is shifted to fit below.
    const QRectF tile(1, 1, grid_->cellSide() - 2.0, grid_->cellSide() - 2.0);
    const QRect cell = grid_->visualRect(index);
    // The delegate centres the tile in the cell.
    const QPointF inTile =
        QPointF(at) - QPointF((cell.width() - grid_->cellSide()) / 2.0, (cell.height() - grid_->cellSide()) / 2.0);
    // With a side of 100 in a cell of 110 by 110, a click at (65, 15) becomes (60, 10), inside the
    // button's 57 to 89 and 5 to 37, and so deletes. A negative x skips that test and opens the
    // editor.
    if (at.x() >= 0 && imageGalleryDeleteRect(tile).contains(inTile)) deletePicture(picture);
    else openEditor(picture);
}

void ImageGalleryView::openEditor(const std::optional<ImageGalleryPicture>& picture) {
    if (!dependencies_.openDialog) return;
    // Nothing is left to do when the dialog closes, since edited pictures come back through the
    // subscription.
    guarded(this, dependencies_.openDialog(this, picture), [] {});
}

// Reached from the painted button and from the delete keys. Nothing is removed until the popup
// answers with a true value; a missing or false result ends it there.
void ImageGalleryView::deletePicture(const ImageGalleryPicture& picture) {
    auto* confirm = new MobileConfirmDialog({.title = imageGalleryText(u"delete_image_dialog"_s),
                                             .message = locText(u"global"_s, u"confirm_will_no_longer_appear"_s),
                                             .submitType = ConfirmDialogSubmitType::DELETE,
                                             .showCancel = true,
                                             .showClose = true});
    // The id is copied because the answer comes later, when the caller's picture may be gone.
    const QString id = picture.id;
    guarded(this, PopupStack::showInPopup(this, confirm), [this, id](const BlurredPopup::Result& result) {
        if (!result || !result->toBool() || !dependencies_.remove) return;
        // The toast follows the removal's own result.
        guarded(this, dependencies_.remove(id), [this](const platform::Expected<void>& removed) {
            // The toast is optional, and the removal has already run by now. The second argument
            // is false for the success text and true for the error message.
            if (!dependencies_.toast) return;
            if (removed) dependencies_.toast(imageGalleryText(u"image_removed_toast"_s), false);
            else dependencies_.toast(removed.error().message, true);
        });
    });
}
