/*
 * Shows one goal with its price against the child's live balance, and runs the purchase. The
 * avatar and balance feeds each write a member and call rebuild(), which shows a spinner until
 * both values are there and then the card; while the card stands, later changes only reach its
 * footer. pressUnlock() is a coroutine that asks, buys and reports. The flag unlocking_ keeps the
 * button from being swapped during that time, and a QPointer is checked after each wait because
 * the preview may be gone by then. buildCard() sets the footer pointers, so it has to run before
 * updateFooter() and placeUnlockButton().
 */
#include "app/dialogs/goal/goal_preview.h"

#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/unlock_goal_button.h"
#include "app/widget/dialogs/unlocked_goal_sent_dialog.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString goalPreviewText(const QString& key) { return locText(u"page_goal"_s, key); }

// Plain text format keeps QLabel from detecting rich text, so a goal name that holds markup is
// shown letter by letter. An empty id leaves the object name unset.
QLabel* goalPreviewLabel(const QString& id, const QString& text, int size, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (!id.isEmpty()) label->setObjectName(id);
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, KitColors::kText);
    label->setPalette(ink);
    return label;
}

// The light box of the note that a parent approves.
class GoalPreviewNote : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // With no pen only the fill is drawn. The child labels are painted by Qt afterwards, on top of
    // this ground.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kGoalToProvide, 0.08));
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

}  // namespace

GoalPreview::GoalPreview(Goal goal, QString avatarId, Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent),
      goal_(std::move(goal)),
      avatarId_(std::move(avatarId)),
      dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_goal_preview"_s);
    setTitle(locText(u"global"_s, u"goal"_s));
    setMaximumWidth(kMaxWidth);
    setPreferredWidth(kMaxWidth);
    setEscapeAction([this] { closeWith(); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 16, 0, 16);
    column_->setSpacing(0);
    // Should a source deliver its value during the subscribing call itself, rebuild() returns at
    // once. The single call after both subscriptions then sees whatever has arrived.
    constructing_ = true;
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Reset first, so that a list without this avatar, or no list at all, puts the preview
            // back to waiting instead of keeping the old value.
            avatar_.reset();
            for (const Avatar& avatar : avatars.value_or(std::vector<Avatar>()))
                if (avatar.id == avatarId_) {
                    avatar_ = avatar;
                    break;
                }
            rebuild();
        }));
    if (dependencies_.balances)
        subscriptions_.add(dependencies_.balances([this](const std::optional<Balances>& balances) {
            // A missing entry means waiting, not a balance of zero: the child would otherwise be
            // told that all the gems are lacking.
            balance_.reset();
            for (const auto& [id, balance] : balances.value_or(Balances()))
                if (id == avatarId_) {
                    balance_ = balance;
                    break;
                }
            rebuild();
        }));
    constructing_ = false;
    rebuild();
}

// The callbacks capture this and reach the widget pointers through rebuild(), so they are ended
// here, while the members still exist.
GoalPreview::~GoalPreview() { subscriptions_.clear(); }

// A popup closed without a value, or with an invalid one, gives none. The QVariant(true) that
// pressUnlock() closes with is valid and comes out as true.
QCoro::Task<std::optional<bool>> GoalPreview::open(QWidget* from, Goal goal, QString avatarId,
                                                   Dependencies dependencies) {
    auto* preview = new GoalPreview(std::move(goal), std::move(avatarId), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, preview);
    const BlurredPopup::Result result = co_await std::move(showing);
    if (!result || !result->isValid()) co_return std::nullopt;
    co_return result->toBool();
}

// Without a balance this reckons with 0.0 gems, so updateFooter() and pressUnlock() check
// waiting() before they ask.
GoalAffordability GoalPreview::affordability() const {
    return GoalAffordability::of(balance_ ? balance_->gems : 0.0, goal_.cost);
}

// Either leaves the shown widget alone, refreshes its footer or replaces it. Replacing happens on
// the first call, whenever a value is missing, and when the spinner gives way to the card.
void GoalPreview::rebuild() {
    if (constructing_ || column_ == nullptr) return;
    // While a purchase runs its button stays; the footer follows the balance.
    if (unlocking_ && shown_ && !waiting()) return;
    // The object name is what tells the spinner from the card, since shown_ may hold either.
    const bool wasWaiting = shown_ && shown_->objectName() == u"tid_goal_preview_waiting"_s;
    // The card shows nothing of the avatar and takes the goal as fixed, so only the footer can
    // differ. Keeping the card also keeps its scroll position.
    if (shown_ && !waiting() && !wasWaiting) {
        updateFooter();
        return;
    }
    // Losing its parent takes the old widget out of the layout before its successor is added; the
    // deletion itself waits for the event loop.
    if (shown_) {
        shown_->hide();
        shown_->setParent(nullptr);
        shown_->deleteLater();
    }
    QWidget* next = nullptr;
    if (waiting()) {
        // The awaited entries are filled in as values arrive: with an avatar but no balance they
        // are "Avatar" and none. They are given at construction, so a spinner is replaced by a new
        // one when only one of the two values has come.
        auto* spinner =
            new WaitingScreen({.waitingClass = u"GoalPreview"_s,
                               .awaited = {avatar_ ? std::optional<QString>(u"Avatar"_s) : std::nullopt,
                                           balance_ ? std::optional<QString>(u"ActivityReward"_s) : std::nullopt},
                               .background = DesktopBackgroundType::TRANSPARENT},
                              this);
        spinner->setObjectName(u"tid_goal_preview_waiting"_s);
        spinner->setMinimumHeight(240);
        next = spinner;
    } else {
        next = buildCard();
    }
    shown_ = next;
    column_->addWidget(next, 1);
    next->show();
    // A fresh card has empty footer labels and no unlock button; this call supplies both.
    if (!waiting()) updateFooter();
}

