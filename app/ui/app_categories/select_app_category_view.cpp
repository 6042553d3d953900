/*
 * Lets the user pick application categories from a searchable list and answers the chosen ids. A
 * live list goes through offered() and filter() into the model, and showList() picks the page that
 * fits. The chosen ids live in the view's selected_; the model and the Apply button read that same
 * list, so toggle() changes it first and then tells the model. The delegate reads the live devices
 * through a pointer in the same way. Mouse and key input comes through eventFilter(), and the
 * finished signal carries the ids, or none, to open(), which closes the sheet and returns them.
 */
#include "app/ui/app_categories/select_app_category_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/app_category_tag.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/popup_stack_manager.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"mode_apps"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kCategoryPickerRowHeight = 72;
constexpr int kCategoryPickerGap = 16;
constexpr int kCategoryPickerEditWidth = 44;
constexpr char16_t kCategoryPickerCheck = 0xe5ca;
constexpr char16_t kCategoryPickerEdit = 0xe3c9;
constexpr char16_t kCategoryPickerClose = 0xe5cd;
constexpr char16_t kCategoryPickerSearch = 0xe8b6;
constexpr char16_t kCategoryPickerAdd = 0xe145;

// The order of the tags in a row, from left to right. A platform left out here gets no tag, even
// when the family has such a device.
const std::vector<PlatformEnum> kCategoryPickerPlatforms{PlatformEnum::IOS, PlatformEnum::ANDROID,
                                                         PlatformEnum::WINDOWS, PlatformEnum::MACOS};

// The default branch counts the macOS applications: paint() asks for the four platforms of
// kCategoryPickerPlatforms, and macOS is the one without a case of its own.
int categoryPickerCount(const AppCategory& category, PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::IOS: return int(category.iosApps.size());
    case PlatformEnum::ANDROID: return int(category.androidApps.size());
    case PlatformEnum::WINDOWS: return int(category.windowsApps.size());
    default: return int(category.macOSApps.size());
    }
}

// While the device list has no value there are no platform tags, rather than tags for all
// platforms. One matching device is enough, and a platform without a case counts as absent.
bool categoryPickerHasDevice(const std::optional<std::vector<Device>>& devices, PlatformEnum platform) {
    if (!devices) return false;
    return std::any_of(devices->begin(), devices->end(), [platform](const Device& device) {
        switch (platform) {
        case PlatformEnum::IOS: return device.isIos();
        case PlatformEnum::ANDROID: return device.isAndroid();
        case PlatformEnum::WINDOWS: return device.isWindows();
        case PlatformEnum::MACOS: return device.isMacOS();
        default: return false;
        }
    });
}

// The item without the gap below it: an 88-pixel item gives a 72-pixel card. paint() and
// eventFilter() both use it, so the drawn card and the one that takes clicks stay the same.
QRect categoryPickerCard(const QRect& itemRect) { return itemRect.adjusted(0, 0, 0, -kCategoryPickerGap); }

// One row: a white card bordered in the type colour, the tick, the icon, the name, the
// platform tags of the family's platforms and, at the right, the edit mark.
class CategoryPickerDelegate : public QStyledItemDelegate {
public:
    // `devices` is kept as a pointer and read at paint time, so the list must outlive the last
    // paint. The view passes its own devices_ and repaints the rows when that changes.
    CategoryPickerDelegate(QColor color, const std::optional<std::vector<Device>>* devices, bool editable,
                           QObject* parent)
        : QStyledItemDelegate(parent), color_(color), devices_(devices), editable_(editable) {}

