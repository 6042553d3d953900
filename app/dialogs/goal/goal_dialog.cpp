/*
 * Builds the goal editor around one working copy, `goal_`: the fields write each edit into it, and
 * refresh() sets visibility, button states and labels from it. Live sources for the family's
 * avatars, its goals and the staff flag are attached once the body exists, because their callbacks
 * work on its widgets. Save checks the form, hands a copy of the goal to the `save` dependency and
 * closes only when no failure comes back; Delete first goes through a confirmation popup. Both
 * hold `busy_` while they wait, which keeps them and the picture picker from overlapping. After a
 * wait the code checks that the dialog still exists and is not closed before it reports or closes.
 */
#include "app/dialogs/goal/goal_dialog.h"

#include "app/constants/app_constants.h"
#include "app/constants/confirmation.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kGoalDialogPage = u"page_goal"_s;
QString goalText(const QString& key, const QString& pageKey = kGoalDialogPage) { return locText(pageKey, key); }

constexpr char16_t kGoalDialogWandGlyph = 0xe65f;    // auto_fix_high
constexpr char16_t kGoalDialogPersonGlyph = 0xe7fd;  // person
constexpr char16_t kGoalDialogMinusGlyph = 0xe15b;   // remove
constexpr char16_t kGoalDialogPlusGlyph = 0xe145;    // add
constexpr char16_t kGoalDialogInfoGlyph = 0xe88e;    // info
constexpr int kGoalDialogPencilSide = 36;

// A tinted box for the fields shown to staff. A plain QWidget does not paint its palette's Window
// colour by itself, so without autoFillBackground the amber would not appear.
QWidget* goalDialogStaffPanel(const QString& id, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(id);
    panel->setAutoFillBackground(true);
    QPalette amber = panel->palette();
    amber.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kStaffAmber, 0.2));
    panel->setPalette(amber);
    return panel;
}

QLabel* goalDialogWand(const QString& id, QWidget* parent) {
    auto* wand = new QLabel(MaterialIcons::glyph(kGoalDialogWandGlyph), parent);
    wand->setObjectName(id);
    wand->setFont(MaterialIcons::font(22));
    QPalette palette = wand->palette();
    palette.setColor(QPalette::WindowText, KitColors::kStaffAmber);
    wand->setPalette(palette);
    return wand;
}

// The waits hold their own copies of what they call, so an editor closed meanwhile takes
// nothing from under them.
QCoro::Task<std::optional<QString>> goalDialogSave(
    std::function<QCoro::Task<std::optional<QString>>(Goal, std::optional<Goal>)> save, Goal goal,
    std::optional<Goal> asRead) {
    // A missing callback is reported as a failed write, so save() takes its ordinary error path
    // and the editor stays open.
    if (!save) co_return std::optional<QString>(u"saving is not available"_s);
    auto saving = save(std::move(goal), std::move(asRead));
    std::optional<QString> failure = co_await std::move(saving);
    co_return failure;
}

// Returns true whether or not the deletion worked: the result only says that the attempt ran. The
// outcome travels through `failure`, which deleteGoal() reads once the confirmation has finished.
QCoro::Task<bool> goalDialogRemove(std::function<QCoro::Task<std::optional<QString>>(QString)> remove, QString id,
                                   std::shared_ptr<std::optional<QString>> failure) {
    if (!remove) {
        *failure = u"deleting is not available"_s;
        co_return true;
    }
    auto removing = remove(std::move(id));
    *failure = co_await std::move(removing);
    co_return true;
}

QCoro::Task<std::optional<QString>> goalDialogFind(std::function<QCoro::Task<std::optional<QString>>(QString)> find,
                                                   QString name) {
    auto finding = find(std::move(name));
    std::optional<QString> found = co_await std::move(finding);
    co_return found;
}

}  // namespace