// Builds the card around goal_, leaving the footer to updateFooter(). The footer widgets are
// descendants of the card, so their QPointers turn null when it is deleted. footer_ is a plain
// pointer that lives only as long as the card, so use it only behind updateFooter()'s check of
// footerLine_ and waiting().
QWidget* GoalPreview::buildCard() {
    auto* card = new QWidget(this);
    card->setObjectName(u"tid_goal_preview_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 0, 16, 0);
    head->addWidget(titleLabel(u"dialog_title"_s, locText(u"global"_s, u"goal"_s), 20, card), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"activity_preview_close"_s));
    column->addLayout(head);
    column->addSpacing(12);
    column->addWidget(divider(card));

    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(u"tid_goal_preview_body"_s);
    // The body is given the viewport's width, so with the horizontal bar off the long labels wrap
    // instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* parts = new QVBoxLayout(body);
    parts->setContentsMargins(24, 16, 24, 16);
    parts->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(
        new ActivityImageWidgetNew({.imageUrl = goal_.img, .radius = 16, .size = kPictureSide, .noBorder = true}, body),
        0, Qt::AlignTop);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    // One string goes to both the Speeker and the label, so what is read aloud is what is shown.
    const QString name = goal_.displayName();
    auto* speeker = new Speeker(dependencies_.speeker, name, body);
    speeker->setObjectName(u"tid_goal_speeker"_s);
    nameRow->addWidget(speeker);
    QLabel* nameLabel = goalPreviewLabel(u"tid_goal_name"_s, name, 20, true, body);
    nameLabel->setWordWrap(true);
    nameRow->addWidget(nameLabel, 1);
    nameColumn->addLayout(nameRow);
    auto* price = new GemAmount({.text = QString::number(goal_.cost), .iconSize = 20, .fontSize = 16}, body);
    price->setObjectName(u"tid_goal_cost"_s);
    nameColumn->addWidget(price);
    nameColumn->addStretch(1);
    top->addLayout(nameColumn, 1);
    parts->addLayout(top);

    const QString description = goal_.displayDescription();
    // Without a description no widget is added, which also saves the 16 pixels of spacing around
    // an empty one.
    if (!description.isEmpty()) {
        auto* text = new MarkdownText(description, {}, body);
        text->setObjectName(u"tid_goal_description"_s);
        parts->addWidget(text);
    }

    auto* note = new GoalPreviewNote(body);
    note->setObjectName(u"tid_goal_note"_s);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(16, 12, 16, 12);
    noteRow->setSpacing(6);
    noteRow->addWidget(goalPreviewLabel({}, goalPreviewText(u"need_parent_approval"_s), 14, false, note));
    noteRow->addWidget(new GemAmount({.text = QString::number(goal_.cost), .iconSize = 16, .fontSize = 14}, note));
    QLabel* hold = goalPreviewLabel({}, goalPreviewText(u"go_on_hold_until_parent_approves"_s), 14, false, note);
    hold->setWordWrap(true);
    noteRow->addWidget(hold, 1);
    parts->addWidget(note);
    parts->addStretch(1);
    scroll->setWidget(body);
    // The body may take 57 percent of the window's height, but the cap never falls below 200. A
    // height of 750 gives 427.5, cut to 427; a height of 300 would give about 171 and so gets 200.
    scroll->setMaximumHeight(std::max(200, int(windowHeight() * 0.57)));
    column->addWidget(scroll, 1);

    column->addWidget(divider(card));
    footer_ = new QVBoxLayout;
    footer_->setContentsMargins(24, 16, 24, 0);
    footer_->setSpacing(12);
    auto* line = new QWidget(card);
    line->setObjectName(u"tid_goal_preview_footer"_s);
    footerLine_ = line;
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->setSpacing(6);
    lineRow->addStretch(1);
    footerBefore_ = goalPreviewLabel(u"tid_goal_preview_footer_before"_s, {}, 15, false, line);
    lineRow->addWidget(footerBefore_);
    footerAmount_ = new GemAmount({.text = {}, .iconSize = 18, .fontSize = 15}, line);
    footerAmount_->setObjectName(u"tid_goal_preview_gems"_s);
    lineRow->addWidget(footerAmount_);
    footerAfter_ = goalPreviewLabel(u"tid_goal_preview_footer_after"_s, {}, 15, false, line);
    lineRow->addWidget(footerAfter_);
    lineRow->addStretch(1);
    footer_->addWidget(line);
    column->addLayout(footer_);
    // The new card has no button yet. An empty optional differs from both true and false, so the
    // next updateFooter() places one unless a purchase is running.
    shownAffordable_.reset();
    return card;
}

