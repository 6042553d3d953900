/*
 * Lets one member pick an activity from the template catalogue, report one as already done, or
 * start a new one. Callbacks from the live sources store what they bring and run filter(), which
 * turns templates into ready-made activities and fills the grid. Until both the member and the
 * recent-use table are known, showState() keeps the waiting page up. A card leads to takeOn()
 * directly, or to a preview whose buttons call takeOn() or reportDone(). The dialog closes with
 * the resulting activity, with true after the editor saved, or without a value when dismissed.
 */
#include "app/dialogs/activity/create_activity_child_style_dialog.h"

#include "app/dialogs/activity/create_activity_dialog.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_cards/activity_card_grid.h"
#include "app/widget/activity_cards/child_style_activity_template_card.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"create_activity_child_style_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kChildDialogSearchGlyph = 0xe8b6;  // search
constexpr char16_t kChildDialogAddGlyph = 0xe145;     // add
constexpr char16_t kChildDialogDoneGlyph = 0xe86c;    // check_circle
constexpr int kChildDialogPicture = 130;
// The picture plus 128 for what stands below it: 130 + 128 = 258 per cell.
constexpr int kChildDialogCell = kChildDialogPicture + 128;

// The add tile's square: a large plus on a light blue ground; a click runs `onTap`.
class ChildDialogPlusTile : public QWidget {
public:
    ChildDialogPlusTile(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kChildDialogPicture);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kActivityBrand, 0.12));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        PicturePainter::drawGlyph(painter, rect(), kChildDialogAddGlyph, 64, KitColors::kActivityBrand);
    }
    // Only a left-button release counts, and an empty onTap_ leaves the tile inert.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};
}  // namespace

// Builds both pages first and subscribes last, because every subscription ends in filter(), which
// reads search_, grid_ and stack_. A source may therefore answer from within its subscribe call
// without meeting a null widget.
CreateActivityChildStyleDialog::CreateActivityChildStyleDialog(Dependencies dependencies, QString avatarId,
                                                               QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_create_activity_child_style_dialog"_s);
    const QString title = loc(u"choose_activity"_s);
    setTitle(title);
    setPreferredWidth(620);
    setMaximumWidth(620);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedLayout;
    outer->addLayout(stack_);

    // The waiting page has a close button of its own, as the one on the content page is hidden
    // along with that page. The not-found label sits here too, so a missing member is reported on
    // this page.
    waiting_ = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(waiting_);
    auto* waitingHead = new QHBoxLayout;
    waitingHead->addStretch(1);
    waitingHead->addWidget(makeCloseButton([this] { closeWith(); }, u"choose_activity_close"_s));
    waitingColumn->addLayout(waitingHead);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting_), 0, Qt::AlignCenter);
    notFoundMember_ = new QLabel(locText(u"page_activity"_s, u"member_not_found"_s), waiting_);
    notFoundMember_->setObjectName(u"page_activity::member_not_found"_s);
    notFoundMember_->setAlignment(Qt::AlignCenter);
    notFoundMember_->setFont(KitFonts::regular(14));
    notFoundMember_->hide();
    waitingColumn->addWidget(notFoundMember_);
    waitingColumn->addStretch(1);
    waiting_->setMinimumHeight(240);
    stack_->addWidget(waiting_);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(kGap, 0, 16, 0);
    head->addWidget(titleLabel(u"dialog_title"_s, title, 22, content_), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"choose_activity_close"_s));
    column->addLayout(head);
    column->addSpacing(12);
    column->addWidget(divider(content_));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kGap, 16, kGap, 8);
    bar->setSpacing(8);
    // The order of this table matters: quickFilter() compares a chip's position with the numeric
    // value of its filter, so the chips must follow the order of the QuickFilter values.
    const struct {
        QuickFilter value;
        const char16_t* key;
        QColor accent;
    } chips[] = {{QuickFilter::ALL, u"create_activity_all_label", KitColors::kActivityBrand},
                 {QuickFilter::TOKENS, u"create_activity_tokens_label", ActivityRewards::kTokenGreen},
                 {QuickFilter::GEMS, u"create_activity_gems_label", ActivityRewards::kGemBlue}};
    for (const auto& chip : chips) {
        const QString key = QString::fromUtf16(chip.key);
        // The value is copied into the handler because the table and the loop variable are gone by
        // the time the chip is tapped.
        auto* button = new NumberedOutlinedButtonNew({.onTap = [this, value = chip.value] { quickFilter(value); },
                                                      .accent = chip.accent,
                                                      .selected = chip.value == quickFilter_,
                                                      .label = loc(key)},
                                                     content_);
        button->setObjectName(kLocPage + u"::"_s + key);
        filters_.push_back(button);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    column->addLayout(bar);

    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(kGap, 8, kGap, 8);
    search_ = new InputField({.id = u"global::search"_s,
                              .hint = locText(u"global"_s, u"search"_s),
                              .onChanged = [this](const QString&) { filter(); },
                              .maxLength = 1000,
                              .prefixIcon = InputField::makeIcon(kChildDialogSearchGlyph)},
                             content_);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    setFirstField(search_->editor());

    grid_ = new ActivityCardGrid({.columns = kColumns,
                                  .cellHeight = kChildDialogCell,
                                  .spacing = kGap,
                                  .margins = QMargins(kGap, 8, kGap, kGap)},
                                 content_);
    grid_->setObjectName(u"tid_choose_activity_grid"_s);
    // Keeps room for one row of cells and two gaps, even when the filters leave nothing to show.
    grid_->setMinimumHeight(kChildDialogCell + 2 * kGap);
    column->addWidget(grid_, 1);
    stack_->addWidget(content_);
    setEscapeAction([this] { closeWith(); });

    // Each source is optional; one that is not supplied leaves its member at the starting value.
    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            // An unknown role counts as not a manager, so the list stays limited to the templates
            // visible to the member until the role arrives.
            manager_ = manager.value_or(false);
            filter();
        }));
    if (dependencies_.facts.accountId)
        subscriptions_.add(dependencies_.facts.accountId([this](const std::optional<QString>& accountId) {
            accountId_ = accountId;
            filter();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatar(avatars); }));
    if (dependencies_.templates)
        subscriptions_.add(
            dependencies_.templates([this](const std::optional<std::vector<ActivityTemplate>>& templates) {
                // Templates that have not arrived are treated as an empty catalogue. The content
                // page can thus appear before them and fills once they come.
                setListOfActivityTemplates(templates.value_or(std::vector<ActivityTemplate>()));
            }));
    if (dependencies_.activitiesCreatedBy)
        recentQuery_ = dependencies_.activitiesCreatedBy(
            avatarId_, [this](const std::vector<Activity>& activities) { setAvatarActivities(activities); });
    // A query that cannot run never answers: the catalogue keeps its own order.
    if (!recentQuery_.isActive() && !recentUse_) recentUse_ = QHash<QString, QDateTime>();
    // Without a shown list no filter() run has got through yet, so this one brings the page up to
    // date, even if no source has answered.
    if (!shown_) filter();
}