// Edits go to `goal_`, while `asRead_` keeps the goal exactly as it was passed in, so save() can
// hand over both states. An id that is present but empty counts as no id, so such a goal is
// treated as new and gets no delete button.
GoalDialog::GoalDialog(const Goal& goal, Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      goal_(goal.copyWith({}).value_or(goal)),
      asRead_(goal),
      editing_(goal.id && !goal.id->isEmpty()) {
    setObjectName(u"tid_goal_dialog"_s);
    const QString title = goalText(editing_ ? u"edit_goal"_s : u"add_new_goal"_s, u"app_constants"_s);
    setTitle(title);
    setPreferredWidth(620);
    // Escape closes without a value, as the close icon does, and open() turns that into none.
    // Cancel passes an explicit false, so a caller can tell the two apart.
    setEscapeAction([this] { closeWith(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(std::nullopt, title, 22, this), 1);
    if (editing_) {
        const QString tooltip = goalText(u"delete"_s, u"global"_s);
        auto* remove = new KsIconButton({.glyph = DialogIcons::kDeleteOutline,
                                         .onPressed = [this] { deleteGoal(); },
                                         .tooltip = tooltip,
                                         .color = KitColors::kWebBlockRed},
                                        this);
        remove->setObjectName(u"bar_right_side_action_"_s + tooltip);
        head->addWidget(remove);
    }
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"tid_close"_s));
    column->addLayout(head);
    column->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildBody() creates `name_` and the other fields, so it has to run before setFirstField()
    // and before the subscriptions below. The body is made without a parent; the scroll area takes
    // ownership of it here.
    scroll_->setWidget(buildBody());
    column->addWidget(scroll_, 1);

    auto* bottom = new QHBoxLayout;
    QWidget* cancel = dialogButton(
        u"tid_goal_dialog_dialog_cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(),
        [this] { closeWith(QVariant(false)); }, this);
    bottom->addWidget(cancel, 1);
    save_ = dialogButtonAsync(
        u"tid_goal_dialog_dialog_submit"_s, DialogTexts::save(), ButtonStyles::PRIMARY(), [this] { return save(); },
        this);
    bottom->addWidget(save_, 1);
    column->addLayout(bottom);
    setSubmitButton(save_);
    setFirstField(name_->editor());

    // A staff flag that is not known yet counts as not staff, so the translation key boxes stay
    // hidden until the source says true.
    if (dependencies_.isSuperAdmin)
        subscriptions_.add(dependencies_.isSuperAdmin([this](const std::optional<bool>& staff) {
            staff_ = staff.value_or(false);
            refresh();
        }));
    // Without this source, or before it has delivered, `goals_` is empty and the name check in
    // isValidForm() finds no duplicates.
    if (dependencies_.goals)
        subscriptions_.add(dependencies_.goals(
            [this](const std::optional<std::vector<Goal>>& goals) { goals_ = goals.value_or(std::vector<Goal>()); }));
    // The choices depend on the family's avatars, so the assignment field is rebuilt with each
    // delivery. Without a source it is built once and offers only the all-children choice.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            avatars_ = avatars.value_or(std::vector<Avatar>());
            buildAssignment();
        }));
    else
        buildAssignment();
    refresh();
}

// The callbacks hold a bare `this`, so they are dropped first, while the members they use still
// exist.
GoalDialog::~GoalDialog() { subscriptions_.clear(); }

