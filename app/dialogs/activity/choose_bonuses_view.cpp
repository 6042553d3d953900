/*
 * Lets the user tick bonuses and set a completion count for one activity, then hands back the
 * activity adjusted to both. The choice lives in selection_ and count_: the cards read the ticks
 * through the model, and refresh() derives the totals, the chips and the confirm button. Family
 * data arrives through subscriptions and may change while the dialog is open. confirm() takes an
 * adjusted copy and either returns it at once or saves it first, staying open when the save fails.
 * For some activities a spinner replaces the panel and tryConfirmOnItsOwn() confirms as soon as
 * the avatars are known.
 */
#include "app/dialogs/activity/choose_bonuses_view.h"

#include "app/extensions/string_extensions.h"
#include "app/model/fixed_amount.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/live_list_model.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"choose_bonuses_view"_s;
// Looks a key up on this dialog's own page unless another page, such as "global", is passed.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kChooseBonusesAddGlyph = 0xe145;          // add
constexpr char16_t kChooseBonusesRemoveGlyph = 0xe15b;       // remove
constexpr char16_t kChooseBonusesCheckCircleGlyph = 0xe92d;  // check_circle_outline
constexpr char16_t kChooseBonusesClockGlyph = 0xe192;        // access_time
constexpr char16_t kChooseBonusesTickGlyph = 0xe5ca;         // check
constexpr int kChooseBonusesImageSide = 104;
// Has to hold everything paint() stacks up. Inside the one-pixel inset 212 remain; the name starts
// 10 + 104 + 8 = 122 down and the amounts take the last 12 + 16 = 28, which leaves 62 for the two
// name lines. Change the image side or the name font and this needs another look.
constexpr int kChooseBonusesCardHeight = 214;
constexpr int kChooseBonusesGridGap = 12;

QString chooseBonusesFriendly(double amount) { return FriendlyTokenGems::toFriendlyPoints(amount); }

// A text of nothing but spaces counts as no picture, just like an absent one.
bool chooseBonusesHasNoPicture(const std::optional<QString>& img) { return !img || img->trimmed().isEmpty(); }

// The roles of a bonus card besides its name (display) and tick (check state).
enum ChooseBonusesRole {
    // Numbering starts above Qt::UserRole, so these stay clear of the roles Qt itself asks for.
    kBonusIdRole = Qt::UserRole + 1,
    kBonusImageRole,
    kBonusTokensRole,  // its share for one completion
    kBonusGemsRole,
};

// A tinted pill under an amount.
class ChooseBonusesChip : public QLabel {
public:
    explicit ChooseBonusesChip(QWidget* parent) : QLabel(parent) {
        setContentsMargins(8, 2, 8, 2);
        setFont(KitFonts::bold(13));
    }
    // The ink goes through the palette because QLabel draws its text in the WindowText colour; the
    // tint is kept for paintEvent().
    void setLook(const QString& text, const QColor& tint, const QColor& ink) {
        setText(text);
        tint_ = tint;
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, ink);
        setPalette(palette);
    }

protected:
    // The pill has to be painted before the label, or it would cover the text. The inner scope
    // ends this painter first, since QLabel opens its own on the same widget and Qt allows one
    // active painter per device.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint_);
            painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor tint_;
};

// A white pill behind the amounts on the confirm button, so both symbols read on any fill.
class ChooseBonusesPill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A corner radius of half the height turns both ends into half circles, whatever size the
    // layout gives.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kOnColour, 0.92));
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }
};

// One bonus card: picture, name (two lines at most), tick box and the bonus's share for
// one completion; a ticked card has a blue border.
class ChooseBonusesCardDelegate : public QStyledItemDelegate {
public:
    using PictureOf = std::function<const NetworkPicture*(const QString& address)>;
    // The delegate holds no pictures itself; it asks `pictureOf` for the loaded one by address
    // while painting.
    ChooseBonusesCardDelegate(PictureOf pictureOf, QObject* parent)
        : QStyledItemDelegate(parent), pictureOf_(std::move(pictureOf)) {}

    // Makes two cards fit in a row: the viewport less three gaps, halved. A viewport 580 wide
    // gives (580 - 36) / 2 = 272. The width does not go below 150, and 220 is used when the option
    // carries no list view. As the result depends on the viewport, the cards must be laid out
    // again when it is resized, which eventFilter() does.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const auto* view = qobject_cast<const QListView*>(option.widget);
        const int width = view ? (view->viewport()->width() - 3 * kChooseBonusesGridGap) / 2 : 220;
        return {std::max(150, width), kChooseBonusesCardHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The one-pixel inset keeps the two-pixel border of a ticked card, which is drawn centred
        // on the edge, within the item's rectangle.
        const QRectF card = QRectF(option.rect).adjusted(1, 1, -1, -1);
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        painter->setPen(QPen(ticked ? KitColors::kPrimary : KitColors::kBorder, ticked ? 2 : 1));
        painter->setBrush(KitColors::kSurface);
        painter->drawRoundedRect(card, 12, 12);
        // Keyboard focus gets its own dashed ring inside the border, so it can be told apart from
        // the blue border of a tick.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(KitColors::kPrimaryLight, 1, Qt::DashLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(card.adjusted(3, 3, -3, -3), 10, 10);
        }

