/*
 * Edits a working copy of one mode rule in a form and hands it to a callback once it passes
 * validation. Most fields build a changed copy of the rule and pass it to setRule, which stores it
 * and redraws the radios, the switch, the calendar cards and the error line; the name is written
 * straight into the rule. The pickers are rebuilt separately, when the lists of avatars, modes or
 * devices arrive. The frame around the form is given the validation, save and delete handlers,
 * while calendar editing and the confirmations finish later and work on the rule as it is by then.
 */
#include "app/dialogs/mode_rule/mode_rule_dialog.h"

#include "app/constants/confirmation.h"
#include "app/constants/dialog_title.h"
#include "app/constants/field_placeholder.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/dialogs/new_confirm_dialog.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multiplier_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Stands among real ids in the pickers and in the rule's lists. The name lookups return it
// unchanged instead of searching for it.
const QString kModeRuleDialogAll = u"ALL"_s;
constexpr char16_t kModeRuleEditGlyph = 0xe3c9;    // "edit"
constexpr char16_t kModeRuleDeleteGlyph = 0xe872;  // "delete"
constexpr char16_t kModeRuleAddGlyph = 0xe145;     // "add"

QString modeRuleDialogLoc(const QString& pageKey, const QString& key) { return locText(pageKey, key); }

QLabel* modeRuleDialogCaption(const QString& text, QWidget* parent, const QColor& color = KitColors::kText) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The tags carry ids, not names, so what the user picked can go into the rule directly.
QStringList modeRuleDialogIds(const TagsSuggest::Tags& tags) {
    QStringList ids;
    for (const QVariant& tag : tags) ids.append(tag.toString());
    return ids;
}

// Drops repeated ids and keeps the first of each: a, b, a becomes a, b.
TagsSuggest::Tags modeRuleDialogTags(const QStringList& ids) {
    TagsSuggest::Tags tags;
    for (const QString& id : ids)
        if (!tags.contains(QVariant(id))) tags.append(QVariant(id));
    return tags;
}

// Waits for the store's answer; the dialog closes only once the rule is gone.
QCoro::Task<void> modeRuleDialogDelete(QPointer<ModeRuleDialog> dialog, QPointer<DialogFrame> frame,
                                       std::function<QCoro::Task<bool>(std::optional<QString>)> deleteRule,
                                       std::optional<QString> id,
                                       std::function<void(const QString&, ToastType)> showToast) {
    // Stays true when no delete callback was given as well, so the frame closes then too.
    bool deleted = true;
    // A rule never stored has nothing to delete.
    if (id && deleteRule) {
        auto deleting = deleteRule(id);
        deleted = co_await std::move(deleting);
    }
    // The form may have been destroyed during the wait; then neither the frame nor the toast is
    // touched.
    if (!dialog) co_return;
    if (deleted) {
        // Closes without having called the save callback, so the caller of open gets nullopt after
        // a deletion, just as after a cancel.
        if (frame) frame->closeWith();
        co_return;
    }
    if (showToast) showToast(modeRuleDialogLoc(u"mode_rule_dialog"_s, u"error_delete_failed"_s), ToastType::ERROR);
}

// The save handler has to return a task, but its work is already done by then, so this one
// finishes at once with true.
QCoro::Task<bool> modeRuleDialogSaved() { co_return true; }

}  // namespace

QString ModeRuleDialog::typeLabel(ModeRuleType type) { return ModeRuleTypeExtension::title(type); }