QCoro::Task<std::optional<bool>> GoalDialog::open(QWidget* from, Goal goal, Dependencies dependencies) {
    auto* dialog = new GoalDialog(goal, std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    // No result and an invalid QVariant both mean that the popup closed without an answer. Only a
    // valid value is read as a bool.
    if (!result || !result->isValid()) co_return std::nullopt;
    co_return result->toBool();
}

// The order of the checks decides the message: "" is required, "1000.5" is over the maximum, "0.5"
// is under the minimum, and "12.5" is in range but not whole. Spaces around the number are
// ignored.
std::optional<QString> GoalDialog::costError(const QString& text) {
    if (text.trimmed().isEmpty()) return locText(u"app_constants"_s, u"error_message_required"_s);
    const std::optional<double> number = Validators::tryParseDouble(text.trimmed());
    // Text that does not parse as a number gets the maximum-limit message too.
    if (!number || *number > kMaxCost)
        return StringExtensions::inject(goalText(u"error_message_max_limit"_s, u"global"_s), qint64(kMaxCost));
    if (*number < kMinCost)
        return StringExtensions::inject(goalText(u"error_message_min_limit"_s, u"global"_s), qint64(kMinCost));
    // Prices are whole gems: 12.5 would be stored as 12 or lost.
    if (*number != std::floor(*number)) return goalText(u"error_cost_whole_number"_s);
    return std::nullopt;
}

// Makes a key field with a line below it for the key's translation. `field` and `value` are
// references to the caller's members and are set here. Object names come from the part of the id
// after "::", so "super_admin::localisation_name" gives "tid_localisation_name_box" and
// "tid_localisation_name_value".
QWidget* GoalDialog::staffKeyBox(const QString& id, const QString& label, const QString& key, InputField*& field,
                                 QLabel*& value, std::function<void(const QString&)> onChanged, QWidget* parent) {
    QWidget* box = goalDialogStaffPanel(u"tid_"_s + id.section(u"::"_s, 1) + u"_box"_s, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 8);
    field = new InputField({.id = id, .label = label, .initialValue = key, .onChanged = std::move(onChanged)}, box);
    column->addWidget(field);
    value = new QLabel(box);
    value->setObjectName(u"tid_"_s + id.section(u"::"_s, 1) + u"_value"_s);
    value->setWordWrap(true);
    column->addWidget(value);
    return box;
}

// Creates the widgets with their starting values and wires their callbacks. The amount label, the
// key translations and the staff-only visibility are left to refresh(), and the assignment field
// to buildAssignment(), so the constructor has to call both afterwards.
QWidget* GoalDialog::buildBody() {
    body_ = new QWidget;
    body_->setObjectName(u"tid_goal_dialog_body"_s);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    // The picture on the left, the texts on the right.
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    tileHost_ = new QWidget(body_);
    tileHost_->setObjectName(u"tid_goal_image"_s);
    tileHost_->setFixedSize(kTileSide, kTileSide);
    editPicture_ = new KsIconButton({.variant = KsIconButton::Variant::filled,
                                     .glyph = PicturePainter::kEditGlyph,
                                     .onPressed = [this] { changePicture(); },
                                     .tooltip = goalText(u"edit"_s, u"global"_s),
                                     .iconSize = 18,
                                     .color = KitColors::kPrimary,
                                     .padding = 6},
                                    tileHost_);
    editPicture_->setObjectName(u"tid_goal_image_edit"_s);
    // Puts the pencil in the bottom right corner of the tile: 120 - 36 = 84, so it covers 84 to
    // 120 on both axes. The tile host has no layout, so this position stays as set.
    editPicture_->setGeometry(kTileSide - kGoalDialogPencilSide, kTileSide - kGoalDialogPencilSide,
                              kGoalDialogPencilSide, kGoalDialogPencilSide);
    showPicture();
    top->addWidget(tileHost_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    nameKeyBox_ = staffKeyBox(
        u"super_admin::localisation_name"_s, goalText(u"localisation_name"_s, u"super_admin"_s), goal_.localizedName,
        nameKey_, nameKeyValue_,
        [this](const QString& text) {
            // The key is stored before displayName() is asked, so the name field is filled from
            // the goal with its new key. `name_` is created further down, so this callback must
            // not run while the body is still being built.
            goal_.localizedName = text;
            name_->setText(goal_.displayName());
            refresh();
        },
        body_);
    texts->addWidget(nameKeyBox_);
    auto* nameRow = new QHBoxLayout;
    nameWand_ = goalDialogWand(u"tid_goal_name_from_translation"_s, body_);
    nameRow->addWidget(nameWand_);
    // Typing only updates the goal through onNameChanged(). The gallery search starts when the
    // field is submitted, so it does not run for each keystroke.
    name_ = new InputField({.id = kGoalDialogPage + u"::goal_name_title"_s,
                            .label = goalText(u"goal_name_title"_s),
                            .initialValue = goal_.displayName(),
                            .onChanged = [this](const QString& text) { onNameChanged(text); },
                            .onFieldSubmitted =
                                [this](const QString& text) { guarded(this, findMatchedPicture(text), [] {}); },
                            .shakeOnError = true},
                           body_);
    nameRow->addWidget(name_, 1);
    texts->addLayout(nameRow);

    descriptionKeyBox_ = staffKeyBox(
        u"super_admin::localisation_description"_s, goalText(u"localisation_description"_s, u"super_admin"_s),
        goal_.localizedDescription, descriptionKey_, descriptionKeyValue_,
        [this](const QString& text) {
            // Same order as for the name key: store the key, then show the description that the
            // goal now gives.
            goal_.localizedDescription = text;
            description_->setText(goal_.displayDescription());
            refresh();
        },
        body_);
    texts->addWidget(descriptionKeyBox_);
    auto* descriptionRow = new QHBoxLayout;
    descriptionWand_ = goalDialogWand(u"tid_goal_description_from_translation"_s, body_);
    descriptionRow->addWidget(descriptionWand_, 0, Qt::AlignTop);
    description_ = new InputField({.id = kGoalDialogPage + u"::goal_description"_s,
                                   .label = goalText(u"goal_description"_s),
                                   .initialValue = goal_.displayDescription(),
                                   .onChanged = [this](const QString& text) { onDescriptionChanged(text); },
                                   .minLines = 3,
                                   .maxLines = 3},
                                  body_);
    descriptionRow->addWidget(description_, 1);
    texts->addLayout(descriptionRow);
    top->addLayout(texts, 1);
    column->addLayout(top);

    // An empty host that keeps the assignment field's place in the column. buildAssignment() can
    // then delete and recreate the field without disturbing the widgets around it.
    assignmentHost_ = new QWidget(body_);
    auto* assignmentLayout = new QVBoxLayout(assignmentHost_);
    assignmentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(assignmentHost_);

    auto* gem = new QLabel;
    gem->setPixmap(ActivityRewards::gemIcon(20));
    // The goal follows the typing, but the range is judged on the field's text, when isValidForm()
    // calls validate(). Typing "2000" offers 2000 to copyWith() at once, yet Save stops because
    // costError() finds it above 1000.
    cost_ = new InputField(
        {.id = kGoalDialogPage + u"::goal_cost"_s,
         .label = goalText(u"goal_cost"_s),
         .initialValue = QString::number(goal_.cost),
         .onChanged =
             [this](const QString& text) {
                 // A negative number is not taken; anything else not whole reads as 0.
                 const std::optional<qint64> number = Validators::tryParseInt(text.trimmed());
                 if (number && *number < 0) return;
                 // copyWith() may give nothing back; value_or() then keeps the working copy as it
                 // was. The other edits made through copyWith() follow the same pattern.
                 goal_ = goal_.copyWith({.cost = number.value_or(0)}).value_or(goal_);
             },
         .validator = [](const std::optional<QString>& value) { return costError(value.value_or(QString())); },
         .shakeOnError = true,
         .inputMethodHints = Qt::ImhFormattedNumbersOnly,
         .prefixIcon = gem},
        body_);
    column->addWidget(cost_);

    auto* amountTitle = new QLabel(goalText(u"amount"_s), body_);
    amountTitle->setFont(KitFonts::bold(16));
    column->addWidget(amountTitle);
    auto* stepper = new QHBoxLayout;
    // Both buttons go through changeRedemptions(), which keeps the limits, and refresh() disables
    // the one that has reached its end.
    minus_ = new KsIconButton(
        {.glyph = kGoalDialogMinusGlyph, .onPressed = [this] { changeRedemptions(-1); }, .color = KitColors::kPrimary},
        body_);
    minus_->setObjectName(u"tid_goal_amount_minus"_s);
    redemptions_ = new QLabel(body_);
    redemptions_->setObjectName(u"tid_goal_amount"_s);
    redemptions_->setFont(KitFonts::bold(18));
    redemptions_->setMinimumWidth(40);
    redemptions_->setAlignment(Qt::AlignCenter);
    plus_ = new KsIconButton(
        {.glyph = kGoalDialogPlusGlyph, .onPressed = [this] { changeRedemptions(1); }, .color = KitColors::kPrimary},
        body_);
    plus_->setObjectName(u"tid_goal_amount_plus"_s);
    stepper->addWidget(minus_);
    stepper->addWidget(redemptions_);
    stepper->addWidget(plus_);
    stepper->addStretch();
    column->addLayout(stepper);

    auto* info = new QWidget(body_);
    info->setObjectName(u"tid_goal_amount_info"_s);
    info->setAutoFillBackground(true);
    QPalette infoPalette = info->palette();
    infoPalette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kPrimary, 0.08));
    info->setPalette(infoPalette);
    auto* infoRow = new QHBoxLayout(info);
    infoRow->addWidget(InputField::makeIcon(kGoalDialogInfoGlyph, 20, KitColors::kPrimary), 0, Qt::AlignTop);
    auto* infoText = new QLabel(goalText(u"goal_amount_description"_s), info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);
    // The scroll area stretches the body to its own height, so this spacer takes up the spare room
    // and keeps the fields together at the top.
    column->addStretch();
    return body_;
}

