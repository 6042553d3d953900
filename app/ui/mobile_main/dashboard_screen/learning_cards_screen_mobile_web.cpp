/*
 * Builds the card library page from two nested stacks: stack_ holds the spinner until an account
 * arrives and then the page, and body_ switches that page between the grid, the search results and
 * a nothing-found picture. An account report or a filter change rebuilds the grid, while typed
 * text goes through onTextSearch, which fills results_ and their tiles. Both paths end in refresh,
 * which picks what is visible from account_, searchText_ and results_, so those must be up to date
 * before it runs. Grid tiles open their own steps; result tiles go through open.
 */
#include "app/ui/mobile_main/dashboard_screen/learning_cards_screen_mobile_web.h"

#include "app/ui/mobile_main/dashboard_screen/learning_card_widget.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kLearningCardsSearchGlyph = 0xe8b6;  // search
constexpr char16_t kLearningCardsClearGlyph = 0xe14c;   // clear
constexpr char16_t kLearningCardsNoDataGlyph = 0xe873;  // description, for the no-records picture
constexpr int kLearningCardsGridGap = 24;
constexpr qreal kLearningCardsCellRatio = 1.875;

// A search result's header or hit: the card's colour around it, a tap or Enter opens.
class LearningCardsResultTile : public QWidget {
public:
    // A result tile reports through the onOpen callback given here, which may be empty; a tap or
    // key press then does nothing. Strong focus lets the tile be reached by Tab as well as by
    // click, which the key handling below depends on.
    LearningCardsResultTile(QColor color, bool header, std::function<void()> onOpen, QWidget* parent)
        : QWidget(parent), color_(std::move(color)), header_(header), onOpen_(std::move(onOpen)) {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel on each side so that the one-pixel outline falls on whole
        // pixels and is not cut at the edge: a width of 100 gives a box from 0.5 to 99.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        if (header_) {
            // Rounded at the two top corners only.
            constexpr qreal r = 16;
            shape.moveTo(box.left(), box.bottom());
            shape.lineTo(box.left(), box.top() + r);
            // Starts at the left side of the corner circle (180 degrees) and sweeps 90 degrees
            // clockwise to its top. The second arc goes on from the top (90 degrees) to the right
            // side.
            shape.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
            shape.lineTo(box.right() - r, box.top());
            shape.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
            shape.lineTo(box.right(), box.bottom());
            shape.closeSubpath();
            painter.fillPath(shape, KitColors::withAlpha(color_, 0.1));
        } else {
            shape.addRect(box);
            // A hit is filled only under the mouse, so the enter and leave handlers must ask for a
            // repaint. A header keeps its tint at all times.
            if (underMouse()) painter.fillPath(shape, KitColors::withAlpha(color_, 0.05));
        }
        // Keyboard focus replaces the faint card-coloured outline with a blue one twice as wide,
        // for headers and hits alike.
        painter.setPen(
            QPen(hasFocus() ? KitColors::kFilterBlue : KitColors::withAlpha(color_, 0.1), hasFocus() ? 2 : 1));
        painter.drawPath(shape);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must fall inside the tile, so a press can be cancelled by dragging off it
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen_) onOpen_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            if (onOpen_) onOpen_();
            return;
        }
        // Other keys go to the base class, which leaves them unhandled so that they can reach the
        // parent widget.
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QWidget::leaveEvent(event);
    }

private:
    QColor color_;
    bool header_ = false;
    std::function<void()> onOpen_;
};

// Wraps content in a frameless scroll area that takes ownership of it. The content follows the
// viewport's width, so by default it scrolls only vertically; the filter row reverses the two
// scroll bar policies after the call.
QScrollArea* learningCardsScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