    // 72 for the card plus 16 for the gap. The list is set to uniform item sizes, so this height
    // must not depend on the row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {200, kCategoryPickerRowHeight + kCategoryPickerGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast holds only while the list shows a SelectAppCategoryModel directly. With a proxy
        // model in between, index.model() would be another type and the row number could mean
        // another row.
        const auto* model = static_cast<const SelectAppCategoryModel*>(index.model());
        const AppCategory& category = model->rows().at(std::size_t(index.row()));
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = categoryPickerCard(option.rect);
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel border on pixel centres, so antialiasing does not
        // smear it over two pixels.
        path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter->fillPath(path, KitColors::kSurface);
        // The border doubles as the focus mark: the full type colour on the row with the keyboard
        // focus, a tenth of it elsewhere.
        painter->setPen(QPen(KitColors::withAlpha(color_, option.state & QStyle::State_HasFocus ? 1.0 : 0.1), 1));
        painter->drawPath(path);
        // The tick box.
        const QRect box(card.left() + 12, card.top() + 12, 22, 22);
        QPainterPath boxPath;
        boxPath.addRoundedRect(QRectF(box), 4, 4);
        if (ticked) {
            painter->fillPath(boxPath, color_);
            painter->setPen(KitColors::kOnColour);
            painter->setFont(MaterialIcons::font(18));
            painter->drawText(box, Qt::AlignCenter, MaterialIcons::glyph(kCategoryPickerCheck));
        } else {
            painter->setPen(QPen(KitColors::kControlOff, 1.5));
            painter->drawPath(boxPath);
        }
        // The icon and the name.
        painter->setPen(color_);
        painter->setFont(MaterialIcons::font(20));
        const QRect icon(box.right() + 10, card.top() + 12, 22, 22);
        painter->drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(char16_t(category.icon)));
        QFont font = option.font;
        font.setPixelSize(15);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(KitColors::kText);
        // The name takes what the tick, the icon and the edit mark leave. For a card at x 0 that
        // is 400 wide, the icon ends at 64, so the name starts at 72 and is 400 - 64 - 8 - 44 =
        // 284 wide, ending where the edit mark begins (355). The space stays reserved when there
        // is no edit mark.
        const QRect name(icon.right() + 8, card.top() + 10, card.width() - (icon.right() - card.left()) - 8 -
                                                                 kCategoryPickerEditWidth,
                         26);
        painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(category.displayName(), Qt::ElideRight, name.width()));
        if (editable_) {
            painter->setPen(KitColors::kRowAction);
            painter->setFont(MaterialIcons::font(20));
            painter->drawText(QRect(card.right() - kCategoryPickerEditWidth, card.top(), kCategoryPickerEditWidth, 46),
                              Qt::AlignCenter, MaterialIcons::glyph(kCategoryPickerEdit));
        }
        // The platform tags.
        int x = name.left();
        for (PlatformEnum platform : kCategoryPickerPlatforms) {
            if (!categoryPickerHasDevice(*devices_, platform)) continue;
            // The tag is a temporary widget used as a stamp. No layout sizes it, so it gets its
            // size hint before it is rendered; DrawChildren without the window background lets the
            // white card show through.
            AppCategoryTag tag({.platform = platform, .count = categoryPickerCount(category, platform), .color = color_});
            const QSize size = tag.sizeHint();
            tag.resize(size);
            // The inner save and restore undo the shift after each tag. Without them the next
            // translate() would start from the previous tag's place.
            painter->save();
            painter->translate(x, card.bottom() - size.height() - 8);
            tag.render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter->restore();
            x += size.width() + 6;
        }
        painter->restore();
    }

private:
    QColor color_;
    const std::optional<std::vector<Device>>* devices_;
    bool editable_;
};

}  // namespace

// The list is flat: a valid parent is itself a row, and rows have no children.
int SelectAppCategoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SelectAppCategoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const AppCategory& category = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return category.displayName();
    case Qt::CheckStateRole:
        // The ids are read through the pointer at the moment of asking, so the model holds no tick
        // state that could fall behind. The pointer is null until the first setRows(), hence the
        // test.
        return (selected_ && selected_->contains(category.id)) ? Qt::Checked : Qt::Unchecked;
    case IdRole: return category.id;
    default: return {};
    }
}

// The checkable flag describes the row, but the model has no setData() of its own, so a tick
// changes through SelectAppCategoryView::toggle() and not through an edit of the model.
Qt::ItemFlags SelectAppCategoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

// `selected` is borrowed, not copied: it must stay alive and at the same address while the model
// has rows. The reset makes the list view forget its current row, so this is for a new set of
// rows; a changed tick goes through tickChanged().
void SelectAppCategoryModel::setRows(std::vector<AppCategory> rows, const QStringList* selected) {
    beginResetModel();
    rows_ = std::move(rows);
    selected_ = selected;
    endResetModel();
}

// Announces the change and stores nothing; the new state must already be in the selected list when
// this is called. An id that no row shows, for instance one the search hides, announces nothing.
void SelectAppCategoryModel::tickChanged(const QString& id) {
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].id == id) {
            const QModelIndex at = index(int(row));
            Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
        }
}