// The avatars a goal can be assigned to: those that are not admins, in the order the source gave
// them. The list of choices and the widening of all-children both use it, so they agree on who
// counts as a child.
std::vector<Avatar> GoalDialog::children() const {
    std::vector<Avatar> children;
    for (const Avatar& avatar : avatars_)
        if (!avatar.isAdmin()) children.push_back(avatar);
    return children;
}

// Replaces the assignment field with one for the current avatars. The selection is restored from
// `goal_.linkedAvatars` and the message from `assignmentError_`, so both carry over to the new
// field. A linked id that matches no child is not preselected, but it stays in the goal until the
// selection changes.
void GoalDialog::buildAssignment() {
    delete assignment_;
    const std::vector<Avatar> offered = children();
    std::vector<QString> items{kAllChildrenId};
    // itemLabel captures this map by value, because the field goes on asking for labels after this
    // function has returned.
    QHash<QString, QString> names;
    names.insert(kAllChildrenId, goalText(u"all_children"_s, u"page_activity"_s));
    std::vector<QString> chosen;
    for (const Avatar& avatar : offered) {
        const QString id = avatar.id;
        items.push_back(id);
        names.insert(id, avatar.name);
        if (goal_.linkedAvatars.contains(id)) chosen.push_back(id);
    }
    auto* field = new MultiDropdownField<QString>(
        {.id = u"global::visibility"_s,
         .label = goalText(u"visibility"_s, u"global"_s),
         .prefixIcon = InputField::makeIcon(kGoalDialogPersonGlyph, 20),
         .items = items,
         .initialSelection = chosen,
         .itemLabel = [names](const QString& id) { return names.value(id); },
         .transform = [this](const std::vector<QString>&,
                             const std::vector<QString>& next) -> std::optional<std::vector<QString>> {
             // None means that no widening is needed. Otherwise the result lists the children
             // known at this moment: with children "a" and "b", picking all-children gives "a",
             // "b" and not the marker id. A child who joins the family later is therefore not
             // included by itself.
             if (std::find(next.begin(), next.end(), kAllChildrenId) == next.end()) return std::nullopt;
             std::vector<QString> every;
             for (const Avatar& avatar : children()) every.push_back(avatar.id);
             return every;
         },
         .onChanged =
             [this](const std::vector<QString>& ids) {
                 QStringList linked;
                 for (const QString& id : ids) linked.append(id);
                 // A new choice answers the earlier complaint, so the stored error is cleared
                 // together with the one on screen. Otherwise the next rebuild would show it
                 // again.
                 assignmentError_.reset();
                 goal_.linkedAvatars = linked;
                 if (assignment_) assignment_->setErrorText(std::nullopt);
             },
         .errorText = assignmentError_},
        assignmentHost_);
    assignment_ = field;
    assignmentHost_->layout()->addWidget(field);
}

