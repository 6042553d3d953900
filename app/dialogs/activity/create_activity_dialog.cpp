/*
 * Builds the catalogue picker and turns a picked item or a typed name into an unsaved activity for
 * the activity editor. The constructor lays out the widgets and then subscribes; arriving avatars,
 * templates, recent activities and account facts, like typing in the search field, all lead to
 * filter(). That method derives `shown_` from the stored inputs and refills the grid, and
 * showState() picks the matching page. A card and the add button both end in openEditorOn(), which
 * closes the dialog once the editor has answered.
 */
#include "app/dialogs/activity/create_activity_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_cards/activity_card_grid.h"
#include "app/widget/activity_cards/general_template_card.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"page_activity"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kCreateActivitySearchGlyph = 0xe8b6;  // search
constexpr char16_t kCreateActivityAddGlyph = 0xe145;     // add
constexpr char16_t kCreateActivityEmptyGlyph = 0xe7f4;   // an empty list's picture
constexpr int kCreateActivityCardHeight = 104;

QLabel* createActivityText(const QString& text, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(KitFonts::regular(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
}  // namespace

// The handlers capture `this` and run filter(), which uses `list_` unchecked once the templates
// are there, so the grid must exist before the first subscription in case a source answers during
// the call. The search field is built before the stack and the add button; filter() and
// showState() therefore tolerate null for those.
CreateActivityDialog::CreateActivityDialog(Dependencies dependencies, std::optional<QString> avatarId, QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_create_activity_dialog"_s);
    QVBoxLayout* column = sheetColumn(loc(u"add_activity_new"_s), 22);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 24);
    body->setSpacing(12);
    search_ = new InputField({.id = u"global::search"_s,
                              .hint = locText(u"global"_s, u"search"_s),
                              .onChanged = [this](const QString&) { filter(); },
                              .maxLength = kSearchMaxLength,
                              .prefixIcon = InputField::makeIcon(kCreateActivitySearchGlyph)},
                             this);
    body->addWidget(search_);
    setFirstField(search_->editor());

    auto* holder = new QWidget(this);
    holder->setMinimumHeight(320);
    stack_ = new QStackedLayout(holder);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, holder);
    spinner_->setObjectName(u"tid_create_activity_waiting"_s);
    stack_->addWidget(spinner_);
    notFoundMember_ = createActivityText(loc(u"member_not_found"_s), KitColors::kTextSecondary, 14, holder);
    notFoundMember_->setObjectName(u"page_activity::member_not_found"_s);
    stack_->addWidget(notFoundMember_);
    nothingFound_ = new QWidget(holder);
    auto* empty = new QVBoxLayout(nothingFound_);
    empty->addStretch(1);
    auto* picture = InputField::makeIcon(kCreateActivityEmptyGlyph, 64, KitColors::kControlOff);
    picture->setParent(nothingFound_);
    empty->addWidget(picture, 0, Qt::AlignHCenter);
    auto* nothing = createActivityText(loc(u"nothing_found"_s), KitColors::kTextSecondary, 14, nothingFound_);
    nothing->setObjectName(u"page_activity::nothing_found"_s);
    empty->addWidget(nothing);
    empty->addStretch(1);
    stack_->addWidget(nothingFound_);
    list_ = new ActivityCardGrid({.columns = 1, .cellHeight = kCreateActivityCardHeight, .spacing = 12}, holder);
    list_->setObjectName(u"tid_activity_dialog_template_list"_s);
    stack_->addWidget(list_);
    body->addWidget(holder, 1);

    add_ = new ProgressButton({.testId = u"tid_add_new_activity_dialog_card"_s,
                               .onPressed = [this] { onPressedAddNewActivity(); },
                               .style = ButtonStyles::PRIMARY_OUTLINED(),
                               .text = loc(u"add_activity_new"_s),
                               .icon = kCreateActivityAddGlyph},
                              this);
    // Sits below the stack, not in it, so the button stays visible whichever page shows, an empty
    // search result included.
    body->addWidget(add_);
    column->addLayout(body, 1);
    setEscapeAction([this] { closeWith(); });

    // The account facts stay live, unlike the two lists below: each change filters again. An
    // unknown manager flag counts as false, so linked items stay restricted until it arrives.
    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            manager_ = manager.value_or(false);
            filter();
        }));
    if (dependencies_.facts.accountId)
        subscriptions_.add(dependencies_.facts.accountId([this](const std::optional<QString>& accountId) {
            accountId_ = accountId;
            filter();
        }));
    // Both lists are read once: a later change does not reach the open dialog.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            if (avatars && !avatars_) setListOfAvatars(*avatars);
        }));
    if (dependencies_.templates)
        subscriptions_.add(
            dependencies_.templates([this](const std::optional<std::vector<ActivityTemplate>>& templates) {
                if (templates && !templates_) setListOfActivityTemplates(*templates);
            }));
    showState();
}

// The recent-activities query lives outside the bag, since setListOfAvatars() replaces it, and
// needs its own cancel. Both end here, before the members that their handlers reach through `this`
// go away.
CreateActivityDialog::~CreateActivityDialog() {
    recentQuery_.cancel();
    subscriptions_.clear();
}

