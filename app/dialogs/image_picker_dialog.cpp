/*
 * Lets the user search, choose, add and delete gallery pictures. Live sources fill shared_ and
 * account_; their deliveries and typing both go through onFilterImages() and a debounce timer to
 * the coroutine filter(), which translates and stems the query and splits the pictures into
 * results_ and others_. showFiltered() hands these to the two grid models, and redraw() works out
 * what is visible. The choice lives in selected_, is changed through changePicture() and leaves
 * the dialog through apply(). build() must run before the subscriptions, because their callbacks
 * use its widgets.
 */
#include "app/dialogs/image_picker_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "app/widget/user_card/picture_painter.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"image_picker"_s;
// Looks on the picker's own page unless another is named. The page comes second here, the reverse
// of locText().
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kAddGlyph = 0xe145;
constexpr char16_t kDeleteOutlineGlyph = 0xe92e;
constexpr char16_t kCleaningServicesGlyph = 0xf0ff;
constexpr char16_t kClearGlyph = 0xe14c;
constexpr int kPickerCellSide = 96;
constexpr int kPickerCornerButton = 26;

// The corner button of a deletable cell, at its top right.
QRectF imagePickerDeleteRect(const QRectF& cell) {
    // A tile at (0, 0) with side 94 puts the button from x 64 to 90 and y 4 to 30. paint() and the
    // click test in onCellChosen() both use this function, so the drawn spot and the clickable
    // spot stay the same.
    return {cell.right() - kPickerCornerButton - 4, cell.top() + 4, qreal(kPickerCornerButton),
            qreal(kPickerCornerButton)};
}

// Centres a square 2 pixels smaller than side in the cell. For a 96 by 96 cell at the origin
// QRect::center() is (47, 47), so the tile starts at 47 - 48 + 1 = 0 and is 94 wide.
QRectF imagePickerTileRect(const QRect& cell, int side) {
    return {cell.center().x() - side / 2.0 + 1, cell.center().y() - side / 2.0 + 1, side - 2.0, side - 2.0};
}

// Draws a picture cell as the gallery tile does, with the selection border, the delete
// button of the family's own pictures, or the add tile.
class ImagePickerCellDelegate : public QStyledItemDelegate {
public:
    // The view becomes the QObject parent and so deletes the delegate; the cast serves only that,
    // and view_ is otherwise just read. The model is not owned and must outlive the painting.
    ImagePickerCellDelegate(const ImagePickerModel* model, const PictureGridView* view)
        : QStyledItemDelegate(const_cast<PictureGridView*>(view)), model_(model), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {view_->cellSide(), view_->cellSide()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRectF tile = imagePickerTileRect(option.rect, view_->cellSide());
        // The painter belongs to the view, so the pen, brush and hints set below are undone at the
        // end rather than carried into the next cell.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (index.data(ImagePickerModel::AddTileRole).toBool()) {
            QPainterPath rounded;
            rounded.addRoundedRect(tile, 16, 16);
            painter->fillPath(rounded, KitColors::kPrimary);
            PicturePainter::drawGlyph(*painter, tile, kAddGlyph, 40, KitColors::kOnColour);
        } else {
            const QString url = index.data(ImagePickerModel::UrlRole).toString();
            const NetworkPicture* network = model_->networkPicture(index.row());
            const auto content = PicturePainter::tileContent(url.isEmpty(), url, network);
            const QPainterPath outline = PicturePainter::drawTile(
                *painter, tile, 16, ActivityImageWidgetNew::kDefaultFill, content, url, network,
                {.placeholderGlyph = 28, .loadingSide = 40, .brokenGlyph = 28, .brokenColor = KitColors::kOnColour});
            // drawTile() returns the outline it used, so the border follows the same rounded
            // shape: 3 wide for the chosen picture, 1 for the others.
            const bool selected = index.data(ImagePickerModel::SelectedRole).toBool();
            painter->strokePath(outline, QPen(selected ? ActivityImageWidgetNew::kSelectedBorder : KitColors::kOnColour,
                                              selected ? 3 : 1));
            // onCellChosen() reads the same role before it takes a click for a delete, so a
            // picture without this button cannot be deleted by clicking its corner.
            if (index.data(ImagePickerModel::DeletableRole).toBool()) {
                const QRectF button = imagePickerDeleteRect(tile);
                painter->setPen(Qt::NoPen);
                painter->setBrush(KitColors::kSurface);
                painter->drawEllipse(button);
                PicturePainter::drawGlyph(*painter, button, kDeleteOutlineGlyph, 20, KitColors::kRed);
            }
        }
        // The ring is inset by 1 because a 2 pixel pen reaches 1 pixel to each side of its line;
        // it therefore stays inside the cell.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(KitColors::kPrimaryDark, 2, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 18, 18);
        }
        painter->restore();
    }