// The callbacks capture this and write to members, so they are cut off before the members are
// destroyed.
CreateActivityChildStyleDialog::~CreateActivityChildStyleDialog() {
    recentQuery_.cancel();
    subscriptions_.clear();
}

// Shows the dialog over the window of `from` and waits for it to close. The caller has to tell two
// kinds of value apart: an Activity that was taken on or reported done, and a plain true when the
// editor saved a new one.
QCoro::Task<std::optional<QVariant>> CreateActivityChildStyleDialog::open(QWidget* from, Dependencies dependencies,
                                                                          QString avatarId) {
    auto* dialog = new CreateActivityChildStyleDialog(std::move(dependencies), std::move(avatarId));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result;
}

// Looks the member up afresh in each list, so a renamed member or a changed permission takes
// effect at once. The not-found state needs a list to have arrived; before the first one an absent
// member only means waiting.
void CreateActivityChildStyleDialog::setAvatar(const std::optional<std::vector<Avatar>>& avatars) {
    child_.reset();
    if (avatars) {
        avatarsArrived_ = true;
        for (const Avatar& avatar : *avatars)
            if (avatar.id == avatarId_) child_ = avatar;
    }
    memberNotFound_ = avatarsArrived_ && !child_;
    filter();
}

void CreateActivityChildStyleDialog::setListOfActivityTemplates(const std::vector<ActivityTemplate>& templates) {
    templates_ = templates;
    filter();
}

// The first answer also unlocks filter(), which waits for recentUse_; an empty list of activities
// does so as well.
void CreateActivityChildStyleDialog::setAvatarActivities(const std::vector<Activity>& activities) {
    recentUse_ = CreateActivityDialog::recentUseOf(activities);
    filter();
}