QCoro::Task<void> CreateActivityDialog::open(QWidget* from, Dependencies dependencies,
                                             std::optional<QString> avatarId) {
    auto* dialog = new CreateActivityDialog(std::move(dependencies), std::move(avatarId));
    auto showing = PopupStack::showInPopup(from, dialog);
    co_await std::move(showing);
}

// Resolves two members: `acting_`, whose links and recent use shape the list, and `target_`, for
// whom the activity is made. They may be the same person, and either may be none.
void CreateActivityDialog::setListOfAvatars(const std::vector<Avatar>& avatars) {
    avatars_ = avatars;
    acting_.reset();
    target_.reset();
    const std::optional<QString> selected =
        dependencies_.selectedAvatarId ? dependencies_.selectedAvatarId() : std::nullopt;
    for (const Avatar& avatar : avatars) {
        if (selected && avatar.id == *selected) acting_ = avatar;
        if (avatarId_ && avatar.id == *avatarId_) target_ = avatar;
    }
    memberNotFound_ = avatarId_ && !target_;
    recentQuery_.cancel();
    // Must come before the query starts: an answer given during the call fills `recentUse_` at
    // once, and a later reset would drop it. The check after the query tests `recentUse_` for the
    // same reason.
    recentUse_.reset();
    if (dependencies_.activitiesCreatedBy) {
        recentQuery_ = dependencies_.activitiesCreatedBy(
            acting_ ? acting_->id : QString(),
            [this](const std::vector<Activity>& activities) { setAvatarActivities(activities); });
    }
    // A query that cannot run leaves the catalogue in its own order.
    if (!recentQuery_.isActive() && !recentUse_) recentUse_ = QHash<QString, QDateTime>();
    filter();
}

void CreateActivityDialog::setListOfActivityTemplates(const std::vector<ActivityTemplate>& templates) {
    templates_ = templates;
    filter();
}

// Reduces the activities to one date per template. Those with calendars, without a template or
// without a creation time are left out. A template used on 3 May and again on 9 May gets 9 May,
// whichever comes first in the list.
QHash<QString, QDateTime> CreateActivityDialog::recentUseOf(const std::vector<Activity>& activities) {
    QHash<QString, QDateTime> use;
    for (const Activity& activity : activities) {
        if (!activity.parentActivityTemplate || !activity.calendars.empty() || !activity.createdAt) continue;
        const QDateTime created = activity.createdAt->toDateTime();
        auto found = use.find(*activity.parentActivityTemplate);
        if (found == use.end())
            use.insert(*activity.parentActivityTemplate, created);
        else if (created > *found)
            *found = created;
    }
    return use;
}

void CreateActivityDialog::setAvatarActivities(const std::vector<Activity>& activities) {
    recentUse_ = recentUseOf(activities);
    filter();
}

// Two unused items compare equal, so the stable sort keeps them in catalogue order. With A used on
// 9 May, C on 2 May, and B and D unused, the order A, B, C, D becomes C, A, B, D. An item without
// an id counts as unused.
void CreateActivityDialog::sortByUse(std::vector<ActivityTemplate>& templates,
                                     const QHash<QString, QDateTime>& recentUse) {
    const auto usedAt = [&recentUse](const ActivityTemplate& item) -> std::optional<QDateTime> {
        if (!item.id) return std::nullopt;
        auto found = recentUse.constFind(*item.id);
        if (found == recentUse.constEnd()) return std::nullopt;
        return *found;
    };
    std::stable_sort(templates.begin(), templates.end(), [&](const ActivityTemplate& a, const ActivityTemplate& b) {
        const auto left = usedAt(a);
        const auto right = usedAt(b);
        if (left && right) return *left < *right;
        return left.has_value() && !right.has_value();
    });
}

// Recomputes the list from the stored inputs, so it can run after any of them changes, in any
// order of arrival. Until the templates are here, and the target too when an id was given, it
// leaves `shown_` alone and refreshes only the button label and the page.
void CreateActivityDialog::filter() {
    const QString typed = search_ ? search_->text() : QString();
    if (add_)
        add_->setLabel(typed.trimmed().isEmpty()
                           ? loc(u"add_activity_new"_s)
                           : StringExtensions::inject(loc(u"add_activity_for"_s), typed.trimmed()));
    if (!templates_ || (avatarId_ && !target_)) {
        showState();
        return;
    }
    std::vector<ActivityTemplate> kept;
    const QString needle = typed.toLower();
    for (const ActivityTemplate& item : *templates_) {
        // An item without links is for everybody; a linked one needs the acting member or the
        // account among its links. For an acting member with id `7` the link looked for is
        // `avat_7`. A manager passes whatever the links.
        const bool visible = (acting_ && item.linkedSmartIds.contains(u"avat_"_s + acting_->id)) ||
                             (accountId_ && item.linkedSmartIds.contains(u"acc_"_s + *accountId_)) ||
                             item.linkedSmartIds.isEmpty();
        if (!manager_ && !visible) continue;
        // Both sides are lower-cased and the text may stand anywhere in the name: `ROOM` finds
        // `Clean bedroom`. An empty search is contained in every name and hides nothing.
        if (!item.templateContent.displayName().toLower().contains(needle)) continue;
        kept.push_back(item);
    }
    if (recentUse_) sortByUse(kept, *recentUse_);
    shown_ = std::move(kept);
    // The card builder holds its own copy, so its index keeps matching the count given to the grid
    // even after `shown_` is replaced.
    const std::vector<ActivityTemplate> cells = *shown_;
    list_->setCells(int(cells.size()), [this, cells](int index, int, QWidget* parent) -> QWidget* {
        auto* trailing = new QLabel(loc(u"use_template"_s));
        trailing->setFont(KitFonts::bold(13));
        QPalette palette = trailing->palette();
        palette.setColor(QPalette::WindowText, KitColors::kTemplateCardTint);
        trailing->setPalette(palette);
        auto* card = new GeneralTemplateCard(
            {.avatars = {},
             .activityTemplate = cells[size_t(index)],
             .trailing = trailing,
             .onOpen = [this](const ActivityTemplate& item) { onPressedCreateActivityFrom(item); }},
            parent);
        card->setObjectName(u"tid_activity_dialog_template_item_"_s + QString::number(index));
        return card;
    });
    showState();
}