        const QString image = index.data(kBonusImageRole).toString();
        const QRectF tile(card.center().x() - kChooseBonusesImageSide / 2.0, card.top() + 10, kChooseBonusesImageSide,
                          kChooseBonusesImageSide);
        // The model gives an empty string for a bonus without an image, so it is turned back into
        // "no value" before the test.
        const bool noPicture = chooseBonusesHasNoPicture(image.isEmpty() ? std::nullopt : std::optional(image));
        // The lookup runs only for an address that is neither blank nor an in-app image, because
        // asking for one creates and starts a NetworkPicture. The address is trimmed here, so it
        // is also the key under which the picture is cached.
        const NetworkPicture* network =
            noPicture || PicturePainter::isInAppImage(image) ? nullptr : pictureOf_(image.trimmed());
        PicturePainter::drawTile(*painter, tile, 16, ActivityImageWidgetNew::kDefaultFill,
                                 PicturePainter::tileContent(noPicture, image, network), image, network,
                                 PicturePainter::TileMarks{.brokenColor = KitColors::kControlOff});

        // The tick box at the top right corner.
        const QRectF box(card.right() - 30, card.top() + 8, 22, 22);
        painter->setPen(QPen(ticked ? KitColors::kPrimary : KitColors::kControlOff, 2));
        painter->setBrush(ticked ? KitColors::kPrimary : KitColors::kSurface);
        painter->drawRoundedRect(box, 4, 4);
        if (ticked) PicturePainter::drawGlyph(*painter, box, kChooseBonusesTickGlyph, 18, KitColors::kOnColour);

        // The name, two lines at most.
        painter->setPen(KitColors::kText);
        painter->setFont(KitFonts::bold(14));
        const QFontMetrics metrics(painter->font());
        const QRectF nameBox(card.left() + 10, tile.bottom() + 8, card.width() - 20, 2 * metrics.lineSpacing());
        QString name = index.data(Qt::DisplayRole).toString();
        const QStringList words = name.split(u' ');
        QString first;
        QString rest;
        // Fills the first line word by word. Once a word does not fit, `rest` is no longer empty
        // and every later word follows it there, even one short enough for the first line, so the
        // word order is kept. If "Clean the" fits and "kitchen" does not, "kitchen up" becomes the
        // second line.
        for (const QString& word : words) {
            const QString candidate = first.isEmpty() ? word : first + u' ' + word;
            if (rest.isEmpty() && metrics.horizontalAdvance(candidate) <= nameBox.width())
                first = candidate;
            else
                rest += (rest.isEmpty() ? QString() : u" "_s) + word;
        }
        // `first` stays empty when the very first word is wider than the card. All words are then
        // in `rest`, so the whole name is shortened onto one line and `rest` is cleared, or the
        // name would be drawn twice.
        if (first.isEmpty()) {
            first = metrics.elidedText(name, Qt::ElideRight, int(nameBox.width()));
            rest.clear();
        }
        painter->drawText(QRectF(nameBox.left(), nameBox.top(), nameBox.width(), metrics.lineSpacing()),
                          Qt::AlignHCenter | Qt::AlignVCenter, first);
        if (!rest.isEmpty())
            painter->drawText(
                QRectF(nameBox.left(), nameBox.top() + metrics.lineSpacing(), nameBox.width(), metrics.lineSpacing()),
                Qt::AlignHCenter | Qt::AlignVCenter, metrics.elidedText(rest, Qt::ElideRight, int(nameBox.width())));

        // The shares for one completion.
        painter->setFont(KitFonts::bold(14));
        const QFontMetrics amounts(painter->font());
        const QString tokens = index.data(kBonusTokensRole).toString();
        const QString gems = index.data(kBonusGemsRole).toString();
        const int symbol = 16;
        // The full width is measured first so the pair can be centred. With texts 20 and 10 wide
        // it is 16 + 4 + 20 + 14 + 16 + 4 + 10 = 84, and drawing starts 42 left of the middle. The
        // steps added to `x` below must match these parts.
        const qreal shareWidth =
            symbol + 4 + amounts.horizontalAdvance(tokens) + 14 + symbol + 4 + amounts.horizontalAdvance(gems);
        qreal x = card.center().x() - shareWidth / 2;
        const qreal y = card.bottom() - 12 - symbol;
        painter->drawPixmap(QPointF(x, y), ActivityRewards::tokenIcon(symbol));
        x += symbol + 4;
        painter->setPen(ActivityRewards::kTokenGreen);
        painter->drawText(QRectF(x, y, amounts.horizontalAdvance(tokens) + 1, symbol), Qt::AlignVCenter, tokens);
        x += amounts.horizontalAdvance(tokens) + 14;
        painter->drawPixmap(QPointF(x, y), ActivityRewards::gemIcon(symbol));
        x += symbol + 4;
        painter->setPen(ActivityRewards::kGemBlue);
        painter->drawText(QRectF(x, y, amounts.horizontalAdvance(gems) + 1, symbol), Qt::AlignVCenter, gems);
        painter->restore();
    }

private:
    PictureOf pictureOf_;
};

}  // namespace