LearningCardsScreenMobileWeb::LearningCardsScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_learning_cards_page"_s);
    // The search calls stepText without checking it, and calling an empty std::function throws, so
    // a default is put in before anything can search.
    if (!dependencies_.stepText) dependencies_.stepText = [](const LearningCardStep& step) { return step.text.text(); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* panel = new QWidget(this);
    panel->setObjectName(u"tid_learning_cards_panel"_s);
    // A plain QWidget does not paint its palette's window colour unless it fills its own
    // background.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    panel->setPalette(palette);
    outer->addWidget(panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 24, 24, 24);
    stack_ = new QStackedWidget(panel);
    panelLayout->addWidget(stack_);

    auto* waiting = new QWidget(stack_);
    auto* waitingLayout = new QVBoxLayout(waiting);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting);
    spinner->setObjectName(u"tid_learning_cards_spinner"_s);
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of adding fixes the indexes that refresh uses: the spinner is 0 and the page is 1.
    stack_->addWidget(waiting);

    auto* page = new QWidget(stack_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The clear button takes the same path as typing: an empty text sent to onTextSearch empties
    // the field, the results and the search text together.
    auto* clear = new KsIconButton({.glyph = kLearningCardsClearGlyph,
                                    .onPressed = [this] { onTextSearch(QString()); },
                                    .tooltip = locText(u"global"_s, u"clear"_s),
                                    .iconSize = 20,
                                    .color = KitColors::kTextSecondary,
                                    .padding = 4});
    clear->setObjectName(u"tid_learning_cards_clear"_s);
    clear_ = clear;
    search_ =
        new InputField({.id = u"global::search"_s,
                        .hint = locText(u"global"_s, u"search"_s),
                        .onChanged = [this](const QString& text) { onTextSearch(text); },
                        .prefixIcon = InputField::makeIcon(kLearningCardsSearchGlyph, 20, KitColors::kTextSecondary),
                        .suffix = clear},
                       page);
    column->addWidget(search_);
    clear_->hide();

    filterRow_ = new QWidget(page);
    filterRow_->setObjectName(u"tid_learning_cards_filters"_s);
    // The layout is not kept in a field; rebuildFilters fetches it back from filterRow_ and casts
    // it to QHBoxLayout, so its type must stay the same.
    new QHBoxLayout(filterRow_);
    auto* filterScroll = learningCardsScroll(filterRow_, page);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    filterScroll->setFixedHeight(44);
    filterScroll->setObjectName(u"tid_learning_cards_filter_scroll"_s);
    column->addWidget(filterScroll);

    body_ = new QStackedWidget(page);
    // Created without a parent because the scroll area adopts it through setWidget.
    gridHost_ = new QWidget;
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(0, 8, 0, 8);
    grid_->setHorizontalSpacing(kLearningCardsGridGap);
    grid_->setVerticalSpacing(kLearningCardsGridGap);
    // Keeps a few rows at the top instead of spreading them over the full height of the viewport.
    grid_->setAlignment(Qt::AlignTop);
    gridScroll_ = learningCardsScroll(gridHost_, body_);
    gridScroll_->setObjectName(u"tid_learning_cards_grid"_s);
    body_->addWidget(gridScroll_);

    auto* resultsHost = new QWidget;
    resultsColumn_ = new QVBoxLayout(resultsHost);
    resultsColumn_->setContentsMargins(0, 8, 0, 8);
    resultsColumn_->setSpacing(0);
    resultsScroll_ = learningCardsScroll(resultsHost, body_);
    resultsScroll_->setObjectName(u"tid_learning_cards_results"_s);
    body_->addWidget(resultsScroll_);

    auto* none = new QWidget(body_);
    none->setObjectName(u"tid_learning_cards_none"_s);
    auto* noneColumn = new QVBoxLayout(none);
    noneColumn->addStretch(1);
    auto* picture = new QLabel(MaterialIcons::glyph(kLearningCardsNoDataGlyph), none);
    picture->setFont(MaterialIcons::font(64));
    picture->setAlignment(Qt::AlignCenter);
    QPalette pictureColours = picture->palette();
    pictureColours.setColor(QPalette::WindowText, KitColors::kControlOff);
    picture->setPalette(pictureColours);
    noneColumn->addWidget(picture, 0, Qt::AlignHCenter);
    auto* noneText = new QLabel(locText(u"table_widget"_s, u"no_records_message"_s), none);
    noneText->setObjectName(u"no_records_message"_s);
    noneText->setAlignment(Qt::AlignCenter);
    noneColumn->addWidget(noneText, 0, Qt::AlignHCenter);
    noneColumn->addStretch(1);
    // The third page of body_, after the grid (0) and the results (1). refresh selects the last
    // two by index, so the order of these additions matters.
    body_->addWidget(none);
    column->addWidget(body_, 1);
    stack_->addWidget(page);

    // Subscribed only after all the widgets exist, since setAccount touches the grid, the filters
    // and both stacks. The refresh that follows sets the first view even if no account has been
    // reported by then.
    if (dependencies_.account)
        subscriptions_.add(
            dependencies_.account([this](const std::optional<Account>& account) { setAccount(account); }));
    refresh();
    gridScroll_->viewport()->installEventFilter(this);
}

// The account callback holds a bare this, so the subscriptions end before the widget is taken
// apart.
LearningCardsScreenMobileWeb::~LearningCardsScreenMobileWeb() { subscriptions_.clear(); }

// An empty report is ignored, so the last account and its cards stay on screen. Otherwise done_ is
// read before the grid is rebuilt, because each tile's status comes from it. The list is a
// snapshot: a card completed later changes its mark only after the next account report.
void LearningCardsScreenMobileWeb::setAccount(const std::optional<Account>& account) {
    if (!account) return;
    account_ = account;
    done_ = dependencies_.completedCards ? dependencies_.completedCards(*account) : std::vector<LearningCard>();
    rebuildGrid();
    refresh();
}

