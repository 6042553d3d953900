/*
 * Shows one member's summary in three parts: a card cell with today's counters, a third cell with
 * either the member's map or a create-activity tile, and the table of activities below. The
 * constructor builds the widgets once, with a spinner in front of the hidden content; postInit
 * then subscribes to the agendas and the account. Each delivery is stored through updState, and
 * refresh copies the stored values into the widgets. The third cell is the one part replaced
 * later, when the account changes whether a map is wanted.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_selected_user_dashboard.h"

#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/card_outlined_button.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/wrappers/ink_well_t.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The theme's darker shades of the counters' blue, pink and green, as on the family
// cards: white and coloured text stay readable on them.
const QColor& kSummaryTodo = KitColors::kPrimary;
const QColor& kSummaryForApproval = KitColors::kPink;
const QColor& kSummaryCompleted = KitColors::kLime;
// The completed counter is the one with two colours: its circle is lime and its label green, while
// the other two use one shade for both.
const QColor& kSummaryCompletedText = KitColors::kGreen;
const QColor& kSummaryTile = KitColors::kPrimary;

QString summaryWidgetText(const QString& key) { return locText(u"activity_mobile_widget"_s, key); }

// A white rounded cell with a grey border.
class SummaryCell : public QWidget {
public:
    // The caller picks the fill and the border, so the same cell serves as the bordered card and
    // as the coloured tile without an outline.
    explicit SummaryCell(QColor fill, bool border, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), border_(border) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(border_ ? QPen(KitColors::kBorder, 1) : QPen(Qt::NoPen));
        painter.setBrush(fill_);
        // The half-pixel inset centres the 1 px pen inside the widget. Drawn on the bare
        // rectangle, the outer half of the line would be cut off at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    QColor fill_;
    bool border_;
};

}  // namespace

// The base is initialised first and reads the facts from the parameter, so the move into
// dependencies_ after it takes nothing the base still needs.
MobileParentSelectedUserDashboard::MobileParentSelectedUserDashboard(Dependencies dependencies, QString avatarId,
                                                                     std::function<void(int)> selectTab,
                                                                     QWidget* parent)
    : BaseState(dependencies.facts, parent),
      dependencies_(std::move(dependencies)),
      avatarId_(std::move(avatarId)),
      selectTab_(std::move(selectTab)) {
    setObjectName(u"tid_mobile_parent_selected_user_dashboard"_s);
    setAccessibleName(u"MobileParentSelectedUserDashboard"_s);
    build();
}

// The subscriptions are reached through the base, which is destroyed after this class's members.
// Clearing them here keeps a late delivery from writing to agenda_ or account_ once those are
// gone.
MobileParentSelectedUserDashboard::~MobileParentSelectedUserDashboard() { subscriptions().clear(); }

// Runs once, from the constructor: it moves the table's dependencies out of dependencies_, so a
// second call would build a table without them.
void MobileParentSelectedUserDashboard::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spinner_ = WaitingScreen::makeSpinner(KitColors::kPrimary, this);
    layout->addWidget(spinner_, 1, Qt::AlignCenter);
    content_ = new QWidget(this);
    // The content starts hidden and refresh swaps it with the spinner, so zero counters are not
    // shown before the page is initialised.
    content_->hide();
    layout->addWidget(content_, 1);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    topRow_ = new QHBoxLayout;
    topRow_->setContentsMargins(0, 0, 0, 0);
    topRow_->setSpacing(kGap);
    column->addLayout(topRow_);
    activitiesTable_ = new TodayActivitiesTable(
        std::move(dependencies_.activities), avatarId_, [this] { return isManager(); }, content_);
    column->addWidget(activitiesTable_, 1);

    // First cell: the member's card and today's counters.
    auto* cardCell = new SummaryCell(KitColors::kSurface, true, content_);
    cardCell->setObjectName(u"tid_summary_card_cell"_s);
    auto* cardColumn = new QVBoxLayout(cardCell);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(8);
    // Both a missing factory and a factory that returns null leave the card out; the counters then
    // move up to the top of the cell.
    if (dependencies_.makeChildCard)
        if (QWidget* card = dependencies_.makeChildCard(avatarId_, false, cardCell)) cardColumn->addWidget(card);
    auto* scroller = new QScrollArea(cardCell);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    auto* counters = new QWidget;
    auto* countersRow = new QHBoxLayout(counters);
    countersRow->setContentsMargins(0, 0, 0, 0);
    countersRow->setSpacing(8);
    todo_ = new CardOutlinedButton({.circleColor = kSummaryTodo,
                                    .labelColor = kSummaryTodo,
                                    .label = summaryWidgetText(u"activities_todo_label"_s)},
                                   counters);
    todo_->setObjectName(u"tid_summary_todo"_s);
    forApproval_ = new CardOutlinedButton({.circleColor = kSummaryForApproval,
                                           .labelColor = kSummaryForApproval,
                                           .label = summaryWidgetText(u"activities_for_approval_label"_s)},
                                          counters);
    forApproval_->setObjectName(u"tid_summary_for_approval"_s);
    completed_ = new CardOutlinedButton({.circleColor = kSummaryCompleted,
                                         .labelColor = kSummaryCompletedText,
                                         .label = summaryWidgetText(u"activities_completed_label"_s)},
                                        counters);
    completed_->setObjectName(u"tid_summary_completed"_s);
    countersRow->addWidget(todo_);
    countersRow->addWidget(forApproval_);
    countersRow->addWidget(completed_);
    countersRow->addStretch(1);
    counters->setAutoFillBackground(false);
    scroller->setWidget(counters);
    // Vertical scrolling is off, so the scroller has to be as tall as the counters. The extra 12
    // px leave some room below them, where a horizontal scroll bar appears when the cell is too
    // narrow.
    scroller->setFixedHeight(counters->sizeHint().height() + 12);
    cardColumn->addWidget(scroller);
    cardColumn->addStretch(1);
    topRow_->addWidget(cardCell, 1);
}

// Subscribes only after build has made the widgets that refresh writes to. A source that is not
// set is skipped, which leaves its value empty: zero counters, or the tile instead of the map.
QCoro::Task<void> MobileParentSelectedUserDashboard::postInit() {
    if (dependencies_.agendas)
        subscriptions().add(dependencies_.agendas([this](const std::optional<std::vector<ActivitiesAgenda>>& agendas) {
            std::optional<ActivitiesAgenda> mine;
            const QString smartId = u"avat_"_s + avatarId_;
            if (agendas)
                for (const ActivitiesAgenda& agenda : *agendas)
                    if (agenda.avatarId == smartId) {
                        // The first agenda with the prefixed id wins. For avatarId_ "7" the id
                        // looked for is "avat_7"; the bare id would match nothing.
                        mine = agenda;
                        break;
                    }
            // Also runs when no agenda matched or the list is missing. An empty value then
            // replaces the old one, so the counters drop to zero instead of keeping stale numbers.
            updState([this, mine] { agenda_ = mine; });
        }));
    if (dependencies_.account)
        subscriptions().add(dependencies_.account(
            [this](const std::optional<Account>& account) { updState([this, account] { account_ = account; }); }));
    // Nothing is awaited here; this keyword is what makes the function a coroutine, as its return
    // type requires.
    co_return;
}

void MobileParentSelectedUserDashboard::refresh() {
    spinner_->setVisible(!initialized());
    content_->setVisible(initialized());
    if (!initialized()) return;
    // Rejected activities count as still to do: 3 outstanding and 1 rejected show as 4. Without an
    // agenda each counter shows 0.
    todo_->setCount(agenda_ ? agenda_->outstanding + agenda_->rejected : 0);
    forApproval_->setCount(agenda_ ? agenda_->forApproval : 0);
    completed_->setCount(agenda_ ? agenda_->completed : 0);
    showThirdCell();
}

// Chooses the map only when the account is known, has location tracking on and a map factory is
// set; otherwise the tile is shown. Until the account arrives the tile stands in, and it is
// swapped for the map by a later refresh.
void MobileParentSelectedUserDashboard::showThirdCell() {
    const bool map =
        account_ && account_->isFeautureEnabled(AccountFeatures::LOCATION_TRACKING) && bool(dependencies_.makeMap);
    // refresh comes here on each update, so the cell is kept while the choice stays the same;
    // otherwise a counter change would rebuild the map. thirdCellShown_ lets the first call
    // through, since showsMap_ starts as false and would already equal the choice of the tile.
    if (thirdCellShown_ && map == showsMap_) return;
    thirdCellShown_ = true;
    showsMap_ = map;
    // Deleting the widget also takes it out of topRow_, so the new cell lands in the same place
    // after the card. On the first call the pointer is null and the delete does nothing.
    delete thirdCell_;
    if (map) {
        thirdCell_ = dependencies_.makeMap(avatarId_, content_);
        // The map takes twice the card's share.
        topRow_->addWidget(thirdCell_, 2);
        return;
    }
    auto* tile = new SummaryCell(kSummaryTile, false);
    auto* tileColumn = new QVBoxLayout(tile);
    tileColumn->setContentsMargins(24, 24, 24, 24);
    tileColumn->setSpacing(16);
    auto* title = new QLabel(locText(u"mobile_dashboard"_s, u"create_an_activity"_s), tile);
    title->setObjectName(u"tid_summary_create_activity_title"_s);
    title->setWordWrap(true);
    title->setFont(KitFonts::bold(32));
    QPalette white = title->palette();
    white.setColor(QPalette::WindowText, KitColors::kOnColour);
    title->setPalette(white);
    tileColumn->addWidget(title);
    // Read when the tile is built: without an opener the button is disabled and the well gets an
    // empty tap handler, so both agree.
    const bool canCreate = bool(Openers::current().createActivity);
    auto* button = new ProgressButton({.testId = u"activity_mobile_widget::more_tokens_subtitle"_s,
                                       .onPressed = [this] { openCreateActivity(); },
                                       .style = ButtonStyles::PRIMARY_WHITE(),
                                       .text = summaryWidgetText(u"more_tokens_subtitle"_s),
                                       .height = 32,
                                       .width = 147},
                                      tile);
    button->setEnabled(canCreate);
    tileColumn->addWidget(button, 0, Qt::AlignLeft);
    tileColumn->addStretch(1);
    auto* well = new InkWellT(
        {.testId = u"tid_summary_create_activity"_s,
         .child = tile,
         .onTap = canCreate ? std::function<void()>([this] { openCreateActivity(); }) : std::function<void()>(),
         .borderRadius = 16},
        content_);
    well->setAccessibleName(title->text());
    // The tile keeps its width and has no stretch, so the card takes the rest: in a row of 1000 px
    // that is 1000 - 379 - 16 = 605 px.
    well->setFixedWidth(kTileWidth);
    thirdCell_ = well;
    topRow_->addWidget(thirdCell_, 0);
}

// Shared by the button and the well around it. The opener is looked up again at the tap, and
// nothing happens if none is set by then.
void MobileParentSelectedUserDashboard::openCreateActivity() {
    if (const auto& open = Openers::current().createActivity) open(this, avatarId_);
}