// controller_ takes its clock from the member dependencies_, because the parameter of the similar
// name has been moved from by then. The member dependencies_ must therefore be declared before
// controller_.
ModeRuleDialog::ModeRuleDialog(Dependencies dependencies, const ModeRule& rule, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      rule_(rule.copyWith({})),
      controller_(dependencies_.now) {
    // rebuildPickers and rebuild use the layouts and fields made here, so the form has to exist
    // first.
    buildForm();
    // Each list calls back at once when it has a value; the pickers are built after.
    auto follow = [this](auto& source, auto& into) {
        // A list without a source stays empty, and ids that refer to it are shown as Unknown.
        if (!source) return;
        // The callback captures `this` and a reference to one of its list members, so it must not
        // run after the form is gone; the subscription is kept in subscriptions_ for that reason.
        subscriptions_.add(source([this, &into](const auto& list) {
            into = list.value_or(std::decay_t<decltype(into)>{});
            // Ids shown as Unknown get their names once their list arrives. The chosen ids are
            // read from rule_ again, so the rebuild loses no choice.
            if (pickers_) rebuildPickers();
        }));
    };
    follow(dependencies_.avatars, avatars_);
    follow(dependencies_.modes, modes_);
    follow(dependencies_.devices, devices_);
    // Runs whether or not a list has called back, so the pickers exist from the start, if need be
    // with ALL as the one suggestion.
    rebuildPickers();
    rebuild();
}

QCoro::Task<std::optional<ModeRule>> ModeRuleDialog::open(QWidget* from, Dependencies dependencies, ModeRule rule) {
    // The save callback writes this shared slot and the coroutine reads it after the popup has
    // closed. It stays empty when the dialog closes in another way than by saving.
    auto saved = std::make_shared<std::optional<ModeRule>>();
    BasicDialogHeadlessNew* frame =
        framed(std::move(dependencies), rule, [saved](const ModeRule& edited) { *saved = edited; });
    auto showing = PopupStack::showInPopup(from, frame);
    co_await std::move(showing);
    std::optional<ModeRule> answer = *saved;
    co_return answer;
}

BasicDialogHeadlessNew* ModeRuleDialog::framed(Dependencies dependencies, const ModeRule& rule,
                                               std::function<void(const ModeRule&)> onSaved) {
    auto* form = new ModeRuleDialog(std::move(dependencies), rule);
    // The frame keeps the handlers below, so they hold the form weakly: once it is gone,
    // validation answers false and the others do nothing.
    QPointer<ModeRuleDialog> guard(form);
    BasicDialogHeadlessNew::Options options;
    // An id marks a rule that is already stored; one without an id is new.
    options.title = rule.id ? DialogTitle::MODE_RULE_EDIT() : DialogTitle::MODE_RULE_ADD();
    options.onValidate = [guard] { return guard && guard->validation(); };
    options.onSave = [guard, onSaved = std::move(onSaved)] {
        if (guard) {
            // The rule is handed over before the frame closes, because open reads its slot as soon
            // as the popup ends.
            if (onSaved) onSaved(guard->modeRule());
            if (guard->frame_) guard->frame_->closeWith(QVariant(true));
        }
        return modeRuleDialogSaved();
    };
    options.barActions = {{.icon = DialogIcons::kDeleteOutline,
                           .tooltip = modeRuleDialogLoc(u"global"_s, u"delete"_s),
                           .onPressed = [guard] {
                               if (guard) guard->deleteModeRule();
                           }}};
    auto* frame = new BasicDialogHeadlessNew(form, std::move(options));
    frame->setObjectName(u"tid_mode_rule_dialog"_s);
    // Can be set only now, as the frame is built around the finished form. Saving and deleting
    // both close the dialog through this pointer.
    form->frame_ = frame;
    return frame;
}

void ModeRuleDialog::buildForm() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_);
    auto* body = new QWidget;
    scroll_->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(8);

    // Typing writes into rule_ without setRule, so it neither redraws the calendar cards nor
    // clears the error line. An empty name is caught by the field's own validator, which
    // validation() asks first.
    name_ = new InputField({.id = u"tid_mode_rule_dialog_name"_s,
                            .label = FieldPlaceholder::NAME(),
                            .initialValue = rule_.name,
                            .onChanged = [this](const QString& text) { rule_.name = text; },
                            .validator = Validators::required(
                                modeRuleDialogLoc(u"app_constants"_s, u"error_message_name"_s))},
                           body);
    column->addWidget(name_);

    auto* types = new QHBoxLayout;
    for (ModeRuleType type : {ModeRuleType::ALLOWED, ModeRuleType::RESTRICTED}) {
        const QString label = typeLabel(type);
        auto* radio = new RadioWidgetField({.value = rule_.ruleType == type,
                                            .onChanged =
                                                [this, type](bool on) {
                                                    // The radio that goes off is ignored; the one that
                                                    // goes on calls setType, and the rebuild that
                                                    // follows sets both from the rule.
                                                    if (on) setType(type);
                                                },
                                            .label = label},
                                           body);
        radio->setObjectName(u"tid_radio_click_"_s + label);
        if (auto* text = radio->findChild<QLabel*>()) text->setObjectName(u"tid_radio_text_"_s + label);
        (type == ModeRuleType::ALLOWED ? allowed_ : restricted_) = radio;
        types->addWidget(radio);
    }
    types->addStretch(1);
    column->addLayout(types);

    // A container of their own lets the pickers be removed and built again while keeping their
    // place between the radios and the calendars.
    pickerBox_ = new QWidget(body);
    pickers_ = new QVBoxLayout(pickerBox_);
    pickers_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pickerBox_);

    auto* calendarHead = new QHBoxLayout;
    calendarHead->addWidget(modeRuleDialogCaption(modeRuleDialogLoc(u"mode_rule_dialog"_s, u"when_to_apply"_s), body), 1);
    // Without an editor callback calendars can be neither added nor edited, but their delete
    // buttons remain.
    if (dependencies_.editCalendar) {
        auto* add = DialogFrame::dialogButton(
            u"tid_btn_show_calendar_dialog_mode_rule"_s, DialogTitle::CALENDAR_ADD(), ButtonStyles::PRIMARY(),
            [this] { showCalendarDialog(std::nullopt); }, body, kModeRuleAddGlyph);
        calendarHead->addWidget(add);
    }
    column->addLayout(calendarHead);
    auto* calendarScroll = new QScrollArea(body);
    calendarScroll->setObjectName(u"mode_rule_dialog_calendars"_s);
    // The cards scroll within a fixed 100 pixels, so a long list does not push the fields below it
    // down.
    calendarScroll->setFixedHeight(100);
    calendarScroll->setWidgetResizable(true);
    calendarScroll->setFrameShape(QFrame::Box);
    {
        // A plain QFrame draws its outline in the WindowText colour, so this role sets the border.
        // The card titles set the role for themselves and keep their own colour.
        QPalette palette = calendarScroll->palette();
        palette.setColor(QPalette::WindowText, KitColors::kBorder);
        calendarScroll->setPalette(palette);
    }
    calendarBox_ = new QWidget;
    calendars_ = new QVBoxLayout(calendarBox_);
    calendars_->setContentsMargins(8, 4, 8, 4);
    calendars_->setSpacing(2);
    calendarScroll->setWidget(calendarBox_);
    column->addWidget(calendarScroll);

    auto pair = [column](QWidget* left, QWidget* right) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(left, 1);
        row->addWidget(right, 1);
        column->addLayout(row);
    };
    auto duration = [body](const QString& id, const QString& label, qint64 seconds,
                                 std::function<void(qint64)> onChanged) {
        auto* field = new DurationField({.label = label, .onChanged = std::move(onChanged), .seconds = seconds}, body);
        field->setObjectName(id);
        return field;
    };
    // Each handler copies rule_ as it is when the field changes, not as it was when the form was
    // built, so edits made in other fields survive.
    pair(duration(u"tid_mode_rules_user_base_time"_s, FieldPlaceholder::USER_BASE_TIME(), rule_.userBaseTime,
                  [this](qint64 seconds) { setRule(rule_.copyWith({.userBaseTime = seconds}), true); }),
         duration(u"tid_mode_rules_max_allowed_time"_s, FieldPlaceholder::MAX_ALLOWED_TIME(), rule_.maxAllowedTime,
                  [this](qint64 seconds) { setRule(rule_.copyWith({.maxAllowedTime = seconds}), true); }));
    pair(numberField(u"tid_mode_rule_dialog_multiplier"_s, modeRuleDialogLoc(u"app_constants"_s, u"multiplier"_s),
                     rule_.multiplier, u"multiplier"_s,
                     [this](double value) { return rule_.copyWith({.multiplier = value}); }),
         numberField(u"tid_mode_rule_dialog_illegal_multiplier"_s,
                     modeRuleDialogLoc(u"app_constants"_s, u"unallowed_multiplier"_s), rule_.illegalMultiplier,
                     u"illegalMultiplier"_s, [this](double value) { return rule_.copyWith({.illegalMultiplier = value}); }));
    pair(numberField(u"tid_mode_rule_dialog_minutes_per_token"_s,
                     modeRuleDialogLoc(u"page_group_view"_s, u"min_per_token"_s), rule_.minutesPerToken,
                     u"tokenPerMinute"_s, [this](double value) { return rule_.copyWith({.minutesPerToken = value}); }),
         duration(u"tid_mode_rule_dialog_warning"_s, FieldPlaceholder::WARNING(), rule_.warning,
                  [this](qint64 seconds) { setRule(rule_.copyWith({.warning = seconds}), true); }));

    auto* concurrencyRow = new QHBoxLayout;
    concurrencyRow->addWidget(modeRuleDialogCaption(FieldPlaceholder::ALLOW_CONCURRENCY(), body), 1);
    concurrency_ = new SwitchField({.value = rule_.allowConcurrency,
                                    .onChanged =
                                        [this](bool on) { setRule(rule_.copyWith({.allowConcurrency = on}), true); }},
                                   body);
    concurrency_->setObjectName(u"tid_mode_rule_dialog_concurrency_switch"_s);
    concurrency_->setAccessibleName(FieldPlaceholder::ALLOW_CONCURRENCY());
    concurrencyRow->addWidget(concurrency_);
    column->addLayout(concurrencyRow);

    errorLine_ = modeRuleDialogCaption(QString(), body, KitColors::kRed);
    errorLine_->setObjectName(u"tid_error_test"_s);
    column->addWidget(errorLine_);
    column->addStretch(1);
}