SelectAppCategoryView::SelectAppCategoryView(Dependencies dependencies, SelectAppCategoryViewType type,
                                             QStringList selected, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), type_(type), selected_(std::move(selected)) {
    setObjectName(u"tid_select_app_categories"_s);
    setAutoFillBackground(true);
    const QColor color = typeColor(type_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(TextT(std::nullopt,
                            loc(type_ == SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES ? u"restrict_apps_title"_s
                                                                                            : u"allow_apps_title"_s),
                            TextStyle{.color = color, .fontSize = 20, .fontWeight = QFont::Bold}, this),
                      1);
    auto* close = new KsIconButton({.glyph = kCategoryPickerClose,
                                    .onPressed = [this] { Q_EMIT finished(std::nullopt); },
                                    .tooltip = loc(u"cancel"_s, u"global"_s)},
                                   this);
    close->setObjectName(u"select_app_categories_overlay_close"_s);
    header->addWidget(close);
    column->addLayout(header);

    search_ = new InputField({.id = u"tid_search_app_categories"_s,
                              .hint = loc(u"search"_s, u"global"_s),
                              .onChanged = [this](const QString&) { filter(); },
                              .prefixIcon = [] {
                                  auto* icon = new QLabel(MaterialIcons::glyph(kCategoryPickerSearch));
                                  icon->setFont(MaterialIcons::font(20));
                                  return icon;
                              }()},
                             this);
    column->addWidget(search_);

    // Without an editCategory function there is no add button, the delegate draws no edit mark,
    // and editRow() returns at once.
    if (dependencies_.editCategory) {
        auto* add = new ProgressButton({.testId = u"tid_add_new_app_category"_s,
                                        .onPressed = [this] { dependencies_.editCategory(this, std::nullopt); },
                                        .style = ButtonStyles::SECONDARY(),
                                        .text = loc(u"add_new_category"_s),
                                        .icon = kCategoryPickerAdd},
                                       this);
        column->addWidget(add);
    }

    auto* listHost = new QWidget(this);
    // The order of the pages matters, as showList() selects them by number: 0 waiting, 1 no
    // records, 2 the list.
    listStack_ = new QStackedLayout(listHost);
    auto* waiting = new QWidget(listHost);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting), 0, Qt::AlignCenter);
    listStack_->addWidget(waiting);
    QLabel* empty = TextT(u"no_records_message"_s, loc(u"no_records_message"_s, u"table_widget"_s),
                          TextStyle{.color = KitColors::kTextSecondary, .fontSize = 14}, listHost);
    empty->setAlignment(Qt::AlignCenter);
    listStack_->addWidget(empty);
    list_ = new QListView(listHost);
    list_->setObjectName(u"tid_app_categories_list"_s);
    list_->setModel(&model_);
    // The delegate gets the address of devices_, which has no value yet; the subscription below
    // fills it.
    list_->setItemDelegate(new CategoryPickerDelegate(color, &devices_, bool(dependencies_.editCategory), list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(true);
    // Two filters are needed because a scroll area receives mouse events on its viewport and key
    // events on itself.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    listStack_->addWidget(list_);
    column->addWidget(listHost, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new ProgressButton({.testId = u"global::cancel"_s,
                                           .onPressed = [this] { Q_EMIT finished(std::nullopt); },
                                           .style = ButtonStyles::SECONDARY(),
                                           .text = loc(u"cancel"_s, u"global"_s)},
                                          this));
    buttons->addWidget(new ProgressButton({.testId = u"global::apply"_s,
                                           .onPressed = [this] { Q_EMIT finished(selected_); },
                                           .style = ButtonStyles::PRIMARY(),
                                           .text = loc(u"apply"_s, u"global"_s)},
                                          this));
    column->addLayout(buttons);

    // The subscriptions come last because their handlers use list_, search_ and listStack_, which
    // must exist if a value arrives during the call. Their members are declared after devices_ and
    // model_, so they are destroyed before the data they feed.
    if (dependencies_.devices)
        devicesSubscription_ = dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            devices_ = devices;
            list_->viewport()->update();
        });
    if (dependencies_.categories)
        categoriesSubscription_ =
            dependencies_.categories([this](const std::optional<std::vector<AppCategory>>& categories) {
                // A list without a value is ignored and the rows stay as they are. The device
                // handler above differs: it stores the missing value too, which removes the
                // platform tags.
                if (categories) setAppCategories(*categories);
            });
}

QCoro::Task<std::optional<QStringList>> SelectAppCategoryView::open(QWidget* from, Dependencies dependencies,
                                                                    SelectAppCategoryViewType type,
                                                                    QStringList selected) {
    auto* view = new SelectAppCategoryView(std::move(dependencies), type, std::move(selected));
    QObject::connect(view, &SelectAppCategoryView::finished, view, [view](const std::optional<QStringList>& ids) {
        // The popup around the view is looked up when the signal comes, since it does not exist
        // yet when the connection is made.
        if (BlurredPopup* layer = BlurredPopup::containing(view))
            layer->finish(ids ? BlurredPopup::Result(QVariant(*ids)) : BlurredPopup::Result());
    });
    auto showing = PopupStack::showInModalBottomSheet(from, view);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<QStringList> ids;
    // An empty choice that was applied arrives as a result holding an empty list, so the caller
    // can tell it from a cancel, which has no result.
    if (result && result->canConvert<QStringList>()) ids = result->toStringList();
    co_return ids;
}