// Cards are matched by id alone, so differences in the other fields do not matter. With an empty
// done_ each card counts as still to do.
LearningCardStatus LearningCardsScreenMobileWeb::statusOf(const LearningCard& card) const {
    const bool done = std::any_of(done_.begin(), done_.end(), [&](const LearningCard& d) { return d.id == card.id; });
    return done ? LearningCardStatus::HISTORY : LearningCardStatus::ACTIVE;
}

std::vector<std::pair<LearningCard, LearningCardStatus>> LearningCardsScreenMobileWeb::gridCards() const {
    std::vector<std::pair<LearningCard, LearningCardStatus>> shown;
    if (!dependencies_.generalList) return shown;
    for (LearningCard& card : dependencies_.generalList()) {
        // The status is worked out before the card is moved into the result, because it needs the
        // card's id.
        const LearningCardStatus status = statusOf(card);
        if (filter_ && *filter_ != status) continue;
        shown.emplace_back(std::move(card), status);
    }
    return shown;
}

// An empty filter stands for all cards. The filter acts on the grid alone; the search goes through
// the whole general list.
void LearningCardsScreenMobileWeb::setFilter(std::optional<LearningCardStatus> filter) {
    filter_ = filter;
    rebuildGrid();
    refresh();
}

void LearningCardsScreenMobileWeb::onTextSearch(const QString& text) {
    // Ignores a change that the clearing below causes itself. At that moment searchText_ still
    // holds the old text, so without this check the nested call would start clearing again.
    if (clearingField_) return;
    const QString trimmed = text.trimmed();
    // Added or removed outer spaces start no new search: with "rain" as the search text, typing
    // "rain " ends here.
    if (trimmed == searchText_) return;
    if (trimmed.isEmpty()) {
        clearingField_ = true;
        search_->setText(QString());
        clearingField_ = false;
        // Only the data is dropped. The old result tiles stay in their hidden page until the next
        // search rebuilds them.
        results_.clear();
        searchText_.clear();
        refresh();
        return;
    }
    searchText_ = trimmed;
    ++searchCount_;
    // Without a general list the search runs over no cards, and refresh then shows the
    // nothing-found page.
    results_ = LearningCardsSearch::search(
        dependencies_.generalList ? dependencies_.generalList() : std::vector<LearningCard>(), searchText_,
        dependencies_.stepText);
    rebuildResults();
    refresh();
}

void LearningCardsScreenMobileWeb::refresh() {
    stack_->setCurrentIndex(account_ ? 1 : 0);
    const bool searching = !searchText_.isEmpty();
    clear_->setVisible(searching);
    // The filters are hidden during a search because they have no effect on its results. The
    // scroll area is looked up by the object name set in the constructor, so the two names must
    // match.
    if (auto* scroll = findChild<QScrollArea*>(u"tid_learning_cards_filter_scroll"_s)) scroll->setVisible(!searching);
    // The buttons get their selected state when they are created, so they are made anew to show
    // the current filter.
    rebuildFilters();
    if (!searching)
        body_->setCurrentWidget(gridScroll_);
    else
        body_->setCurrentIndex(results_.empty() ? 2 : 1);
}

void LearningCardsScreenMobileWeb::rebuildFilters() {
    auto* row = static_cast<QHBoxLayout*>(filterRow_->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    struct FilterButton {
        LocKey text;
        QColor accent;
        std::optional<LearningCardStatus> filter;
    };
    const FilterButton buttons[] = {
        {LocKey(u"global"_s, u"all"_s), KitColors::kFilterBlue, std::nullopt},
        {LocKey(u"activity_mobile_widget"_s, u"activities_completed_label"_s), KitColors::kHealthGood,
         LearningCardStatus::HISTORY},
        {LocKey(u"activity_mobile_widget"_s, u"activities_todo_label"_s), KitColors::kApprovalPink,
         LearningCardStatus::ACTIVE},
    };
    for (const FilterButton& b : buttons) {
        // Copied to a local so that the tap callback holds its own value; the buttons array is
        // gone by the time of a tap.
        const std::optional<LearningCardStatus> filter = b.filter;
        // Two empty optionals compare equal, so the button for all cards is the selected one while
        // no filter is set.
        auto* button = new NumberedOutlinedButtonNew({.onTap = [this, filter] { setFilter(filter); },
                                                      .accent = b.accent,
                                                      .selected = filter_ == filter,
                                                      .label = b.text.text()},
                                                     filterRow_);
        button->setObjectName(b.text.mapKey());
        row->addWidget(button);
    }
    row->addStretch(1);
}

// Removes the old tiles first, also when there is no account, and then fills two columns row by
// row: index 2, the third card, goes to row 1, column 0. The tiles get no completion callback,
// which is what makes them tappable.
void LearningCardsScreenMobileWeb::rebuildGrid() {
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!account_) return;
    int index = 0;
    for (auto& [card, status] : gridCards()) {
        auto* tile = new LearningCardWidget(dependencies_.progress, *account_, card, status, {}, {}, gridHost_);
        grid_->addWidget(tile, index / 2, index % 2);
        ++index;
    }
    // Equal stretch keeps both columns at half the width, so a single card does not spread over
    // the whole row.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    layoutGridTiles();
}