// Needs the member to be known and to be allowed activities of their own. filter() reads this once
// per run and uses the same answer for the cell count and the index shift.
bool CreateActivityChildStyleDialog::showsAddTile() const { return child_ && child_->allowCreateCustomActivities; }

// Turns a template into an activity for the current member. child_ must be set, as it is
// dereferenced unchecked; filter() makes sure of that before calling. No id is given here:
// takeOn() adds it when the activity is stored.
Activity CreateActivityChildStyleDialog::activityFor(const ActivityTemplate& item, const std::vector<Activity>& today,
                                                     const QDateTime& now) const {
    Activity activity;
    activity.instance = item.templateContent;
    // Overwrites the name copied with the template's content, so this has to follow that copy. The
    // day's activities are passed in to keep the new name apart from theirs.
    activity.instance.name = ActivityTemplate::generateUniqueActivityName(item.templateContent.displayName(), 1, today);
    activity.rewardId = item.rewardId;
    activity.rewardName = item.rewardName;
    activity.reward = item.reward;
    // The member is recorded in three places: both maps by id and name, and the smart ids with the
    // "avat_" prefix, so id "7" becomes "avat_7".
    activity.avatarMap.insert(child_->id, child_->name);
    activity.initialAvatarMap.insert(child_->id, child_->name);
    activity.belongSmartIds.append(u"avat_"_s + child_->id);
    activity.copyFromActivityTemplate = true;
    activity.tags = item.tags;
    // Without a valid clock both times stay unset; otherwise they are equal, which marks the
    // activity as not modified since it was made.
    if (now.isValid()) {
        activity.createdAt = platform::Timestamp::fromDateTime(now);
        activity.lastModifyAt = activity.createdAt;
    }
    activity.createdBy = child_->id;
    activity.parentActivityTemplate = item.id;
    return activity;
}

// Tapping the chip that is already selected changes nothing, so a filter is left by choosing
// another one, such as ALL.
void CreateActivityChildStyleDialog::quickFilter(QuickFilter value) {
    if (value == quickFilter_) return;
    quickFilter_ = value;
    for (size_t i = 0; i < filters_.size(); ++i) filters_[i]->setSelected(int(i) == int(value));
    filter();
}

// Rebuilds the grid from the stored inputs: role and account visibility, then the reward chip,
// then the order of use, then the search text. It is run again after any of its inputs changes,
// and works from templates_ each time, so loosening a filter brings entries back.
void CreateActivityChildStyleDialog::filter() {
    // Both are dereferenced below. Stopping here leaves shown_ and the grid as they were, and only
    // the choice of page is updated.
    if (!child_ || !recentUse_) {
        showState();
        return;
    }
    const QString needle = search_->text().toLower();
    const std::vector<Activity> today =
        dependencies_.currentActivities ? dependencies_.currentActivities(child_->id) : std::vector<Activity>();
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime();
    std::vector<ActivityTemplate> kept;
    for (const ActivityTemplate& item : templates_) {
        // A template is visible when it is linked to this member or this account, or when it has
        // no links at all. Managers skip the test.
        const bool visible =
            item.linkedToAvatarId(child_->id) || item.linkedToAccountId(accountId_) || item.linkedSmartIds.isEmpty();
        if (!manager_ && !visible) continue;
        // The made activity carries the template's reward and content, so its amounts are the template's.
        const double multiply = double(item.templateContent.multiply);
        const double tokens = item.reward ? item.reward->tokens : 0;
        const double gems = item.reward ? item.reward->gems : 0;
        // The chips test the amount after multiplying. A template with 5 tokens, 0 gems and
        // multiply 2 gives 10 and 0, so it passes TOKENS and fails GEMS. One without a reward
        // gives 0 for both and shows only under ALL.
        if (quickFilter_ == QuickFilter::TOKENS && tokens * multiply == 0) continue;
        if (quickFilter_ == QuickFilter::GEMS && gems * multiply == 0) continue;
        kept.push_back(item);
    }
    // Sorting comes before the activities are made, since they are appended in this order and not
    // sorted again.
    CreateActivityDialog::sortByUse(kept, *recentUse_);
    // The search reads the name the activity is given, apart from today's.
    auto activities = std::make_shared<std::vector<Activity>>();
    activities->reserve(kept.size());
    for (const ActivityTemplate& item : kept) {
        Activity made = activityFor(item, today, now);
        // The needle is already in lower case, so the match ignores case. An empty needle is
        // contained in any name and keeps them all.
        if (made.instance.displayName().toLower().contains(needle)) activities->push_back(std::move(made));
    }
    shown_ = *activities;
    const bool tile = showsAddTile();
    // The add tile takes cell 0 and moves the activities up by one: with the tile, cell 3 shows
    // activity 2; without it, activity 3. The cell builder shares ownership of this run's list, so
    // cells built after filter() returns still find it, and a later run fills a new list instead
    // of changing this one.
    grid_->setCells(int(activities->size()) + (tile ? 1 : 0),
                    [this, tile, activities](int index, int width, QWidget* parent) {
                        if (tile && index == 0) return createNewItem(width, parent);
                        return createActivityCard((*activities)[size_t(index - (tile ? 1 : 0))], width, parent);
                    });
    showState();
}