// Shared by the three decimal fields. `apply` turns the number read into a complete changed rule,
// which goes through setRule; `fieldName` serves the log line alone.
QWidget* ModeRuleDialog::numberField(const QString& id, const QString& label, double value, const QString& fieldName,
                                     std::function<ModeRule(double)> apply) {
    // A number must begin with a digit: 12, 12. and 1.5 match, while -1 and .5 do not, so the
    // pattern leaves no way to type a negative value.
    static const QRegularExpression kModeRuleNumberPattern(u"\\d+(\\.)?\\d*"_s);
    // Created under the form itself, but Qt moves it into the scrolled body when its row joins the
    // column.
    return new InputField({.id = id,
                           .label = label,
                           .initialValue = MultiplierField::factorText(value),
                           .onChanged =
                               [this, fieldName, apply = std::move(apply)](const QString& text) {
                                   bool ok = false;
                                   const double read = text.toDouble(&ok);
                                   if (!ok) {
                                       // An emptied field keeps the value it had.
                                       if (dependencies_.logLine) dependencies_.logLine(fieldName + u" is null"_s);
                                       return;
                                   }
                                   setRule(apply(read), true);
                               },
                           .inputFormatter = new QRegularExpressionValidator(kModeRuleNumberPattern),
                           .inputMethodHints = Qt::ImhFormattedNumbersOnly},
                          this);
}