// The family's bonuses as checkable cards; a tick is kept by the view, by bonus id.
class ChooseBonusesCardsModel : public LiveListModel<Bonus> {
public:
    using LiveListModel<Bonus>::LiveListModel;
    // Called with the row whose tick should flip; while it is unset, setData() refuses.
    std::function<void(int row)> onToggle;

    // The checkable flag tells Qt's views and accessibility that a card has a tick they may ask to
    // change.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return LiveListModel<Bonus>::flags(index) | Qt::ItemIsUserCheckable;
    }
    // The passed value is not read: an accepted call flips the tick through the view, which owns
    // the selection. Another role, an invalid index or a missing handler is turned down.
    bool setData(const QModelIndex& index, const QVariant&, int role) override {
        if (role != Qt::CheckStateRole || !index.isValid() || !onToggle) return false;
        onToggle(index.row());
        return true;
    }
    // The ticks changed: every card's check state is asked again.
    void ticksChanged() {
        // With no rows the last index would be -1, so nothing is sent. Naming the one role tells
        // the list that names, pictures and amounts are unchanged.
        if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }
};

// Both totals, gems included, go through FixedAmount::addTokens instead of a plain addition of
// doubles.
double ChooseBonusesView::Amounts::totalTokens() const { return FixedAmount::addTokens(tokens, bonusTokens); }
double ChooseBonusesView::Amounts::totalGems() const { return FixedAmount::addTokens(gems, bonusGems); }