// Needs the member as well as a list, because shown_ survives from an earlier run: if the member
// disappears, the old cards are hidden behind the waiting page.
void CreateActivityChildStyleDialog::showState() {
    const bool ready = child_ && shown_;
    notFoundMember_->setVisible(memberNotFound_);
    stack_->setCurrentWidget(ready ? content_ : waiting_);
}

// Choosing on the card itself passes no preview, so takeOn() has none to close. Opening the card
// goes through openPreview() instead.
QWidget* CreateActivityChildStyleDialog::createActivityCard(const Activity& activity, int, QWidget* parent) {
    auto* card = new ChildStyleActivityTemplateCard(
        {.activity = activity,
         .onSelect = [this](const Activity& chosen) { return takeOn(chosen, nullptr); },
         .imageHeight = kChildDialogPicture,
         .onOpen = [this](const Activity& chosen) { openPreview(chosen); }},
        parent);
    return card;
}

QWidget* CreateActivityChildStyleDialog::createNewItem(int, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(u"tid_choose_activity_add_tile"_s);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ChildDialogPlusTile([this] { onPressedAddNewActivity(); }, tile));
    const QString typed = search_->text();
    // Blank input gets no caption, but other text is shown exactly as typed, outer spaces
    // included, just as onPressedAddNewActivity() passes it on.
    if (!typed.trimmed().isEmpty()) {
        auto* caption = new QLabel(u" for \""_s + typed + u"\""_s, tile);
        caption->setObjectName(u"tid_choose_activity_add_caption"_s);
        caption->setFont(KitFonts::bold(14));
        // Typed text is shown literally; otherwise a label could take something like <b> for
        // markup.
        caption->setTextFormat(Qt::PlainText);
        column->addWidget(caption);
    }
    Activity empty;
    empty.id = QString();  // shows its zero amounts
    column->addWidget(new ActivityRewards({.size = RewardSizeEnum::NORMAL, .activity = empty}, tile));
    column->addStretch(1);
    column->addWidget(new ProgressButton({.testId = kLocPage + u"::add_activity"_s,
                                          .onPressed = [this] { onPressedAddNewActivity(); },
                                          .style = ButtonStyles::SECONDARY(),
                                          .text = loc(u"add_activity"_s),
                                          .icon = kChildDialogAddGlyph,
                                          .height = 40},
                                         tile));
    return tile;
}

// Stores the activity as due and closes the dialog with it. Parameters are taken by value because
// they must outlive the caller's objects while the coroutine is suspended. busy_ drops further
// presses, from a card or the preview, while one store is under way.
QCoro::Task<void> CreateActivityChildStyleDialog::takeOn(Activity activity, QPointer<QWidget> preview) {
    if (busy_ || !dependencies_.addActivity) co_return;
    busy_ = true;
    // The id is fixed before the first try, so a second press cannot store it twice.
    if (!activity.id && dependencies_.newTimeBasedId) activity.id = dependencies_.newTimeBasedId();
    activity.status = ActivityStatusEnum::due;
    // The dialog can be destroyed during the wait. After it, no member may be touched until this
    // pointer has been checked.
    QPointer<CreateActivityChildStyleDialog> self(this);
    auto storing = dependencies_.addActivity(activity);
    const std::optional<QString> failure = co_await std::move(storing);
    if (!self) co_return;
    // Released before the failure check, so that after an error the dialog and any preview stay
    // open and the member can try again.
    busy_ = false;
    if (failure) {
        if (dependencies_.showToast) dependencies_.showToast(*failure, ToastType::ERROR);
        co_return;
    }
    if (preview) closePreview();
    closeWith(QVariant::fromValue(activity));
}