// Builds one tag field over ids, with `labelOf` supplying the text shown for each. A change
// delivers the whole new selection, and `apply` puts it in place of the old list in the rule.
QWidget* ModeRuleDialog::picker(const QString& id, const QString& placeholder, const QStringList& suggestions,
                                const QStringList& chosen, std::function<QString(const QString&)> labelOf,
                                std::function<ModeRule(const QStringList&)> apply) {
    TagsSuggest::Tags offered = modeRuleDialogTags(suggestions);
    // Added after the suggestions, so it is offered last: ids a and b are offered as a, b, ALL.
    offered.append(QVariant(kModeRuleDialogAll));
    auto* tags = new TagsSuggest(
        [labelOf = std::move(labelOf)](const TagsSuggest::Tag& tag) { return labelOf(tag.toString()); }, offered,
        modeRuleDialogTags(chosen),
        {.alignment = Qt::AlignLeft,
         .id = id,
         .onChanged = [this, apply = std::move(apply)](
                          const TagsSuggest::Tags& now) { setRule(apply(modeRuleDialogIds(now)), true); },
         .placeholder = placeholder},
        pickerBox_);
    tags->setObjectName(id + u"_picker"_s);
    return tags;
}

// Unknown covers an id that the rule holds but the list lacks, for example before the list has
// arrived.
QString ModeRuleDialog::avatarName(const QString& id) const {
    if (id == kModeRuleDialogAll) return kModeRuleDialogAll;
    for (const Avatar& avatar : avatars_)
        if (avatar.id == id) return avatar.name;
    return u"Unknown"_s;
}