private:
    const ImagePickerModel* model_;
    const PictureGridView* view_;
};

QLabel* imagePickerHeading(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::kText);
    label->setPalette(palette);
    label->setContentsMargins(ImagePickerDialog::kCellSpacing * 3, 12, 24, 0);
    return label;
}

}  // namespace

// Goes through the second constructor so that the content widget exists before the base class is
// built with it and can still be passed to build() afterwards.
ImagePickerDialog::ImagePickerDialog(Options options, Dependencies dependencies, QWidget* parent)
    : ImagePickerDialog(std::move(options), std::move(dependencies), parent, new QWidget) {}

// selected_ is initialised from options_, since the parameter has been moved away by then. This
// needs options_ to be declared before selected_ in the class.
ImagePickerDialog::ImagePickerDialog(Options options, Dependencies dependencies, QWidget* parent, QWidget* content)
    : BasicDialogHead(content,
                      {.title = loc(u"select_image"_s),
                       .onSave = [this] { return apply(); },
                       .submitButton = SubmitButton{.label = loc(u"apply"_s, u"global"_s), .style = std::nullopt},
                       .padding = QMargins(0, 0, 0, 0),
                       .backgroundColor = KitColors::kSurfaceGrey,
                       .style = AppStyleEnum::CHILD_STYLE},
                      parent),
      options_(std::move(options)),
      dependencies_(std::move(dependencies)),
      selected_(options_.currentUrl) {
    setObjectName(u"tid_image_picker_dialog"_s);
    setPreferredWidth(kColumns * (kPickerCellSide + kCellSpacing) + 2 * 24 + 24);
    // Each accepted request restarts the timer, so a filter runs only after kDebounceMs without a
    // new one.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { runPendingFilter(); });
    build(content);

    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            // An unknown role counts as not being a manager. The role goes into othersModel_, so a
            // grid already filled is filled again; before the first filter run there is nothing to
            // refresh.
            manager_ = manager.value_or(false);
            if (others_) showFiltered();
        }));
    if (dependencies_.sharedPictures)
        subscriptions_.add(dependencies_.sharedPictures(
            [this](const std::vector<ImageGalleryPicture>& pictures) { setImageGalleryPictures(pictures); }));
    if (dependencies_.facts.accountId)
        subscriptions_.add(dependencies_.facts.accountId(
            [this](const std::optional<QString>& accountId) { followAccount(accountId); }));
    if (dependencies_.uploadFailures)
        subscriptions_.add(dependencies_.uploadFailures([this](const QString& url) { uploadFailed(url); }));
}

// Stops the timer and both kinds of subscription while the members that their callbacks use still
// exist.
ImagePickerDialog::~ImagePickerDialog() {
    debounce_.stop();
    accountGallery_ = {};
    subscriptions_.clear();
}