// Hands the activity to the bonus chooser and closes with what comes back; it does not call
// addActivity itself. When the chooser returns none, the dialog and the preview stay as they were.
QCoro::Task<void> CreateActivityChildStyleDialog::reportDone(Activity activity, QPointer<QWidget> preview) {
    // An activity that requires evidence is stopped here with a message unless the user is a
    // manager.
    if (activity.instance.requireEvidence && !manager_) {
        if (dependencies_.showToast)
            dependencies_.showToast(
                locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s),
                ToastType::ERROR);
        co_return;
    }
    if (!dependencies_.chooseBonuses) co_return;
    QPointer<CreateActivityChildStyleDialog> self(this);
    // The chooser opens over the preview while that exists, and otherwise over the dialog.
    auto choosing = dependencies_.chooseBonuses(preview ? preview.data() : this, activity, true);
    const std::optional<Activity> stored = co_await std::move(choosing);
    if (!self || !stored) co_return;
    closePreview();
    closeWith(QVariant::fromValue(*stored));
}

// Shows one preview at a time: a second tap does nothing while preview_ is set. Without a
// makePreview dependency cards do not open.
void CreateActivityChildStyleDialog::openPreview(const Activity& activity) {
    if (preview_ || !dependencies_.makePreview) return;
    const QString name = activity.instance.displayName();
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    // preview_ is still unset while the buttons are built. Their handlers read it through this
    // when pressed, by which time it points to the shown preview.
    row->setSpacing(12);
    // The buttons act on the activity as it was when its card was tapped.
    auto* done = new ProgressButton({.testId = u"tid_i_have_done_this_"_s + name,
                                     .onPressedAsync = [this, activity] { return reportDone(activity, preview_); },
                                     .style = ButtonStyles::PRIMARY_GREEN(),
                                     .text = locText(u"child_style_activity_card"_s, u"i_have_done_this"_s),
                                     .icon = kChildDialogDoneGlyph},
                                    actions);
    auto* want = new ProgressButton({.testId = u"tid_i_want_this_"_s + name,
                                     .onPressedAsync = [this, activity] { return takeOn(activity, preview_); },
                                     .style = ButtonStyles::PRIMARY(),
                                     .text = locText(u"child_style_activity_card"_s, u"i_want_this"_s),
                                     .icon = kChildDialogAddGlyph},
                                    actions);
    row->addWidget(done, 1);
    row->addWidget(want, 1);
    QWidget* shown = dependencies_.makePreview(activity, actions, nullptr);
    preview_ = shown;
    // The popup is not awaited, since the outcome comes through the two buttons and not from the
    // popup's result.
    auto showing = PopupStack::showInPopup(this, shown);
    (void)showing;
    // The layer can be looked up only after showInPopup(), which puts the preview into it.
    if (BlurredPopup* layer = BlurredPopup::containing(shown)) layer->setClosableByEscape(true);
}

// Does nothing without a preview, so callers need not check. Clearing the pointer lets
// openPreview() show another card even if the old widget has not been deleted yet.
void CreateActivityChildStyleDialog::closePreview() {
    if (!preview_) return;
    if (BlurredPopup* layer = BlurredPopup::containing(preview_)) layer->finish();
    preview_ = nullptr;
}

// Opens the editor on a new activity for the member, named with the search text, so a search
// without a match can go straight on as a new entry.
void CreateActivityChildStyleDialog::onPressedAddNewActivity() {
    if (!child_ || !dependencies_.openEditor) return;
    Activity activity;
    activity.instance.name = search_->text();
    activity.avatarMap.insert(child_->id, child_->name);
    activity.initialAvatarMap.insert(child_->id, child_->name);
    activity.belongSmartIds.append(u"avat_"_s + child_->id);
    // There is no template behind this activity, so a new id takes the place of a template's id;
    // without an id source it stays empty.
    activity.parentActivityTemplate = dependencies_.newTimeBasedId ? dependencies_.newTimeBasedId() : QString();
    activity.createdBy = child_->id;
    // Closes only after a save, with true in place of an activity. Leaving the editor without
    // saving returns to the dialog with its search and filters unchanged.
    guarded(this, dependencies_.openEditor(this, activity), [this](bool saved) {
        if (saved) closeWith(QVariant(true));
    });
}