// Derives the tile height from the column width. A viewport of 624 leaves (624 - 24) / 2 = 300 per
// column and a height of 300 / 1.875 = 160. Columns narrower than 180 get the minimum of 96, as
// does a viewport that has no width yet. The sum counts on the grid having no side margins.
void LearningCardsScreenMobileWeb::layoutGridTiles() {
    const int width = gridScroll_->viewport()->width();
    const int cell = std::max(0, (width - kLearningCardsGridGap) / 2);
    const int height = int(cell / kLearningCardsCellRatio);
    for (int i = 0; i < grid_->count(); ++i)
        if (QWidget* tile = grid_->itemAt(i)->widget()) tile->setFixedHeight(std::max(height, 96));
}

bool LearningCardsScreenMobileWeb::eventFilter(QObject* watched, QEvent* event) {
    // The tiles keep their shape as the grid's width changes.
    if (gridScroll_ && watched == gridScroll_->viewport() && event->type() == QEvent::Resize) layoutGridTiles();
    // The resize is only observed, never consumed, so the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

// Replaces all result tiles with a header per card followed by its hits in step order. The
// spacings and the final stretch are layout items too, so the loop removes them along with the
// tiles; for those item->widget() is null, and deleting null does nothing.
void LearningCardsScreenMobileWeb::rebuildResults() {
    auto* host = resultsScroll_->widget();
    while (QLayoutItem* item = resultsColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const LearningCardsSearch::Entry& entry : results_) {
        resultsColumn_->addSpacing(8);
        const QColor color = QColor::fromRgba(entry.card.color);
        // The callbacks hold their own copy of the card, since results_ is replaced by the next
        // search.
        const LearningCard card = entry.card;
        auto* header = new LearningCardsResultTile(
            color, true, [this, card] { open(card, 0); }, host);
        header->setObjectName(u"tid_learning_card_result_"_s + card.id);
        header->setAccessibleName(card.title.text());
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(12, 8, 12, 8);
        auto* title = new QLabel(card.title.text(), header);
        title->setWordWrap(true);
        title->setFont(KitFonts::bold(18));
        QPalette titleColours = title->palette();
        titleColours.setColor(QPalette::WindowText, color);
        title->setPalette(titleColours);
        headerLayout->addWidget(title);
        resultsColumn_->addWidget(header);
        for (const LearningCardsSearch::Hit& hit : entry.hits) {
            resultsColumn_->addSpacing(4);
            const int step = hit.stepIndex;
            auto* tile = new LearningCardsResultTile(
                color, false, [this, card, step] { open(card, step); }, host);
            tile->setObjectName(u"tid_learning_card_hit_%1_%2"_s.arg(card.id).arg(step));
            tile->setAccessibleName(hit.snippet);
            auto* tileLayout = new QVBoxLayout(tile);
            tileLayout->setContentsMargins(8, 8, 8, 8);
            // The snippet is markdown, so the match appears in bold here.
            auto* text = new MarkdownText(hit.snippet, {}, tile);
            // The tile takes the taps and the focus, not the text inside it.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            text->setFocusPolicy(Qt::NoFocus);
            // A focus policy is not passed down to child widgets, so each one is set separately;
            // otherwise Tab could stop inside the tile.
            for (QWidget* inner : text->findChildren<QWidget*>()) {
                inner->setAttribute(Qt::WA_TransparentForMouseEvents);
                inner->setFocusPolicy(Qt::NoFocus);
            }
            tileLayout->addWidget(text);
            resultsColumn_->addWidget(tile);
        }
    }
    resultsColumn_->addStretch(1);
}

// The account is read at the time of the tap, not when the tiles were built. Without an account or
// an openSteps callback a tap has no effect.
void LearningCardsScreenMobileWeb::open(const LearningCard& card, int step) {
    if (!account_ || !dependencies_.openSteps) return;
    // A result always opens as a card to do, also one the family has done.
    dependencies_.openSteps(this, *account_, card, LearningCardStatus::ACTIVE, step);
}