// The order matters: all widgets are built first, then the subscriptions are added, because their
// callbacks call refresh() and that writes to the labels, the chips and the button host.
ChooseBonusesView::ChooseBonusesView(Dependencies dependencies, ChooseBonusesDialogArguments arguments, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      activity_(std::move(arguments.activity)),
      saveOnConfirm_(arguments.saveOnConfirm) {
    setObjectName(u"tid_choose_bonuses_view"_s);
    setTitle(loc(u"choose_bonus"_s));
    setPreferredWidth(620);
    // The stored multiplier is 64 bits wide and the count is an int, so a value beyond the int
    // range is cut to its end instead of wrapping: 5000000000 becomes 2147483647.
    count_ = int(std::clamp<qint64>(activity_.instance.multiply, std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max()));
    // Bonuses already applied to the activity start out ticked.
    selection_ = activity_.applyBonuses;
    // Escape and the close button leave result_ unset, so open() gives its caller no activity.
    setEscapeAction([this] { closeWith(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);

    // The spinner page and the panel share the column, and one of the two is visible at a time:
    // the spinner while the view confirms on its own, the panel otherwise.
    spinnerPage_ = new QWidget(this);
    spinnerPage_->setObjectName(u"tid_choose_bonuses_spinner"_s);
    auto* spinnerColumn = new QVBoxLayout(spinnerPage_);
    spinnerColumn->addStretch();
    spinnerColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, spinnerPage_), 0, Qt::AlignCenter);
    spinnerColumn->addStretch();
    spinnerPage_->setMinimumHeight(160);
    column->addWidget(spinnerPage_);

    panel_ = new QWidget(this);
    auto* panelColumn = new QVBoxLayout(panel_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(12);
    column->addWidget(panel_, 1);

    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(std::nullopt, loc(u"choose_bonus"_s), 22, panel_), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"choose_bonus_close"_s));
    panelColumn->addLayout(head);
    panelColumn->addWidget(divider(panel_));

    // The activity: its picture, name and reward for one completion.
    const QString name = activity_.instance.displayName();
    auto* activityRow = new QHBoxLayout;
    activityRow->setSpacing(12);
    activityRow->addWidget(
        new ActivityImageWidgetNew({.imageUrl = activity_.instance.img, .radius = 12, .size = 54}, panel_));
    auto* nameColumn = new QVBoxLayout;
    auto* nameLabel = new QLabel(name, panel_);
    nameLabel->setObjectName(u"tid_choose_bonuses_activity_name"_s);
    nameLabel->setFont(KitFonts::bold(16));
    nameLabel->setWordWrap(true);
    nameColumn->addWidget(nameLabel);
    nameColumn->addWidget(new ActivityRewards({.reward = activity_.reward.value_or(ActivityReward()),
                                               .multiply = 1,
                                               .size = RewardSizeEnum::NORMAL,
                                               .displayName = name},
                                              panel_));
    activityRow->addLayout(nameColumn, 1);
    addBonus_ = new QWidget(panel_);
    addBonus_->setObjectName(u"tid_bonus_dialog_add"_s);
    auto* addBonusRow = new QHBoxLayout(addBonus_);
    addBonusRow->setContentsMargins(0, 0, 0, 0);
    addBonusRow->addWidget(new ProgressButton({.testId = u"global::add_bonus"_s,
                                               .onPressed = [this] { addBonus(); },
                                               .style = ButtonStyles::SECONDARY(),
                                               .text = loc(u"add_bonus"_s, u"global"_s),
                                               .icon = kChooseBonusesAddGlyph,
                                               .height = 40},
                                              addBonus_));
    // Hidden to begin with; refresh() shows it once the user is known to be a manager and a bonus
    // editor was supplied.
    addBonus_->setVisible(false);
    activityRow->addWidget(addBonus_, 0, Qt::AlignTop);
    panelColumn->addLayout(activityRow);

    // The bonus cards, two a row.
    model_ = new ChooseBonusesCardsModel(
        [](const Bonus& bonus) { return bonus.id.value_or(QString()); },
        [this](const Bonus& bonus, int role) -> QVariant {
            // Every value is worked out when asked for. The ticks come straight from selection_
            // and the shares from activity_, so the model has no copy to keep in step, but a
            // changed tick must be announced with ticksChanged().
            switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return bonus.displayName();
            // A bonus without an id shows as unticked, and toggleBonus() refuses to tick it.
            case Qt::CheckStateRole: return bonus.id && selection_.contains(*bonus.id) ? Qt::Checked : Qt::Unchecked;
            case kBonusIdRole: return bonus.id.value_or(QString());
            case kBonusImageRole: return bonus.img.value_or(QString());
            case kBonusTokensRole: return bonus.tokensAsString(&activity_);
            case kBonusGemsRole: return bonus.gemsAsString(&activity_);
            case ChooseBonusesView::kTestIdsRole: {
                // The names the UI tests know a card's parts by.
                const QString name = bonus.displayName();
                return QStringList{u"tid_bonus_name_"_s + name, u"tid_checkbox_"_s + name,
                                   u"tid_bonus_tokens_"_s + name, u"tid_bonus_gems_"_s + name};
            }
            default: return {};
            }
        },
        this);
    // Check-state changes that reach the model take the same path as a click or the Space key, so
    // toggleBonus() is the one place where the ticks change.
    model_->onToggle = [this](int row) { toggleBonus(model_->at(row)); };
    grid_ = new QListView(panel_);
    grid_->setObjectName(u"list_view_bonus"_s);
    grid_->setAccessibleName(loc(u"choose_bonus"_s));
    grid_->setViewMode(QListView::IconMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    // All cards share one size, so the view may measure one and use it for the rest.
    grid_->setUniformItemSizes(true);
    grid_->setSpacing(kChooseBonusesGridGap / 2);
    // The tick is the choice here; a list selection beside it would be a second, competing state.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Room for one full row: 214 + 12 = 226.
    grid_->setMinimumHeight(kChooseBonusesCardHeight + kChooseBonusesGridGap);
    // One picture per address, shared by all cards that show it. Painting asks again on every
    // repaint, so without this cache each repaint would create another NetworkPicture. The map
    // sits behind a shared pointer because std::function may copy the lambda, and all copies must
    // see the same map.
    auto pictures = std::make_shared<QHash<QString, NetworkPicture*>>();
    grid_->setItemDelegate(new ChooseBonusesCardDelegate(
        [this, pictures](const QString& address) -> const NetworkPicture* {
            auto found = pictures->find(address);
            if (found != pictures->end()) return *found;
            // The grid is the parent and deletes the pictures when it goes. The callback repaints
            // the whole viewport, since more than one card may show the same address.
            auto* picture = new NetworkPicture([this] { grid_->viewport()->update(); }, grid_);
            picture->follow(address);
            pictures->insert(address, picture);
            return picture;
        },
        grid_));
    grid_->setModel(model_);
    // Two filters are needed because keys arrive at the list itself while resizes are watched on
    // its viewport.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) toggleBonus(model_->at(index.row()));
    });
    panelColumn->addWidget(grid_, 1);

    // The footer: the count, the totals and the confirm button.
    auto* footer = new QWidget(panel_);
    footer->setObjectName(u"tid_choose_bonuses_footer"_s);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(10);
    auto* countRow = new QHBoxLayout;
    auto* question = new QLabel(loc(u"how_many_times_completed"_s), footer);
    question->setWordWrap(true);
    question->setFont(KitFonts::regular(15));
    // Limits the question to two lines of its font, with 4 pixels to spare.
    question->setMaximumHeight(question->fontMetrics().lineSpacing() * 2 + 4);
    countRow->addWidget(question, 1);
    // Builds one count button. The object id also picks the spoken name and tooltip:
    // "tid_arrow_up" is one time more, any other id one time fewer.
    const auto arrow = [footer](const QString& id, char16_t glyph, std::function<void()> pressed) {
        auto* button = new QPushButton(MaterialIcons::icon(glyph, 20, KitColors::kPrimary), QString(), footer);
        button->setObjectName(id);
        const QString name = loc(id == u"tid_arrow_up"_s ? u"one_time_more"_s : u"one_time_fewer"_s);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setFixedSize(36, 36);
        QObject::connect(button, &QPushButton::clicked, footer, std::move(pressed));
        return button;
    };
    countRow->addWidget(arrow(u"tid_arrow_down"_s, kChooseBonusesRemoveGlyph, [this] { decreaseCount(); }));
    countLabel_ = new QLabel(footer);
    countLabel_->setObjectName(u"tid_choose_bonuses_count"_s);
    countLabel_->setFont(KitFonts::bold(18));
    countLabel_->setAlignment(Qt::AlignCenter);
    countLabel_->setMinimumWidth(32);
    countRow->addWidget(countLabel_);
    countRow->addWidget(arrow(u"tid_arrow_up"_s, kChooseBonusesAddGlyph, [this] { increaseCount(); }));
    footerColumn->addLayout(countRow);

    auto* totals = new QHBoxLayout;
    totals->setSpacing(6);
    totals->addWidget(ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(20)));
    tokens_ = new QLabel(footer);
    tokens_->setObjectName(u"tid_choose_bonuses_tokens"_s);
    tokens_->setFont(KitFonts::bold(16));
    totals->addWidget(tokens_);
    auto* tokensChip = new ChooseBonusesChip(footer);
    tokensChip->setObjectName(u"tid_choose_bonuses_tokens_chip"_s);
    // refresh() casts this pointer back to ChooseBonusesChip, so nothing else may be stored here;
    // the same goes for gemsChip_.
    tokensChip_ = tokensChip;
    totals->addWidget(tokensChip_);
    totals->addSpacing(16);
    totals->addWidget(ActivityRewards::symbolLabel(ActivityRewards::gemIcon(20)));
    gems_ = new QLabel(footer);
    gems_->setObjectName(u"tid_choose_bonuses_gems"_s);
    gems_->setFont(KitFonts::bold(16));
    totals->addWidget(gems_);
    auto* gemsChip = new ChooseBonusesChip(footer);
    gemsChip->setObjectName(u"tid_choose_bonuses_gems_chip"_s);
    gemsChip_ = gemsChip;
    totals->addWidget(gemsChip_);
    totals->addStretch();
    footerColumn->addLayout(totals);
    // A fixed place for the confirm button, which rebuildConfirmButton() replaces when its kind
    // changes, so the footer's layout stays as it is.
    confirmHost_ = new QWidget(footer);
    auto* confirmRow = new QHBoxLayout(confirmHost_);
    confirmRow->setContentsMargins(0, 0, 0, 0);
    footerColumn->addWidget(confirmHost_);
    panelColumn->addWidget(footer);

    // Merely prepared here; it starts further down, and only when the first attempt to confirm
    // finds data still lacking.
    selfConfirmTimer_ = new QTimer(this);
    selfConfirmTimer_->setInterval(kSelfConfirmCheckMs);
    connect(selfConfirmTimer_, &QTimer::timeout, this, [this] { tryConfirmOnItsOwn(); });

    // Opening: follow the family, then decide whether the panel is needed at all.
    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            // Until the role is known the user counts as no manager, so manager controls do not
            // appear too early.
            isManager_ = manager.value_or(false);
            refresh();
        }));
    if (dependencies_.facts.accountId)
        subscriptions_.add(dependencies_.facts.accountId(
            [this](const std::optional<QString>& id) { accountId_ = id.value_or(QString()); }));
    if (dependencies_.bonuses)
        subscriptions_.add(dependencies_.bonuses([this](const std::optional<std::vector<Bonus>>& bonuses) {
            // An unknown list counts as empty. The cards and the totals take the same bonuses_, so
            // both are renewed together.
            bonuses_ = bonuses.value_or(std::vector<Bonus>());
            model_->setItems(bonuses_);
            refresh();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // No refresh, because nothing on screen shows the avatars; the self-confirm timer
            // looks at them on its next tick.
            avatars_ = avatars.value_or(std::vector<Avatar>());
        }));
    if (dependencies_.actingAvatar)
        subscriptions_.add(
            dependencies_.actingAvatar([this](const std::optional<Avatar>& avatar) { actingAvatar_ = avatar; }));

    // An activity without any reward does not count as a zero reward: the reward must be there
    // with both amounts at 0.
    const bool zeroReward = activity_.reward && activity_.reward->tokens == 0 && activity_.reward->gems == 0;
    // Any one of three cases skips the panel: a reward of zero, an activity marked as taking no
    // bonus, or one that its overdue rule leaves without rewards. The last is tested only when a
    // clock was supplied.
    selfConfirming_ = zeroReward || activity_.instance.noBonus ||
                      (dependencies_.now && activity_.isConsequencesNoRewardsOverdue(dependencies_.now()));
    spinnerPage_->setVisible(selfConfirming_);
    panel_->setVisible(!selfConfirming_);
    if (selfConfirming_) {
        // Yield once to the event loop, then check every 100 ms while the view is open.
        QTimer::singleShot(0, this, [this] {
            // The timer is started only if this first attempt could not confirm and the view still
            // waits to do so.
            if (!tryConfirmOnItsOwn() && selfConfirming_) selfConfirmTimer_->start();
        });
    }
    // Needed even when no subscription has answered yet: this creates the confirm button and fills
    // the labels.
    refresh();
}