// The missing member is tested before the wait, because filter() never sets `shown_` in that case
// and the spinner would stay for good. No list means still waiting, while an empty list means that
// nothing matched.
void CreateActivityDialog::showState() {
    if (!stack_) return;
    if (memberNotFound_)
        stack_->setCurrentWidget(notFoundMember_);
    else if (!shown_)
        stack_->setCurrentWidget(spinner_);
    else if (shown_->empty())
        stack_->setCurrentWidget(nothingFound_);
    else
        stack_->setCurrentWidget(list_);
}

// A given target becomes the only assignee. Otherwise the item's own assignees are looked up in
// the family list, and nobody is assigned while that list has not arrived.
Activity CreateActivityDialog::activityFromTemplate(const ActivityTemplate& item) const {
    std::vector<Avatar> assignees;
    if (target_)
        assignees.push_back(*target_);
    else if (avatars_)
        assignees = item.getAssignedAvatarList(*avatars_);
    ActivityInstance content = item.templateContent;
    const std::vector<Activity> today = dependencies_.currentActivities && target_
                                            ? dependencies_.currentActivities(target_->id)
                                            : std::vector<Activity>();
    content.name = ActivityTemplate::generateUniqueActivityName(item.templateContent.displayName(), 1, today);
    Activity activity;
    activity.instance = content;
    activity.rewardId = item.rewardId;
    activity.rewardName = item.rewardName;
    activity.reward = item.reward;
    for (const Avatar& avatar : assignees) {
        // Each assignee is entered in three places that belong together: both maps, and the smart
        // ids with the same `avat_` prefix that filter() looks for in links.
        activity.avatarMap.insert(avatar.id, avatar.name);
        activity.initialAvatarMap.insert(avatar.id, avatar.name);
        activity.belongSmartIds.append(u"avat_"_s + avatar.id);
    }
    activity.copyFromActivityTemplate = true;
    activity.tags = item.tags;
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime();
    // Without a valid clock both times stay unset, and recentUseOf() skips activities that have no
    // creation time.
    if (now.isValid()) {
        activity.createdAt = platform::Timestamp::fromDateTime(now);
        activity.lastModifyAt = activity.createdAt;
    }
    activity.calendars = item.calendars;
    // Creator and template id are what the use order is built on: the recent query asks by
    // creator, and recentUseOf() groups by template id.
    if (acting_) activity.createdBy = acting_->id;
    activity.parentActivityTemplate = item.id;
    return activity;
}

// Unlike activityFromTemplate(), this sets no times, calendars, tags or reward; they keep the
// defaults of a new activity.
Activity CreateActivityDialog::activityFromName() const {
    Activity activity;
    activity.instance.name = search_->text();  // as typed, blanks included
    if (target_) {
        activity.avatarMap.insert(target_->id, target_->name);
        activity.initialAvatarMap.insert(target_->id, target_->name);
        activity.belongSmartIds.append(u"avat_"_s + target_->id);
    }
    // Names no catalogue item: the editor saves it as a new one.
    activity.parentActivityTemplate = dependencies_.newTimeBasedId ? dependencies_.newTimeBasedId() : QString();
    if (acting_) activity.createdBy = acting_->id;
    return activity;
}

void CreateActivityDialog::onPressedCreateActivityFrom(const ActivityTemplate& item) {
    openEditorOn(activityFromTemplate(item));
}

void CreateActivityDialog::onPressedAddNewActivity() { openEditorOn(activityFromName()); }

// The flag stops a second press from opening another editor. It is never lowered, because the
// editor's answer closes the dialog; a missing editor returns before it is raised.
void CreateActivityDialog::openEditorOn(Activity activity) {
    if (editorOpen_) return;
    if (!dependencies_.openEditor) return;
    editorOpen_ = true;
    // Whatever the editor answers, this step is over.
    guarded(this, dependencies_.openEditor(this, activity), [this](bool) { closeWith(); });
}