// Writes one sentence in three parts, text, amount, text: the gems left after the purchase if the
// goal can be unlocked, else the gems still missing.
void GoalPreview::updateFooter() {
    if (!footerLine_ || waiting()) return;
    const GoalAffordability state = affordability();
    if (state.canUnlock) {
        footerBefore_->setText(goalPreviewText(u"after_unlocking_youll_have"_s));
        footerAmount_->setText(FriendlyTokenGems::toFriendlyPoints(state.remaining));
        footerAfter_->setText(goalPreviewText(u"gems_left"_s));
    } else {
        footerBefore_->setText(goalPreviewText(u"you_need"_s));
        footerAmount_->setText(FriendlyTokenGems::toFriendlyPoints(state.missing()));
        footerAfter_->setText(goalPreviewText(u"more_gems_to_unlock"_s));
    }
    // A balance that moves without changing canUnlock keeps its button. During a purchase the swap
    // is put off, and pressUnlock() calls this method again after a refusal to catch up.
    if (shownAffordable_ != state.canUnlock && !unlocking_) placeUnlockButton();
}

// The button is told whether the goal is affordable only when it is made, so a change means a new
// button. The old one goes through deleteLater() because a refused pressUnlock() can get here
// while that button's own press is still running.
void GoalPreview::placeUnlockButton() {
    if (!footer_) return;
    if (unlock_) {
        unlock_->hide();
        unlock_->setParent(nullptr);
        unlock_->deleteLater();
    }
    const bool affordable = affordability().canUnlock;
    // Remembered so that updateFooter() can tell whether the button still fits the balance.
    shownAffordable_ = affordable;
    unlock_ = UnlockGoalButton::make({.testId = u"global::unlock_"_s + goal_.id.value_or(QString()),
                                      .cost = goal_.cost,
                                      .affordable = affordable,
                                      .onPressedAsync = [this] { return pressUnlock(); }},
                                     footerLine_->parentWidget());
    footer_->addWidget(unlock_);
    // Has to follow each replacement, or the dialog's submit button would still be the one just
    // removed.
    setSubmitButton(unlock_);
}

// Runs one purchase from the question to the closing notice. unlocking_ is set before the first
// wait, so a second press returns at once. Only a refusal clears it, since the other ways out
// after that point close the preview.
QCoro::Task<void> GoalPreview::pressUnlock() {
    if (unlocking_ || waiting()) co_return;
    const GoalAffordability state = affordability();
    // Too few gems ends in a toast before unlocking_ is set, so the button can be pressed again
    // later.
    if (!state.canUnlock) {
        if (dependencies_.showToast)
            dependencies_.showToast(locText(u"transaction_pages"_s, u"error_not_enough_gems"_s), ToastType::ERROR);
        co_return;
    }
    unlocking_ = true;
    // From here on the coroutine can outlive the preview. What it needs between the waits is
    // copied into its own frame, and self tells whether members may still be touched.
    QPointer<GoalPreview> self(this);
    const Goal goal = goal_;
    const QString avatarId = avatarId_;
    const Dependencies dependencies = dependencies_;
    std::optional<bool> answer;
    if (dependencies.confirm) {
        auto asking = dependencies.confirm(this, goal, state.remaining);
        answer = co_await std::move(asking);
    } else {
        auto asking =
            UnlockGoalConfirmationDialog::open(this, goal, state.remaining, {.speeker = dependencies.speeker});
        answer = co_await std::move(asking);
    }
    if (!self) co_return;
    // This covers false and none alike: leaving the question without an answer closes the preview
    // just as a plain no does.
    if (answer != true) {
        closeWith();
        co_return;
    }
    // Named now: a retry of this purchase is the same purchase.
    const QString requestId = dependencies.newRequestId ? dependencies.newRequestId() : QString();
    // Starts out as the failure text, so without an unlock function the purchase counts as
    // refused. Only a none returned by that call marks success.
    std::optional<QString> refused = locText(u"page_goal"_s, u"unlock_failed"_s);
    if (dependencies.unlock) {
        auto unlocking = dependencies.unlock(goal, avatarId, requestId);
        refused = co_await std::move(unlocking);
    }
    if (!self) co_return;
    // The flag is cleared before updateFooter(), which would not swap the button otherwise.
    // Balance changes that rebuild() held back during the purchase reach the footer here.
    if (refused) {
        unlocking_ = false;
        if (dependencies.showToast) dependencies.showToast(*refused, ToastType::ERROR);
        updateFooter();
        co_return;
    }
    // The preview stays open until the notice has been closed, so the caller of open() gets its
    // true only after that.
    auto telling = PopupStack::showInPopup(this, new UnlockedGoalSentDialog);
    co_await std::move(telling);
    if (!self) co_return;
    closeWith(QVariant(true));
}