// The callbacks capture this view, so they are dropped before its members and child widgets are
// destroyed.
ChooseBonusesView::~ChooseBonusesView() { subscriptions_.clear(); }

// Shows the view and waits until the sheet has closed. Gives the adjusted activity after a
// confirmation and no value when the dialog was closed without one.
QCoro::Task<std::optional<Activity>> ChooseBonusesView::open(QWidget* from, Dependencies dependencies,
                                                             ChooseBonusesDialogArguments arguments) {
    auto* view = new ChooseBonusesView(std::move(dependencies), std::move(arguments));
    auto result = std::make_shared<std::optional<Activity>>();
    // The result is copied out when the view finishes, into storage shared with this coroutine, so
    // it can still be read after the wait even if the view is gone by then.
    QObject::connect(view, &DialogFrame::finished, view,
                     [view, result](const BlurredPopup::Result&) { *result = view->result(); });
    auto showing = PopupStack::showInModalBottomSheet(from, view);
    co_await std::move(showing);
    std::optional<Activity> adjusted = *result;
    co_return adjusted;
}

// Computes everything from activity_, bonuses_, selection_ and count_ and stores nothing, so it
// can be called after any change. The base amounts are multiplied as fixed-point units rather than
// as doubles: 2 tokens at a count of 3 give 6. The bonus part is kept apart, because the chips
// show it on its own.
ChooseBonusesView::Amounts ChooseBonusesView::amounts() const {
    using namespace FixedAmount;
    Amounts amounts;
    // A missing reward counts as 0 tokens and 0 gems.
    const double rewardTokens = activity_.reward ? activity_.reward->tokens : 0;
    const double rewardGems = activity_.reward ? activity_.reward->gems : 0;
    amounts.tokens = fromUnits(toUnits(rewardTokens, kTokenScale) * count_, kTokenScale);
    amounts.gems = fromUnits(toUnits(rewardGems, kTokenScale) * count_, kTokenScale);
    amounts.bonusTokens = activity_.bonusTokens(bonuses_, selection_, count_).value_or(0.0);
    amounts.bonusGems = activity_.bonusGems(bonuses_, selection_, count_).value_or(0.0);
    // Only an entry whose flag is true counts as selected. This is separate from the amounts, so
    // the chips can show for a ticked bonus that adds 0.
    for (const auto& [id, flag] : selection_)
        if (flag.asBool().value_or(false)) amounts.anySelected = true;
    return amounts;
}