// A mode without an id matches nothing here, since an empty optional is unequal to any string.
QString ModeRuleDialog::modeName(const QString& id) const {
    if (id == kModeRuleDialogAll) return kModeRuleDialogAll;
    for (const Profile& mode : modes_)
        if (mode.id == id) return mode.displayName();
    return u"Unknown"_s;
}

QString ModeRuleDialog::deviceName(const QString& id) const {
    if (id == kModeRuleDialogAll) return kModeRuleDialogAll;
    for (const Device& device : devices_)
        if (device.id == id) return device.name;
    return u"Unknown"_s;
}

// Empties the layout and builds the three pickers from the current lists and rule. It is kept out
// of rebuild(), because a pick goes through setRule and would otherwise replace the very picker
// whose change is being handled.
void ModeRuleDialog::rebuildPickers() {
    while (QLayoutItem* item = pickers_->takeAt(0)) {
        // Out of the form at once; a card's own button may still be in its click.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt passes ownership of the item to the caller. Deleting the item leaves its widget
        // alone, which is why the widget is disposed of separately above.
        delete item;
    }
    // Modes without an id are left out, as a rule refers to its modes by id.
    QStringList modeIds;
    for (const Profile& mode : modes_)
        if (mode.id) modeIds.append(*mode.id);
    QStringList avatarIds;
    for (const Avatar& avatar : avatars_) avatarIds.append(avatar.id);
    QStringList deviceIds;
    for (const Device& device : devices_) deviceIds.append(device.id);
    pickers_->addWidget(picker(u"filter::select_modes"_s, modeRuleDialogLoc(u"filter"_s, u"select_modes"_s), modeIds,
                               rule_.modes, [this](const QString& id) { return modeName(id); },
                               [this](const QStringList& ids) { return rule_.copyWith({.modes = ids}); }));
    pickers_->addWidget(picker(u"filter::select_avatars"_s, modeRuleDialogLoc(u"filter"_s, u"select_avatars"_s),
                               avatarIds, rule_.avatars, [this](const QString& id) { return avatarName(id); },
                               [this](const QStringList& ids) { return rule_.copyWith({.avatars = ids}); }));
    pickers_->addWidget(picker(u"tid_select_devices"_s, modeRuleDialogLoc(u"mode_rule_dialog"_s, u"select_devices"_s),
                               deviceIds, rule_.devices, [this](const QString& id) { return deviceName(id); },
                               [this](const QStringList& ids) { return rule_.copyWith({.devices = ids}); }));
}