QColor SelectAppCategoryView::typeColor(SelectAppCategoryViewType type) {
    return type == SelectAppCategoryViewType::RESTRICT_APP_CATEGORIES ? KitColors::kDeleteMark
                                                                      : KitColors::kFilterBlue;
}

std::vector<AppCategory> SelectAppCategoryView::offered(const std::vector<AppCategory>& categories) {
    std::vector<AppCategory> kept;
    for (const AppCategory& category : categories)
        if (!category.isAlwaysAllowedCategory() && !category.isPrivate) kept.push_back(category);
    return kept;
}

// The search text is usually unchanged when a new live list arrives, so the filter is forced;
// otherwise filter() would return early and keep the old rows. Chosen ids that are no longer
// offered stay in selected_.
void SelectAppCategoryView::setAppCategories(const std::vector<AppCategory>& categories) {
    offered_ = offered(categories);
    filter(true);
}

void SelectAppCategoryView::filter(bool forceFilter) {
    const QString query = search_->text().trimmed().toLower();
    // Typing that does not change the trimmed, lower-case text leaves the rows alone. Going from
    // "ga" to "Ga " gives "ga" both times, so the model is not reset and the current row survives.
    if (!forceFilter && filtered_ && query == lastQuery_) return;
    lastQuery_ = query;
    std::vector<AppCategory> shown;
    for (const AppCategory& category : offered_)
        if (query.isEmpty() || category.displayName().toLower().contains(query)) shown.push_back(category);
    // filtered_ takes its copy before the next line moves `shown` into the model; in the other
    // order it would copy an emptied list.
    filtered_ = shown;
    model_.setRows(std::move(shown), &selected_);
    showList();
}

void SelectAppCategoryView::showList() {
    if (!filtered_)
        listStack_->setCurrentIndex(0);
    else
        listStack_->setCurrentIndex(filtered_->empty() ? 1 : 2);
}

// No value and an empty list mean different things: the first that filter() has not run yet, the
// second that no category passed it.
std::optional<QStringList> SelectAppCategoryView::filteredIds() const {
    if (!filtered_) return std::nullopt;
    QStringList ids;
    for (const AppCategory& category : *filtered_) ids.append(category.id);
    return ids;
}

// removeAll() also clears an id that the caller passed twice, so one click is enough to untick it.
// The list changes before tickChanged(), because the repaint reads the tick from it.
void SelectAppCategoryView::toggle(const QString& id) {
    if (selected_.contains(id))
        selected_.removeAll(id);
    else
        selected_.append(id);
    model_.tickChanged(id);
}

void SelectAppCategoryView::editRow(int row) {
    // The row counts within the filtered rows of the model, not within offered_. The callback
    // receives a temporary copy of the category, so a live list that replaces the rows during the
    // call does not pull it away.
    if (!dependencies_.editCategory || row < 0 || row >= int(model_.rows().size())) return;
    // Changes come back with the live list.
    dependencies_.editCategory(this, model_.rows()[std::size_t(row)]);
}

bool SelectAppCategoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = list_->indexAt(at);
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            const QRect card = categoryPickerCard(list_->visualRect(index));
            // A release in the gap between two cards is swallowed. For an item at y 88 the card
            // covers 88 to 159, so a release at 165 changes nothing although indexAt() finds that
            // item.
            if (!card.contains(at)) return true;
            // The same area in which paint() centres the edit mark: the right 44 pixels and the
            // top 46 of the card. Below it, at the height of the tags, a click ticks the row.
            // Change both places together.
            if (dependencies_.editCategory && at.x() >= card.right() - kCategoryPickerEditWidth && at.y() < card.top() + 46)
                editRow(index.row());
            else
                toggle(index.data(SelectAppCategoryModel::IdRole).toString());
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex index = list_->currentIndex();
        // Space, Return and Enter tick the current row, and F2 stands in for a click on the edit
        // mark. Without a current row the keys go on to the list as usual.
        if (index.isValid() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            toggle(index.data(SelectAppCategoryModel::IdRole).toString());
            return true;
        }
        if (index.isValid() && key == Qt::Key_F2) {
            editRow(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