// Works on a copy and leaves activity_ as it was opened, so another try after a failed save starts
// from the same base. The reward itself is not multiplied here: the count travels in `multiply`,
// while the bonuses already cover all completions.
Activity ChooseBonusesView::adjustedActivity() const {
    const Amounts totals = amounts();
    Activity adjusted = activity_;
    adjusted.instance.multiply = count_;
    adjusted.applyBonuses = selection_;
    // Gems go first in this call and tokens second. Both are doubles, so the compiler would not
    // notice a swap.
    adjusted.bonuses = ActivityBonuses(totals.bonusGems, totals.bonusTokens);
    return adjusted;
}

// The count stops at kMinCount, where a further press changes nothing; any other press gives new
// totals through refresh().
void ChooseBonusesView::decreaseCount() {
    count_ = std::max(count_ - 1, kMinCount);
    refresh();
}

void ChooseBonusesView::increaseCount() {
    count_ = std::min(count_ + 1, kMaxCount);
    refresh();
}

void ChooseBonusesView::toggleBonus(const Bonus& bonus) {
    // Ticks are stored by id, so a bonus without one has no key and the request is dropped.
    if (!bonus.id) {
        qDebug() << "bonusId is null";
        return;
    }
    // Unticking removes the entry instead of storing false, because the cards take a present id as
    // ticked.
    if (selection_.contains(*bonus.id))
        selection_.remove(*bonus.id);
    else
        selection_.insert(*bonus.id, true);
    // Must follow the change to selection_, since the cards read it again in answer.
    model_->ticksChanged();
    refresh();
}

// Gives an empty text while the chip is not shown. isVisible() also needs every parent up to the
// window to be shown, so this is empty before the dialog opens too.
QString ChooseBonusesView::tokensChipText() const { return tokensChip_->isVisible() ? tokensChip_->text() : QString(); }
QString ChooseBonusesView::gemsChipText() const { return gemsChip_->isVisible() ? gemsChip_->text() : QString(); }

// A dialog that does not save applies its choice. One that saves approves when the activity awaits
// approval and the user is a manager, and completes in all other cases, so the kind can change
// when the manager answer arrives.
ChooseBonusesView::ConfirmKind ChooseBonusesView::confirmKind() const {
    if (!saveOnConfirm_) return ConfirmKind::apply;
    return activity_.status == ActivityStatusEnum::approval_required && isManager_ ? ConfirmKind::approve
                                                                                   : ConfirmKind::complete;
}