// Makes one card per calendar, in the order the rule holds them. It runs on each rebuild, so a
// change in any field that goes through setRule replaces the cards as well.
void ModeRuleDialog::rebuildCalendars() {
    while (QLayoutItem* item = calendars_->takeAt(0)) {
        // Out of the form at once; a card's own button may still be in its click.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // Read once, so the titles of all cards are worked out for the same moment.
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    for (const Calendar& calendar : rule_.calendars) {
        // The object names derive from the title: calendars with equal titles share them, and one
        // without a title uses "null".
        const QString key = u"tid_rule_dialog"_s + calendar.title.value_or(u"null"_s);
        auto* card = new QWidget(calendarBox_);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 0, 0);
        auto* title = modeRuleDialogCaption(calendar.prettyTitle(now), card);
        title->setObjectName(key + u"_calendar_time"_s);
        row->addWidget(title, 1);
        if (dependencies_.editCalendar) {
            // The card's handlers keep their own copy of the calendar, because setRule replaces
            // rule_ together with its list and a reference into it would dangle.
            auto* edit = new KsIconButton({.glyph = kModeRuleEditGlyph,
                                           .onPressed = [this, calendar] { showCalendarDialog(calendar); },
                                           .tooltip = modeRuleDialogLoc(u"global"_s, u"edit"_s),
                                           .iconSize = 18},
                                          card);
            edit->setObjectName(key + u"_edit_button"_s);
            row->addWidget(edit);
        }
        auto* remove = new KsIconButton({.glyph = kModeRuleDeleteGlyph,
                                         .onPressed = [this, calendar] { showDeleteCalendarDialog(calendar); },
                                         .tooltip = modeRuleDialogLoc(u"global"_s, u"delete"_s),
                                         .iconSize = 18,
                                         .color = KitColors::kRed},
                                        card);
        remove->setObjectName(key + u"_delete_button"_s);
        row->addWidget(remove);
        calendars_->addWidget(card);
    }
    // Takes up the spare height so that the cards stay at the top. It is a layout item without a
    // widget, hence the null check in the clearing loop above.
    calendars_->addStretch(1);
}

// Brings the radios, the switch, the cards and the error line in line with rule_ and error_. The
// text, number and duration fields and the pickers are left alone: they already show what the user
// entered, and rewriting them could disturb the typing.
void ModeRuleDialog::rebuild() {
    allowed_->setValue(rule_.ruleType == ModeRuleType::ALLOWED);
    restricted_->setValue(rule_.ruleType == ModeRuleType::RESTRICTED);
    concurrency_->setValue(rule_.allowConcurrency);
    rebuildCalendars();
    errorLine_->setText(error_.value_or(QString()));
}

// Takes the rule by value, so callers can pass a copy made from rule_ itself. With `clearError` an
// earlier validation message goes away, since it was about the rule before this change.
void ModeRuleDialog::setRule(ModeRule rule, bool clearError) {
    rule_ = std::move(rule);
    if (clearError) error_.reset();
    rebuild();
}

void ModeRuleDialog::setType(ModeRuleType type) {
    // A radio that reports the type the rule already has stops here, without a redraw.
    if (rule_.ruleType == type) return;
    ModeRule::Changes changes{.ruleType = type};
    // A new rule takes its type's priority, so a new restriction ranks with the others;
    // a stored rule keeps the priority it has.
    if (!rule_.id) changes.priority = ModeRule::defaultPriority(type);
    // A change of type leaves an earlier error line standing until another field changes or the
    // rule is validated again.
    setRule(rule_.copyWith(changes), false);
}

// Without a calendar the editor opens on a new daily one that begins at the start of the current
// day. The result is merged into the rule when the editor finishes, and a cancelled edit changes
// nothing.
void ModeRuleDialog::showCalendarDialog(std::optional<Calendar> calendar) {
    if (!dependencies_.editCalendar) return;
    const Calendar given = calendar ? *calendar
                                    : Calendar::instanceDaily(TimestampExtensions::toDayStart(dependencies_.now ? dependencies_.now()
                                                                                           : platform::Timestamp{}));
    guarded(this, dependencies_.editCalendar(this, given), [this](std::optional<Calendar> result) {
        if (!result) return;
        // Taken from rule_ only now, since the rule may have changed while the editor was open.
        std::vector<Calendar> calendars = rule_.calendars;
        // The id tells a new calendar from an edited one. A new one gets its id from newId and is
        // appended; an edited one replaces the entry with the same id. With a, b, c in the list,
        // editing a gives b, c, a.
        if (!result->id) {
            result->id = dependencies_.newId ? dependencies_.newId() : QString();
        } else {
            // The edited calendar goes to the end of the list.
            std::erase_if(calendars, [&](const Calendar& c) { return c.id == result->id; });
        }
        calendars.push_back(*result);
        setRule(rule_.copyWith({.calendars = calendars}), true);
    });
}