// Makes the lasting widgets once. Later changes go through the models and through visibility,
// except for the preview tile, which redraw() replaces.
void ImagePickerDialog::build(QWidget* content) {
    // The frame holds the body it was built with; it is filled here.
    content_ = content;
    content_->setObjectName(u"tid_image_picker_content"_s);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    preview_ = new QWidget(content_);
    preview_->setObjectName(u"tid_image_picker_preview"_s);
    auto* previewRow = new QHBoxLayout(preview_);
    previewRow->setContentsMargins(0, 8, 0, 8);
    previewRow->addStretch();
    previewHolder_ = new QWidget(preview_);
    previewHolder_->setFixedSize(120, 120);
    auto* holderLayout = new QHBoxLayout(previewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    previewRow->addWidget(previewHolder_);
    auto* clear = new QToolButton(preview_);
    clear->setObjectName(u"tid_image_picker_clear"_s);
    clear->setIcon(MaterialIcons::icon(kCleaningServicesGlyph, 20, KitColors::kText));
    clear->setToolTip(loc(u"clear_selection"_s));
    clear->setAccessibleName(loc(u"clear_selection"_s));
    clear->setAutoRaise(true);
    // No value means no picture at all, which is a choice that can be applied like any other.
    connect(clear, &QToolButton::clicked, this, [this] { changePicture(std::nullopt); });
    clearSelection_ = clear;
    previewRow->addWidget(clear, 0, Qt::AlignTop);
    previewRow->addStretch();
    layout->addWidget(preview_);

    auto* clearSearch = new QToolButton;
    clearSearch->setObjectName(u"tid_image_picker_search_clear"_s);
    clearSearch->setIcon(MaterialIcons::icon(kClearGlyph, 20, KitColors::kTextSecondary));
    clearSearch->setToolTip(loc(u"clear"_s, u"global"_s));
    clearSearch->setAccessibleName(loc(u"clear"_s, u"global"_s));
    clearSearch->setAutoRaise(true);
    search_ = new InputField({.id = u"global::search"_s,
                              .label = loc(u"search"_s, u"global"_s),
                              .initialValue = options_.searchText.value_or(QString()),
                              .onChanged = [this](const QString&) { onFilterImages(); },
                              .suffix = clearSearch},
                             content_);
    search_->setContentsMargins(24, 0, 24, 0);
    connect(clearSearch, &QToolButton::clicked, this, [this] {
        // onFilterImages() is called below whether or not setText() reports a change. If it does,
        // the second call finds the same query and returns. Dropping the focus brings the preview
        // back.
        search_->setText(QString());
        search_->editor()->clearFocus();
        onFilterImages();
    });
    // The preview is hidden while this field has the focus; eventFilter() notices the change.
    search_->editor()->installEventFilter(this);
    layout->addWidget(search_);

    loadingView_ = new QLabel(loc(u"loading"_s, u"global"_s), content_);
    loadingView_->setObjectName(u"tid_image_picker_loading"_s);
    static_cast<QLabel*>(loadingView_)->setAlignment(Qt::AlignCenter);
    loadingView_->setMinimumHeight(120);
    layout->addWidget(loadingView_, 1);

    scroll_ = new QScrollArea(content_);
    scroll_->setObjectName(u"tid_image_picker_scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* lists = new QWidget;
    auto* column = new QVBoxLayout(lists);
    column->setContentsMargins(24 - kCellSpacing / 2, 0, 24 - kCellSpacing / 2, 12);
    column->setSpacing(12);
    noMatch_ = imagePickerHeading(loc(u"no_matching_images"_s), u"tid_image_picker_no_match"_s, lists);
    resultsHeading_ = imagePickerHeading(loc(u"search_results"_s), u"tid_image_picker_results_heading"_s, lists);
    othersHeading_ = imagePickerHeading(loc(u"other_images"_s), u"tid_image_picker_others_heading"_s, lists);
    resultsModel_ = new ImagePickerModel(this);
    othersModel_ = new ImagePickerModel(this);
    // Looks at manager_ and account_ when it is called, not as they were when the grid was built,
    // so a changed role or gallery counts from then on.
    const auto deletable = [this](const QString& url) { return manager_ && isAccountCustomImage(url); };
    othersModel_->setDeletable(deletable);
    // Captures by reference and is therefore only for use inside build(). The slot connected
    // within lives longer, so it holds grid by value.
    const auto makeGrid = [&](ImagePickerModel* model, const QString& name) {
        auto* grid = new PictureGridView(kColumns, kPickerCellSide, kCellSpacing, lists);
        grid->setObjectName(name);
        grid->setAccessibleName(name == u"tid_image_picker_results"_s ? loc(u"search_results"_s)
                                                                      : loc(u"other_images"_s));
        grid->setModel(model);
        grid->setItemDelegate(new ImagePickerCellDelegate(model, grid));
        connect(grid, &PictureGridView::chosen, this,
                [this, grid](const QModelIndex& index, QPoint at) { onCellChosen(grid, index, at); });
        return grid;
    };
    resultsGrid_ = makeGrid(resultsModel_, u"tid_image_picker_results"_s);
    othersGrid_ = makeGrid(othersModel_, u"tid_image_picker_others"_s);
    column->addWidget(noMatch_);
    column->addWidget(resultsHeading_);
    column->addWidget(resultsGrid_);
    column->addWidget(othersHeading_);
    column->addWidget(othersGrid_);
    column->addStretch(1);
    scroll_->setWidget(lists);
    layout->addWidget(scroll_, 1);
    scroll_->setMinimumHeight(2 * (kPickerCellSide + kCellSpacing) + 40);
    // No filter has finished yet, so this shows the loading text, hides the lists and makes the
    // first preview tile from the current choice.
    redraw();
}

// The answer has two layers. An outer none means that the dialog was closed without applying; an
// inner none means that "no picture" was applied. apply() sends the latter as an empty string,
// which is turned back here.
QCoro::Task<std::optional<std::optional<QString>>> ImagePickerDialog::open(QWidget* from, Options options,
                                                                           Dependencies dependencies) {
    auto* dialog = new ImagePickerDialog(std::move(options), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<std::optional<QString>> answer;
    if (result && result->canConvert<QString>()) {
        const QString url = result->toString();
        answer = url.isEmpty() ? std::optional<QString>() : std::optional<QString>(url);
    }
    co_return answer;
}

void ImagePickerDialog::followAccount(const std::optional<QString>& accountId) {
    // A repeated id keeps its running subscription and the pictures already loaded.
    if (accountId == accountId_) return;
    accountId_ = accountId;
    // The old subscription ends before account_ is cleared, so the former account can no longer
    // deliver into the new one's list. With accountArrived_ back at false, even an empty first
    // list of the new account is accepted.
    accountGallery_ = {};
    accountArrived_ = false;
    account_.clear();
    if (accountId_ && !accountId_->isEmpty() && dependencies_.accountPictures)
        accountGallery_ = dependencies_.accountPictures(
            *accountId_, [this](const std::vector<ImageGalleryPicture>& p) { setAccountImageGalleryPictures(p); });
}

void ImagePickerDialog::setImageGalleryPictures(const std::vector<ImageGalleryPicture>& pictures) {
    // Only the length is compared: after 40 pictures another 40 change nothing, while 41 start a
    // filter run. The flag lets the first delivery through even if it is empty, which is what ends
    // the loading state.
    if (sharedArrived_ && pictures.size() == shared_.size()) return;
    sharedArrived_ = true;
    shared_ = pictures;
    // Forced, because the query has not changed and the request would otherwise be dropped.
    onFilterImages(true);
}

void ImagePickerDialog::setAccountImageGalleryPictures(const std::vector<ImageGalleryPicture>& pictures) {
    // The same rule as for the shared pictures, with a flag that starts over for each account.
    if (accountArrived_ && pictures.size() == account_.size()) return;
    accountArrived_ = true;
    account_ = pictures;
    onFilterImages(true);
}

// A picture counts as the account's own if its url is in account_. Together with manager_ this
// decides which cells can be deleted.
bool ImagePickerDialog::isAccountCustomImage(const QString& url) const {
    return std::any_of(account_.begin(), account_.end(),
                       [&url](const ImageGalleryPicture& picture) { return picture.url == url; });
}

// Notes that a filter run is wanted and restarts the timer. A forced request sticks: if typing
// follows it within the delay, pendingForce_ stays true until the run takes it up.
void ImagePickerDialog::onFilterImages(bool forceUpdate) {
    // Trimmed, so a space typed after "cat" leaves the query the same and starts no run.
    const QString query = search_->text().trimmed();
    if (query == lastQuery_ && !forceUpdate) return;
    lastQuery_ = query;
    pendingForce_ = pendingForce_ || forceUpdate;
    pending_ = true;
    debounce_.start();
}

void ImagePickerDialog::runPendingFilter() {
    debounce_.stop();
    if (!pending_) return;
    // Both marks are taken and cleared before the run starts, so a request made while that run
    // waits for a translation counts for the next one.
    pending_ = false;
    const bool force = pendingForce_;
    pendingForce_ = false;
    loading_ = true;
    redraw();
    // Only the newest run may show its result: an older one still translating is dropped.
    auto running = filter(++generation_, lastQuery_, force);
    (void)running;
}

// Turns the query into stems and splits the pictures by them. The caller does not await it, so
// after the translation it may resume with the dialog gone, which self detects, or with a newer
// run started, which the generation number shows.
QCoro::Task<void> ImagePickerDialog::filter(int generation, QString query, bool forceUpdate) {
    QPointer<ImagePickerDialog> self(this);
    QString english;
    if (!query.isEmpty()) {
        // The last translation is kept, so a forced run for the same words, as after a gallery
        // delivery, does not ask for it again.
        if (lastTranslation_ && lastTranslation_->first == query) {
            english = lastTranslation_->second;
        } else {
            std::optional<QString> translated;
            if (dependencies_.translate) {
                ++translations_;
                auto translating = dependencies_.translate(query);
                translated = co_await std::move(translating);
                if (!self) co_return;
            }
            // No translation (this back end has none, or it failed): the text as typed.
            english = translated && !translated->trimmed().isEmpty() ? *translated : query;
            // The text as typed is remembered too, so a failed translation is not tried again
            // until another query has taken its place here.
            lastTranslation_ = std::make_pair(query, english);
        }
    }
    // If run 4 resumes after run 5 has started, generation_ is 5 and run 4 ends here, before it
    // touches the lists.
    if (generation != generation_) co_return;
    const QStringList stems = english.isEmpty() || !dependencies_.stem ? QStringList() : dependencies_.stem(english);
    // The account's own pictures come before the shared ones in the list to be split.
    std::vector<ImageGalleryPicture> all = account_;
    all.insert(all.end(), shared_.begin(), shared_.end());
    ImagePickerFilter filtered = ImagePickerFilter::run(all, stems);
    // Only the matches are compared. A new gallery picture may alter just the others, and the
    // deliveries force the update for that reason.
    const bool changed = !results_ || filtered.matches != *results_;
    ++filterRuns_;
    if (changed || forceUpdate) {
        results_ = std::move(filtered.matches);
        others_ = std::move(filtered.others);
        showFiltered();
    }
    loading_ = false;
    redraw();
    // Starts again at the top, as the old scroll position belonged to the lists before this run.
    scroll_->verticalScrollBar()->setValue(0);
}

// Does nothing until a first run has set both lists. manager_ is read anew here, so calling this
// again is enough to bring a changed role into the grid.
void ImagePickerDialog::showFiltered() {
    if (!results_ || !others_) return;
    resultsModel_->setPictures(*results_, false);
    othersModel_->setPictures(*others_, manager_);
    resultsModel_->setSelectedUrl(selected_);
    othersModel_->setSelectedUrl(selected_);
    redraw();
}

// Works out all visibility from the members on each call, so it can be called after any change
// once build() has made the widgets.
void ImagePickerDialog::redraw() {
    // The first finished run sets others_ and nothing here empties it again, so the loading text
    // appears only before that; later searches keep the old lists on view.
    const bool firstDone = others_.has_value();
    loadingView_->setVisible(!firstDone);
    scroll_->setVisible(firstDone);
    const bool searching = !lastQuery_.isEmpty();
    const bool hasResults = results_ && !results_->empty();
    // Needs a query as well as no results: with an empty search field and no matches the other
    // pictures stand alone, without any heading.
    noMatch_->setVisible(firstDone && searching && !hasResults);
    resultsHeading_->setVisible(hasResults);
    resultsGrid_->setVisible(hasResults);
    othersHeading_->setVisible(hasResults);
    preview_->setVisible(!search_->editor()->hasFocus());
    clearSelection_->setVisible(selected_.has_value());
    // An unchanged choice keeps its tile and the picture in it. The old tile is deleted at once,
    // so the holder's layout does not hold two of them.
    if (!previewTile_ || previewTile_->options().imageUrl != selected_) {
        // The tile takes its picture when made: a new choice gets a new tile.
        delete previewTile_;
        previewTile_ = new ActivityImageWidgetNew({.imageUrl = selected_, .radius = 16, .size = 120}, previewHolder_);
        previewTile_->setObjectName(u"tid_image_picker_preview_tile"_s);
        previewHolder_->layout()->addWidget(previewTile_);
        previewTile_->show();
    }
}

// After construction the choice changes only here. Both models are told, so a picture chosen in
// one grid loses its border when the next is chosen in the other.
void ImagePickerDialog::changePicture(const std::optional<QString>& url) {
    selected_ = url;
    resultsModel_->setSelectedUrl(selected_);
    othersModel_->setSelectedUrl(selected_);
    redraw();
}

// Adds, deletes or chooses, depending on the cell and the spot. The position counts from the
// cell's top left corner; with a negative x the delete test is skipped and the picture is chosen.
void ImagePickerDialog::onCellChosen(PictureGridView* grid, const QModelIndex& index, QPoint at) {
    // The cast relies on build() giving both grids an ImagePickerModel.
    auto* model = static_cast<ImagePickerModel*>(grid->model());
    if (index.data(ImagePickerModel::AddTileRole).toBool()) {
        addNewImage();
        return;
    }
    const ImageGalleryPicture* picture = model->pictureAt(index.row());
    if (!picture) return;
    if (at.x() >= 0 && index.data(ImagePickerModel::DeletableRole).toBool()) {
        const QRect cell = grid->cellRect(index);
        // The cell is moved to (0, 0) to match the position. In a 96 by 96 cell a click at (70,
        // 10) falls on the delete button, one at (20, 50) chooses the picture.
        const QRectF tile = imagePickerTileRect(QRect(QPoint(0, 0), cell.size()), grid->cellSide());
        if (imagePickerDeleteRect(tile).contains(at)) {
            deleteAccountImage(picture->url);
            return;
        }
    }
    changePicture(picture->url);
}

QCoro::Task<bool> ImagePickerDialog::apply() {
    // Applying the picture the dialog was opened with does not count as a new use. A url that is
    // not in shared_ passes through the loop without an update.
    if (selected_ && *selected_ != options_.currentUrl.value_or(QString()) && dependencies_.updateShared &&
        dependencies_.now) {
        for (const ImageGalleryPicture& picture : shared_) {
            if (picture.url != *selected_) continue;
            dependencies_.updateShared(picture.copyWith({.lastUsedAt = dependencies_.now()}));
            break;
        }
    }
    closeWith(QVariant(selected_.value_or(QString())));
    co_return true;
}

void ImagePickerDialog::addNewImage() {
    if (!manager_ || !accountId_ || !dependencies_.pickAndUpload) return;
    // Made before the upload and used afterwards as the picture's id, so the upload and the
    // gallery entry share one name.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Copied now, since accountId_ may change during the upload and the picture belongs to the
    // account for which it was started.
    const QString accountId = *accountId_;
    guarded(this, dependencies_.pickAndUpload(name),
            [this, name, accountId](platform::Expected<std::optional<QString>> uploaded) {
                if (!uploaded) {
                    // Refused before anything was stored: nothing changes.
                    showError(u"upload_failed"_s);
                    return;
                }
                // An upload can also end with neither an error nor a url; then there is nothing to
                // add and nothing to report.
                if (!*uploaded) return;
                const QString url = **uploaded;
                // A later failure names only the url, and account_ may not list the picture yet,
                // so its id is kept here for uploadFailed().
                uploaded_.insert(url, name);
                ImageGalleryPicture picture;
                picture.id = name;
                picture.url = url;
                if (dependencies_.addToAccount) dependencies_.addToAccount(picture, accountId);
                changePicture(url);
            });
}

void ImagePickerDialog::uploadFailed(const QString& url) {
    // take() also removes the entry. A url that was not added in this dialog, or was reported
    // before, is looked up in the account's gallery instead.
    QString id = uploaded_.take(url);
    if (id.isEmpty()) {
        for (const ImageGalleryPicture& picture : account_)
            if (picture.url == url) id = picture.id;
    }
    // A url that is in neither place leaves the gallery and the choice as they are and shows no
    // error.
    if (id.isEmpty()) return;
    // The address points to nothing: its gallery entry goes, and so does the choice of it.
    if (accountId_ && dependencies_.removeFromAccount) dependencies_.removeFromAccount(id, *accountId_);
    // The choice falls back to no picture, not to the one chosen before the upload.
    if (selected_ == url) changePicture(std::nullopt);
    showError(u"upload_failed"_s);
}

// Asks first and looks the picture up only after the answer, because account_ may have been
// replaced in the meantime.
void ImagePickerDialog::deleteAccountImage(const QString& url) {
    if (!manager_ || !accountId_ || !dependencies_.confirmDelete) return;
    auto confirming = dependencies_.confirmDelete(this);
    // The url is captured by value: the caller's reference points into a picture held by the
    // model, which may be refilled while the question is open.
    guarded(this, std::move(confirming), [this, url](bool confirmed) {
        // The account is checked again, since it may have gone while the question was open.
        if (!confirmed || !accountId_) return;
        for (const ImageGalleryPicture& picture : account_) {
            if (picture.url != url) continue;
            if (dependencies_.removeFromAccount) dependencies_.removeFromAccount(picture.id, *accountId_);
            if (selected_ == url) changePicture(std::nullopt);
            break;
        }
        TopToast::show(TopToast::overlayFor(this),
                       {.text = locText(u"page_image_gallery"_s, u"image_removed_toast"_s)});
    });
}

void ImagePickerDialog::showError(const QString& key) {
    TopToast::show(TopToast::overlayFor(this), {.text = loc(key, u"global"_s), .type = ToastType::ERROR});
}

// redraw() reads hasFocus() and shows or hides the preview above the field, so it waits until the
// focus event has been dealt with. The timer is bound to this dialog and does not fire once it is
// destroyed. The event is only observed, then passed on to the base class.
bool ImagePickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (search_ && watched == search_->editor() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QTimer::singleShot(0, this, [this] { redraw(); });
    return BasicDialogHead::eventFilter(watched, event);
}