void ChooseBonusesView::rebuildConfirmButton() {
    const ConfirmKind kind = confirmKind();
    // refresh() comes here on every tick and count change. Keeping the button while its kind is
    // the same preserves its keyboard focus and busy state.
    if (confirm_ && shownKind_ == kind) return;
    shownKind_ = kind;
    // confirmTokens_ and confirmGems_ point into the old button's content. Both are set anew
    // below, before refresh() writes to them. On the first call the pointer is null and the delete
    // does nothing.
    delete confirm_;
    const char16_t glyph = kind == ConfirmKind::approve ? kChooseBonusesClockGlyph : kChooseBonusesCheckCircleGlyph;
    const QString label = kind == ConfirmKind::approve    ? loc(u"approve"_s, u"global"_s)
                          : kind == ConfirmKind::complete ? loc(u"complete"_s, u"global"_s)
                                                          : loc(u"apply"_s, u"global"_s);
    const ButtonStyle& style = kind == ConfirmKind::approve    ? ButtonStyles::PINK()
                               : kind == ConfirmKind::complete ? ButtonStyles::PRIMARY_GREEN()
                                                               : ButtonStyles::PRIMARY();
    // The content: icon, label, then the amounts it pays.
    auto* content = new QWidget;
    // Lets clicks pass through to the button below; otherwise the labels and the pill would catch
    // them.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    row->addStretch();
    auto* icon = new QLabel(content);
    icon->setPixmap(MaterialIcons::icon(glyph, 20, KitColors::kOnColour).pixmap(20, 20));
    row->addWidget(icon);
    auto* text = new QLabel(label, content);
    text->setFont(KitFonts::bold(16));
    QPalette onColour = text->palette();
    onColour.setColor(QPalette::WindowText, KitColors::kOnColour);
    text->setPalette(onColour);
    row->addWidget(text);
    row->addSpacing(6);
    auto* pill = new ChooseBonusesPill(content);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 3, 10, 3);
    pillRow->setSpacing(4);
    const auto amountLabel = [pill](const QString& id, const QColor& colour) {
        auto* label = new QLabel(pill);
        label->setObjectName(id);
        label->setFont(KitFonts::bold(15));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        return label;
    };
    pillRow->addWidget(ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(18)));
    confirmTokens_ = amountLabel(u"tid_choose_bonuses_confirm_tokens"_s, ActivityRewards::kTokenGreen);
    pillRow->addWidget(confirmTokens_);
    pillRow->addSpacing(6);
    pillRow->addWidget(ActivityRewards::symbolLabel(ActivityRewards::gemIcon(18)));
    confirmGems_ = amountLabel(u"tid_choose_bonuses_confirm_gems"_s, ActivityRewards::kGemBlue);
    pillRow->addWidget(confirmGems_);
    row->addWidget(pill);
    row->addStretch();
    // Stands in for the content while the button is busy, and lets the mouse through in the same
    // way.
    auto* spinner = WaitingScreen::makeSpinner(KitColors::kOnColour);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    confirm_ = new ProgressButton(
        {.testId = kind == ConfirmKind::apply ? u"global::apply"_s : u"tid_complete_with_selected_bonuses"_s,
         .onPressedAsync = [this] { return confirm(); },
         .style = style,
         .text = label,
         .height = 48,
         .child = content,
         .busyChild = spinner},
        confirmHost_);
    confirm_->setAccessibleName(label);
    confirmHost_->layout()->addWidget(confirm_);
    // Has to be repeated for each new button, because the dialog frame was last given the one just
    // deleted.
    setSubmitButton(confirm_);
}

// Brings all that depends on the count, the ticks, the role or the bonuses up to date. The confirm
// button comes before the amounts, because a rebuild replaces the two labels they are written to.
void ChooseBonusesView::refresh() {
    addBonus_->setVisible(isManager_ && bool(dependencies_.editBonus));
    rebuildConfirmButton();
    const Amounts totals = amounts();
    countLabel_->setText(QString::number(count_));
    tokens_->setText(chooseBonusesFriendly(totals.tokens));
    gems_->setText(chooseBonusesFriendly(totals.gems));
    // Both chips show as soon as any bonus is ticked. The sign decides the look: a bonus of 5 gets
    // a plus and the given tint, 0 gets the tint without a plus, and -3 turns red in text and
    // fill.
    const auto chip = [&](ChooseBonusesChip* label, double bonus, const QString& key, const QColor& tint) {
        label->setVisible(totals.anySelected);
        const QString amount = (bonus > 0 ? u"+"_s : QString()) + chooseBonusesFriendly(bonus);
        const bool negative = bonus < 0;
        label->setLook(amount + u' ' + loc(key), KitColors::withAlpha(negative ? KitColors::kRed : tint, 0.15),
                       negative ? KitColors::kRed : KitColors::kText);
    };
    chip(static_cast<ChooseBonusesChip*>(tokensChip_), totals.bonusTokens, u"bonus_tokens"_s, KitColors::kGreen);
    chip(static_cast<ChooseBonusesChip*>(gemsChip_), totals.bonusGems, u"bonus_gems"_s, KitColors::kPrimary);
    // The button's content keeps the geometry it was given: make room for the new amounts.
    for (const auto& [label, amount] :
         {std::pair{confirmTokens_, totals.totalTokens()}, std::pair{confirmGems_, totals.totalGems()}}) {
        label->setText(chooseBonusesFriendly(amount));
        // The minimum width follows the new text with 2 pixels to spare, so a longer amount is not
        // cut off.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 2);
    }
    // Runs after both labels have their new minimum widths, so the pill is measured once for the
    // two together.
    if (QWidget* pill = confirmTokens_->parentWidget()) pill->adjustSize();
}

// Returns true only when a confirmation was started. It holds back until both the acting avatar
// and the family's avatars are there, because the save is given both; until then the timer keeps
// asking.
bool ChooseBonusesView::tryConfirmOnItsOwn() {
    if (!selfConfirming_ || confirming_ || closed()) return false;
    if (!actingAvatar_ || avatars_.empty()) return false;
    // Stopped before confirming, so no further tick tries again while the save runs or after it
    // has failed.
    selfConfirmTimer_->stop();
    // A QCoro task starts running when it is called and goes on after its object is dropped, so
    // the result need not be awaited here.
    auto confirming = confirm();
    (void)confirming;
    return true;
}