// Passes a selection to the field through selectionReported() instead of writing to the goal. The
// cast holds because buildAssignment() is the one place that sets `assignment_`, and it creates
// this type. An id that matches no avatar is reported with an empty label.
void GoalDialog::choose(const QStringList& ids) {
    auto* field = static_cast<MultiDropdownField<QString>*>(assignment_);
    std::vector<DropdownItem<QString>> reported;
    for (const QString& id : ids) {
        QString label = id == kAllChildrenId ? goalText(u"all_children"_s, u"page_activity"_s) : QString();
        for (const Avatar& avatar : avatars_)
            if (avatar.id == id) label = avatar.name;
        reported.push_back({id, label});
    }
    field->selectionReported(reported);
}

void GoalDialog::changeRedemptions(int step) {
    // The result stays within 0 to 99: a step of -1 at 0 gives 0, and a step of +1 at 99 gives 99.
    // The template argument is spelled out because std::clamp needs its three arguments to share
    // one type, and the limits are ints.
    const qint64 next = std::clamp<qint64>(goal_.maxRedemptions + step, 0, kMaxRedemptions);
    goal_ = goal_.copyWith({.maxRedemptions = next}).value_or(goal_);
    refresh();
}

void GoalDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    // The height limit is worked out from the window, so it is set when the dialog is shown and
    // not in the constructor.
    scroll_->setMaximumHeight(int(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}

// Replaces the tile with one for the current `goal_.img`, so call it after each change of the
// picture. A child added to a parent that is already visible stays hidden until show() is called,
// and lower() puts the new tile beneath the pencil button, which it would otherwise cover.
void GoalDialog::showPicture() {
    delete tile_;
    tile_ = new ActivityImageWidgetNew({.imageUrl = goal_.img, .radius = 16, .size = kTileSide, .noBorder = true},
                                       tileHost_);
    tile_->setObjectName(u"tid_goal_image_tile"_s);
    tile_->show();
    tile_->lower();
}

// Brings the widgets in line with `goal_`, `staff_` and the dependencies. It changes none of these
// itself, so it can be called after any edit.
void GoalDialog::refresh() {
    // Before buildBody() has made the name field there is nothing to update.
    if (!name_) return;
    const auto showKey = [](QLabel* value, const QString& key) {
        value->setVisible(!key.trimmed().isEmpty());
        value->setText(goalText(u"localisation_value"_s, u"super_admin"_s) +
                       LocKey::fromMapKey(key.trimmed()).text());
    };
    nameKeyBox_->setVisible(staff_);
    descriptionKeyBox_->setVisible(staff_);
    showKey(nameKeyValue_, goal_.localizedName);
    showKey(descriptionKeyValue_, goal_.localizedDescription);
    // The wand marks text that comes from a translation: staff see it when the goal has a key and
    // no text of its own takes precedence. The description follows the same rule, with an empty
    // description meaning no text of its own.
    nameWand_->setVisible(staff_ && !goal_.isNameOverridden() && !goal_.localizedName.trimmed().isEmpty());
    descriptionWand_->setVisible(staff_ && goal_.description.trimmed().isEmpty() &&
                                 !goal_.localizedDescription.trimmed().isEmpty());
    // Without a picker the pencil would do nothing, so it is hidden.
    editPicture_->setVisible(bool(dependencies_.pickImage));
    redemptions_->setText(QString::number(goal_.maxRedemptions));
    minus_->setEnabled(goal_.maxRedemptions > 0);
    plus_->setEnabled(goal_.maxRedemptions < kMaxRedemptions);
}

void GoalDialog::onNameChanged(const QString& text) {
    // The message goes away with the first edit; the name is not checked again until the next
    // Save.
    nameError_.reset();
    name_->setErrorText(std::nullopt);
    goal_ = goal_.copyWith({.name = text}).value_or(goal_);
    if (text.trimmed().isEmpty()) {
        // Emptied: the field shows what the goal is called, after this change ends.
        QTimer::singleShot(0, this, [this] {
            if (name_ && name_->text().trimmed().isEmpty() && !goal_.displayName().isEmpty())
                name_->setText(goal_.displayName());
        });
    }
    refresh();
}

// Works like onNameChanged(), but has no error to clear: isValidForm() accepts an empty
// description.
void GoalDialog::onDescriptionChanged(const QString& text) {
    goal_ = goal_.copyWith({.description = text}).value_or(goal_);
    if (text.trimmed().isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (description_ && description_->text().trimmed().isEmpty() && !goal_.displayDescription().isEmpty())
                description_->setText(goal_.displayDescription());
        });
    }
    refresh();
}