void ModeRuleDialog::showDeleteCalendarDialog(const Calendar& calendar) {
    auto* confirm = new MobileConfirmDialog({.title = ConfirmationTitle::CALENDAR(),
                                             .message = ConfirmationMessage::CALENDAR(),
                                             .submitType = ConfirmDialogSubmitType::DELETE});
    confirm->setObjectName(u"tid_delete_calendar_confirm"_s);
    // Just the id is carried across the wait. The entry is looked up by it afterwards, so its
    // position may change in the meantime.
    const std::optional<QString> id = calendar.id;
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, confirm, {}), [this, id](bool confirmed) {
        if (!confirmed) return;
        std::vector<Calendar> calendars = rule_.calendars;
        std::erase_if(calendars, [&](const Calendar& c) { return c.id == id; });
        // This changes the form's copy alone; the removal reaches the caller when the dialog is
        // saved.
        setRule(rule_.copyWith({.calendars = calendars}), true);
    });
}

// Checks in two stages. If the name field reports an error, the method ends there and the error
// line keeps what it showed; otherwise the controller checks the whole rule and its message, if
// any, becomes the error line.
bool ModeRuleDialog::validation() {
    if (name_->validate()) return false;
    // Fetched at the moment of the check, so the rule is compared with the others as they stand
    // now. Without the callback it is checked against an empty list.
    const std::vector<ModeRule> rules = dependencies_.currentRules ? dependencies_.currentRules()
                                                                   : std::vector<ModeRule>{};
    error_ = controller_.validate(rules, rule_);
    rebuild();
    // The error line ends the form: bring it into view.
    if (error_) {
        // The label has only just received its text and the layout has not caught up. Resizing the
        // label and then the body gives ensureWidgetVisible current positions to scroll to.
        errorLine_->adjustSize();
        scroll_->widget()->adjustSize();
        scroll_->ensureWidgetVisible(errorLine_);
    }
    return !error_;
}

// deleting_ allows one confirmation at a time: pressing delete again while it is open returns at
// once. The flag is cleared when the answer arrives, before the store is asked.
void ModeRuleDialog::deleteModeRule() {
    if (deleting_) return;
    deleting_ = true;
    // The answer handler gets copies of the frame pointer, the callbacks and the id, so a
    // confirmed deletion still reaches the store if the form is gone by then.
    QPointer<ModeRuleDialog> self(this);
    auto* confirm = new NewConfirmDialog(
        {.title = ConfirmationTitle::MODE_RULE(),
         .message = ConfirmationMessage::MODE_RULE(),
         .onResult = [self, frame = frame_, deleteRule = dependencies_.deleteRule, id = rule_.id,
                      toast = dependencies_.showToast](bool yes) -> QCoro::Task<void> {
             if (self) self->deleting_ = false;
             // Declining still has to return a task. This lambda captures nothing, so its
             // coroutine does not depend on a temporary that is destroyed at the end of the
             // statement.
             if (!yes) return []() -> QCoro::Task<void> { co_return; }();
             // A free function with parameters by value keeps them in its own coroutine frame
             // during the wait; captures of a coroutine lambda would live in the lambda object and
             // could vanish with it.
             return modeRuleDialogDelete(self, frame, deleteRule, id, toast);
         }});
    confirm->setObjectName(u"tid_delete_mode_rule_confirm"_s);
    // The call does not wait for the answer, which comes through onResult.
    NewConfirmDialog::showConfirmDialog(this, confirm);
}