namespace {

// The save of a confirmation, on copies of what it needs, so it runs to its end even when
// the view goes meanwhile. Nothing is counted when the write failed.
QCoro::Task<std::optional<QString>> chooseBonusesSave(ChooseBonusesView::Dependencies dependencies, Activity adjusted,
                                                      std::optional<Avatar> acting, std::vector<Bonus> bonuses,
                                                      QString accountId, bool isManager, std::vector<Avatar> avatars,
                                                      QPointer<QWidget> from) {
    std::optional<QString> failure;
    // With no way to approve, this ends as a failure, so the caller is not told that an unsaved
    // activity was saved.
    if (dependencies.approveActivity) {
        // The other arguments are moved, but `adjusted` is passed on as it is, because the success
        // message still needs its name.
        auto approving = dependencies.approveActivity(adjusted, std::move(acting), std::move(bonuses),
                                                      std::move(accountId), isManager, std::move(avatars));
        failure = co_await std::move(approving);
    } else {
        failure = u"Approving is not available"_s;
    }
    if (failure) {
        if (dependencies.showToast) dependencies.showToast(*failure, ToastType::ERROR);
        co_return failure;
    }
    // A manager's confirmation is reported as approved, anybody else's as completed.
    if (dependencies.showToast)
        dependencies.showToast(
            StringExtensions::inject(locText(u"activity_mobile_widget"_s,
                                             isManager ? u"activity_approved_new"_s : u"activity_completed_new"_s),
                                     adjusted.instance.displayName()),
            ToastType::SUCCESS);
    if (dependencies.afterApproval) {
        // The widget pointer is read only now, after the save, and is null if the view has gone
        // meanwhile. confirm() waits for this step as well, so the view closes after it.
        auto rating = dependencies.afterApproval(from.data(), 1);
        co_await std::move(rating);
    }
    co_return std::nullopt;
}

// The bonus editor, held by the wait itself so it outlives the view if need be.
QCoro::Task<std::optional<Bonus>> chooseBonusesEdit(
    std::function<QCoro::Task<std::optional<Bonus>>(QWidget*, const Bonus&)> edit, QWidget* from, Bonus bonus) {
    // `bonus` and `edit` are by-value parameters and live in this coroutine's frame, so the
    // reference given to the editor stays valid until the wait ends.
    auto editing = edit(from, bonus);
    std::optional<Bonus> edited = co_await std::move(editing);
    co_return edited;
}

}  // namespace

QCoro::Task<void> ChooseBonusesView::confirm() {
    // Stops a second confirmation, whether from another press, the timer or a dialog already
    // closed.
    if (confirming_ || closed()) co_return;
    confirming_ = true;
    // Taken once, before any wait: what is saved is also what is returned, even if the count, the
    // ticks or the bonuses change in between.
    const Activity adjusted = adjustedActivity();
    if (!saveOnConfirm_) {
        // Set before closing, because open() copies the result when the view reports that it has
        // finished.
        result_ = adjusted;
        closeWith(QVariant(true));
        co_return;
    }
    if (confirm_) confirm_->setBusy(true);
    // The view may be destroyed while the save runs. The save works on copies, and after the wait
    // this pointer must be tested before any member is touched.
    QPointer<ChooseBonusesView> self(this);
    auto saving = chooseBonusesSave(dependencies_, adjusted, actingAvatar_, bonuses_, accountId_, isManager_, avatars_,
                                    QPointer<QWidget>(this));
    const std::optional<QString> failure = co_await std::move(saving);
    if (!self) co_return;
    confirming_ = false;
    if (confirm_) confirm_->setBusy(false);
    if (failure) {
        // The view stays with its count and ticks for another try; one that was
        // confirming on its own shows its panel now.
        selfConfirming_ = false;
        spinnerPage_->setVisible(false);
        panel_->setVisible(true);
        co_return;
    }
    result_ = adjusted;
    closeWith(QVariant(true));
}

// Opens the editor on a new bonus and passes the edited one on. No value, as after a cancelled
// edit, adds nothing. The cards are not changed here: they follow the list that the bonuses
// subscription delivers.
void ChooseBonusesView::addBonus() {
    if (!dependencies_.editBonus) return;
    // Without a clock the new bonus starts from a default timestamp.
    const Bonus fresh = Bonus::newPeriod(dependencies_.timestamp ? dependencies_.timestamp() : platform::Timestamp());
    auto editing = chooseBonusesEdit(dependencies_.editBonus, this, fresh);
    guarded(this, std::move(editing), [this](const std::optional<Bonus>& bonus) {
        if (bonus && dependencies_.addBonus) dependencies_.addBonus(*bonus);
    });
}

bool ChooseBonusesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space flips the current card. The event is swallowed, because the list would otherwise
        // handle Space on a checkable item itself and flip the same tick back through setData().
        if (key->key() == Qt::Key_Space && grid_->currentIndex().isValid()) {
            toggleBonus(model_->at(grid_->currentIndex().row()));
            return true;
        }
    }
    // The card width comes from the viewport's width, so a resize has to measure and place the
    // cards again at once. The event itself is still passed on.
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize) grid_->doItemsLayout();
    return DialogFrame::eventFilter(watched, event);
}