QCoro::Task<void> GoalDialog::findMatchedPicture(QString name) {
    if (goal_.img && !goal_.img->trimmed().isEmpty()) co_return;
    if (!dependencies_.findPicture || name.trimmed().isEmpty()) co_return;
    // The dialog can be destroyed while the search runs. The pointer is tested first after the
    // wait, before any member is read.
    QPointer<GoalDialog> self(this);
    auto finding = goalDialogFind(dependencies_.findPicture, std::move(name));
    const std::optional<QString> found = co_await std::move(finding);
    // A picture chosen meanwhile wins.
    if (!self || !found || (goal_.img && !goal_.img->trimmed().isEmpty())) co_return;
    goal_ = goal_.copyWith({.img = found}).value_or(goal_);
    showPicture();
}

void GoalDialog::changePicture() {
    if (!dependencies_.pickImage || busy_ || closed()) return;
    // The picker is offered the current picture and searches by the name on display, which may
    // come from a translation.
    guarded(this, dependencies_.pickImage(this, goal_.img, goal_.displayName()),
            [this](std::optional<std::optional<QString>> choice) {
                // The outer optional says whether a choice was made: when it is empty the picker
                // was closed and the picture stays. The inner one is the new value and may itself
                // be empty, meaning no picture.
                if (!choice || closed()) return;
                goal_ = goal_.copyWith({.img = *choice}).value_or(goal_);
                showPicture();
            });
}

// Checks in a fixed order and stops at the first problem: name missing, name taken, nobody
// assigned, then the cost. The cost field is therefore validated only once the name and the
// assignment are in order.
bool GoalDialog::isValidForm() {
    nameError_.reset();
    assignmentError_.reset();
    // The name is judged as displayed, so a goal named only by its translation key passes without
    // typed text.
    const QString shown = goal_.displayName().trimmed();
    if (shown.isEmpty()) {
        nameError_ = goalText(u"error_enter_goal_name"_s);
    } else if (std::any_of(goals_.begin(), goals_.end(), [&](const Goal& other) {
                   return other.displayName() == shown && (!editing_ || other.id != goal_.id);
               })) {
        nameError_ = goalText(u"error_goal_name_not_unique"_s);
    } else if (goal_.linkedAvatars.isEmpty()) {
        assignmentError_ = goalText(u"error_assign_user"_s);
    }
    // Both fields are set even when there is no error, which removes a message left over from an
    // earlier attempt.
    name_->setErrorText(nameError_);
    assignment_->setErrorText(assignmentError_);
    if (nameError_ || assignmentError_) return false;
    // validate() gives the error message, so an empty result means that the cost is accepted.
    return !cost_->validate();
}

QCoro::Task<void> GoalDialog::save() {
    if (busy_ || closed()) co_return;
    if (!isValidForm()) co_return;
    // The write gets its own copy, so typing during the wait does not alter what is being stored.
    const Goal saved = goal_;
    busy_ = true;
    QPointer<GoalDialog> self(this);
    // The goal as first read goes along only when editing; a new goal has no earlier state to
    // pass.
    auto saving = goalDialogSave(dependencies_.save, saved, editing_ ? std::optional<Goal>(asRead_) : std::nullopt);
    const std::optional<QString> failure = co_await std::move(saving);
    // `this` may be gone after the wait, so nothing of the dialog is touched before this test.
    // `busy_` is then released ahead of the other exits, so that a failed save can be tried again.
    if (!self) co_return;
    busy_ = false;
    if (closed()) co_return;
    if (failure) {
        // The editor keeps what was typed.
        if (dependencies_.showToast) dependencies_.showToast(goalText(u"goal_save_failed"_s), ToastType::ERROR);
        co_return;
    }
    if (dependencies_.showToast)
        dependencies_.showToast(goalText(editing_ ? u"goal_updated_successfully"_s : u"goal_created_successfully"_s),
                                ToastType::SUCCESS);
    closeWith(QVariant(true));
}

void GoalDialog::deleteGoal() {
    if (!editing_ || busy_ || closed()) return;
    // Set before the confirmation opens, so neither a save nor a second deletion can start behind
    // it.
    busy_ = true;
    MobileConfirmDialog::Options options;
    options.title = ConfirmationTitle::GOAL();
    options.message = ConfirmationMessage::GOAL();
    options.submitType = ConfirmDialogSubmitType::DELETE;
    // Shared between the submit action, which fills it in, and the callback below, which reads it.
    // Shared ownership keeps it alive until both are done with it.
    auto failure = std::make_shared<std::optional<QString>>();
    // The action captures copies instead of `this`, so it does not depend on the editor still
    // being there. Reading the id is valid because `editing_` is true only for a goal that came
    // with a non-empty one.
    options.onSubmit = [remove = dependencies_.remove, id = *goal_.id, failure] {
        return goalDialogRemove(remove, id, failure);
    };
    auto* confirmation = new MobileConfirmDialog(std::move(options));
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, confirmation, nullptr), [this, failure](bool deleted) {
        // Released whatever the answer was, so the editor can be used again after a cancelled or
        // failed deletion. `deleted` only tells that the action ran; whether the write succeeded
        // is read from `failure`.
        busy_ = false;
        if (!deleted || closed()) return;
        if (*failure) {
            if (dependencies_.showToast) dependencies_.showToast(goalText(u"goal_remove_failed"_s), ToastType::ERROR);
            return;
        }
        if (dependencies_.showToast) dependencies_.showToast(goalText(u"goal_removed"_s), ToastType::SUCCESS);
        closeWith(QVariant(true));
    });
}
