/*
 * Lets one form grant a temporary access pass or set a temporary block, with kind_ deciding the
 * texts, the end field and the write. The controls write into shared state, from which the end
 * field and the mode field are rebuilt. Modes and sessions arrive through subscriptions in either
 * order, and presetWhenReady waits for both before choosing the initial selection. The frame
 * reaches validate and save through frameOptions. A save first logs and deletes the rule being
 * replaced, then stores the new one, logs it and calls onSaved_, remembering finished steps so
 * that a retry can resume.
 */
#include "app/dialogs/mode_rule/temporary_rule_form.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/date_time_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/fields/time_field.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Position ties this table to the ids below, the labels in the constructor, radios_ and
// moveDuration. A duration added or moved here must change in each of them, along with the fixed
// count of 4.
constexpr int kTemporaryRuleDurations[] = {30, TemporaryRuleForm::kRestOfDay, 60, TemporaryRuleForm::kCustom};
const QString kTemporaryRuleDurationIds[] = {u"block_dialog_30_min"_s, u"block_dialog_rest_of_day"_s,
                                             u"block_dialog_60_min"_s, u"block_dialog_custom"_s};

// Looks for a profile equal to a freshly built allModes(), so the entry is recognised only when it
// carries the same values as that function gives it.
bool temporaryRuleHasAll(const std::vector<Profile>& modes) {
    const Profile all = TemporaryRuleForm::allModes();
    return std::find(modes.begin(), modes.end(), all) != modes.end();
}

// The free pass leaves the switch and shares the final return, which also covers a value outside
// the enum. The text serves both the dropdown and the log entry that save writes.
QString temporaryRuleAccessTypeLabel(AccessType type) {
    switch (type) {
        case AccessType::DISCOUNT_50_PERCENT_PASS:
            return locText(u"access_pass_user_dialog"_s, u"access_type_50_discount_pass"_s);
        case AccessType::ACCESS_PASS:
            return locText(u"access_pass_user_dialog"_s, u"access_type_access_pass"_s);
        case AccessType::FREE_PASS:
            break;
    }
    return locText(u"access_pass_user_dialog"_s, u"access_type_free_pass"_s);
}

}  // namespace

// Of the current rule, the controls take over only its modes and, for a pass, its multiplier. Its
// end is not carried over, so the user chooses a new one.
TemporaryRuleForm::TemporaryRuleForm(Kind kind, Dependencies dependencies, Avatar child,
                                     std::optional<ModeRule> current, QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      dependencies_(std::move(dependencies)),
      child_(std::move(child)),
      current_(std::move(current)) {
    setObjectName(kind_ == Kind::accessPass ? u"tid_access_pass_form"_s : u"tid_block_form"_s);
    // A pass opened at 14:37:52 starts with a custom end of 14:37:00, because the seconds are
    // dropped. Left untouched, that end is not after now and validate refuses it.
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTime();
    // The pass chooses a time of today, the block a full date and time.
    customEnd_ = kind_ == Kind::accessPass ? QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()),
                                                       now.timeZone())
                                           : now;
    if (kind_ == Kind::accessPass && current_) accessType_ = accessTypeOf(current_->multiplier);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 16, 24, 8);
    column_->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QString page = pageKey();
    const QString labels[] = {u"30 min"_s, locText(page, u"rest_of_day"_s), u"60 min"_s, locText(page, u"custom"_s)};
    // Fills the grid row by row, two to a row: i = 2 lands in row 1, column 0. The callback
    // ignores the radio's own flag and lets setDuration bring the whole group in line.
    for (int i = 0; i < 4; ++i) {
        const int value = kTemporaryRuleDurations[i];
        auto* radio = new RadioWidgetField(
            {.value = duration_ == value, .onChanged = [this, value](bool) { setDuration(value); }, .label = labels[i]},
            this);
        // The filter goes on the inner radio, the widget moveDuration focuses, so that eventFilter
        // receives its arrow keys.
        radio->radio()->setObjectName(kTemporaryRuleDurationIds[i]);
        radio->radio()->installEventFilter(this);
        grid->addWidget(radio, i / 2, i % 2);
        radios_.push_back(radio);
    }
    column_->addLayout(grid);
    endHolder_ = new QWidget(this);
    auto* endColumn = new QVBoxLayout(endHolder_);
    endColumn->setContentsMargins(0, 0, 0, 0);
    endColumn->setSpacing(4);
    column_->addWidget(endHolder_);
    modeHolder_ = new QWidget(this);
    auto* modeColumn = new QVBoxLayout(modeHolder_);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(modeHolder_);
    if (kind_ == Kind::accessPass) {
        const auto values = enumValues<AccessType>();
        const std::vector<AccessType> types(values.begin(), values.end());
        auto* typeField = new InputDropdownField<AccessType>(
            {.label = locText(page, u"access_type"_s),
             .items = types,
             .value = accessType_,
             .onChanged = [this](const AccessType& type) { setAccessType(type); },
             .itemLabel = [](const AccessType& type) { return temporaryRuleAccessTypeLabel(type); },
             .id = u"access_pass_user_dialog::access_type"_s},
            this);
        column_->addWidget(typeField);
    }
    column_->addStretch(1);
    rebuildEndField();

    // Each list is taken once: later changes are not followed while the dialog is open.
    if (dependencies_.modes)
        listeners_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // An empty optional means no list yet and is skipped. setModes fills modeHolder_, so
            // the subscriptions have to come after the layout is built.
            if (modes && !modes_) setModes(*modes);
        }));
    if (dependencies_.sessions)
        listeners_.add(dependencies_.sessions([this](const std::optional<std::vector<Session>>& sessions) {
            if (sessions && !sessionCounts_) setSessions(*sessions);
        }));
}

// The callbacks capture this, so the subscriptions are dropped before the members they write to
// are destroyed.
TemporaryRuleForm::~TemporaryRuleForm() { listeners_.clear(); }

QString TemporaryRuleForm::pageKey() const {
    return kind_ == Kind::accessPass ? u"access_pass_user_dialog"_s : u"block_user_dialog"_s;
}

// The returned callbacks capture this, so the form must be alive whenever the frame calls them.
// TemporaryRuleDialog asks for the options while its own base is under construction, so only the
// form's state may be used here.
BasicDialogHeadlessNew::Options TemporaryRuleForm::frameOptions() {
    const QString page = pageKey();
    const QString cardId = kind_ == Kind::accessPass ? u"3.1"_s : u"3.2"_s;
    BasicDialogHeadlessNew::Options options;
    options.title = StringExtensions::inject(
        locText(page, kind_ == Kind::accessPass ? u"dialog_title_new"_s : u"dialog_title"_s), child_.name);
    options.onSave = [this] { return save(); };
    options.onValidate = [this] { return validate(); };
    options.saveText = locText(page, kind_ == Kind::accessPass ? u"grant"_s : u"block"_s);
    options.saveStyle = kind_ == Kind::accessPass ? ButtonStyles::PRIMARY_GREEN() : ButtonStyles::DANGER();
    const std::optional<QString> cardTitle =
        dependencies_.learningCardTitle ? dependencies_.learningCardTitle(cardId) : std::nullopt;
    // The button needs both a title and a way to open the card; if either is absent, the bar goes
    // without it.
    if (cardTitle && dependencies_.openLearningCard)
        options.barActions.push_back({.icon = DialogIcons::kSchool,
                                      .tooltip = *cardTitle,
                                      .onPressed = [this, cardId] { dependencies_.openLearningCard(this, cardId); }});
    return options;
}

// ---- State -------------------------------------------------------------------------------

Profile TemporaryRuleForm::allModes() {
    // Stands beside the real modes in the list under kAllModesId. When it is selected, save passes
    // that id on in the same list as other mode ids.
    Profile all;
    all.id = kAllModesId;
    all.name = locText(u"sessions_page"_s, u"all_modes"_s);
    return all;
}

// Sorts twice, with the weaker key first: the second stable pass orders by session count and
// leaves ties in the name order of the first. Empty counts therefore give plain name order.
std::vector<Profile> TemporaryRuleForm::sortModes(std::vector<Profile> modes, const QHash<QString, int>& counts) {
    // Code point order: upper case before lower case.
    std::stable_sort(modes.begin(), modes.end(), [](const Profile& a, const Profile& b) {
        return a.displayName().compare(b.displayName(), Qt::CaseSensitive) < 0;
    });
    const auto countOf = [&counts](const Profile& mode) -> std::optional<int> {
        const auto found = counts.constFind(mode.id.value_or(QString()));
        if (found == counts.constEnd()) return std::nullopt;
        return *found;
    };
    // A mode missing from counts goes after the counted ones, and two missing modes compare as
    // equal. With B counted 2, C counted 5 and A missing, the order A, B, C becomes C, B, A.
    std::stable_sort(modes.begin(), modes.end(), [&countOf](const Profile& a, const Profile& b) {
        const auto countA = countOf(a);
        const auto countB = countOf(b);
        if (countA && countB) return *countA > *countB;
        return countA.has_value() && !countB.has_value();
    });
    return modes;
}

// Keeps the all-modes entry and single modes from being selected together, with the latest choice
// winning. From [Math] to [Math, All] the result is [All]; from [All] to [All, Math] it is [Math].
// An emptied selection is returned empty and is left for validate to refuse.
std::vector<Profile> TemporaryRuleForm::nextSelection(const std::vector<Profile>& previous,
                                                      const std::vector<Profile>& next) {
    if (!temporaryRuleHasAll(previous) && temporaryRuleHasAll(next)) return {allModes()};
    if (temporaryRuleHasAll(previous) && next.size() >= 2) {
        std::vector<Profile> without = next;
        std::erase(without, allModes());
        return without;
    }
    return next;
}

// Turns a stored multiplier back into a dropdown choice. The exact comparisons work because 1 and
// 0.5 have exact double values; anything else, 0 included, is shown as a free pass.
AccessType TemporaryRuleForm::accessTypeOf(double multiplier) {
    if (multiplier == 1) return AccessType::ACCESS_PASS;
    if (multiplier == 0.5) return AccessType::DISCOUNT_50_PERCENT_PASS;
    return AccessType::FREE_PASS;
}

// An access pass offers every mode it receives; only a block filters them.
void TemporaryRuleForm::setModes(const std::vector<Profile>& modes) {
    modes_ = modes;
    std::vector<Profile> offered;
    for (const Profile& mode : modes) {
        if (kind_ == Kind::block) {
            // A block offers the child's modes, and keeps offering the ones the edited
            // block names, so saving it unchanged keeps it as it was.
            const bool named = current_ && mode.id && current_->modes.contains(*mode.id);
            if (!named && !mode.isAvatarRegistered(child_.id, dependencies_.accountId)) continue;
        }
        offered.push_back(mode);
    }
    // Name order is provisional: once the session counts are there too, presetWhenReady sorts
    // again. The field is rebuilt after that call so that it shows the final order and selection
    // if both lists are in.
    offered_ = sortModes(std::move(offered), {});
    presetWhenReady();
    rebuildModeField();
}

// Counts this child's sessions per mode. A mode without sessions gets no entry rather than a zero,
// which is what sends it to the end in sortModes.
void TemporaryRuleForm::setSessions(const std::vector<Session>& sessions) {
    QHash<QString, int> counts;
    for (const Session& session : sessions)
        if (session.avatarId == child_.id) ++counts[session.profileId];
    sessionCounts_ = std::move(counts);
    presetWhenReady();
    // Before the preset there is no mode list to show, and setModes will build the field when it
    // arrives.
    if (preset_) rebuildModeField();
}

// Called from both setters, acts on whichever call completes the pair, and runs once: preset_
// blocks a later run from replacing the user's selection.
void TemporaryRuleForm::presetWhenReady() {
    if (preset_ || !modes_ || !sessionCounts_) return;
    preset_ = true;
    offered_ = sortModes(offered_, *sessionCounts_);
    selected_.clear();
    if (current_)
        for (const Profile& mode : offered_)
            if (mode.id && current_->modes.contains(*mode.id)) selected_.push_back(mode);
    // Reached with nothing selected for a new rule, and also when none of the current rule's mode
    // ids is among the offered modes.
    if (selected_.empty()) selected_ = {allModes()};
}

// Applies the same exclusion rule that the field applies through its transform, then rebuilds the
// field, because here the change did not come from the field itself.
void TemporaryRuleForm::changeSelection(const std::vector<Profile>& next) {
    selected_ = nextSelection(selected_, next);
    modeError_.reset();
    rebuildModeField();
}

void TemporaryRuleForm::setDuration(int duration) {
    // Choosing the current duration again changes no state, but the radios are still set back to
    // match duration_. The end field is left alone, so an entered time and its error stay.
    if (duration_ == duration) return refreshRadios();
    duration_ = duration;
    endError_.reset();
    refreshRadios();
    rebuildEndField();
}

// The error belongs to the previous end, so it is cleared before the rebuild, which would
// otherwise show it again beside the new value.
void TemporaryRuleForm::setCustomEnd(const QDateTime& end) {
    customEnd_ = end;
    endError_.reset();
    rebuildEndField();
}

void TemporaryRuleForm::setAccessType(AccessType type) { accessType_ = type; }

// Computed from the clock at each call, so 30 minutes run from the moment of saving and not from
// the opening of the form. With 30 chosen at 14:00:00, 1800 seconds are added and the end is
// 14:30:00.
QDateTime TemporaryRuleForm::end() const {
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTime();
    switch (duration_) {
        case kCustom:
            // The pass's end is a time of today; the block's a full date and time.
            if (kind_ == Kind::accessPass) return QDateTime(now.date(), customEnd_.time(), now.timeZone());
            return customEnd_;
        case kRestOfDay:
            // The last whole second of the current day, in the clock's own time zone.
            return QDateTime(now.date(), QTime(23, 59, 59), now.timeZone());
        default:
            return now.addSecs(qint64(duration_) * 60);
    }
}

// ---- Controls ----------------------------------------------------------------------------

void TemporaryRuleForm::refreshRadios() {
    for (int i = 0; i < int(radios_.size()); ++i) radios_[std::size_t(i)]->setValue(kTemporaryRuleDurations[i] == duration_);
}

// Steps through the duration table and wraps at both ends. Adding 4 keeps the remainder from going
// negative: from index 0, step -1 gives (0 - 1 + 4) % 4 = 3, and from index 3, step 1 gives 0.
void TemporaryRuleForm::moveDuration(int step) {
    const auto* at = std::find(std::begin(kTemporaryRuleDurations), std::end(kTemporaryRuleDurations), duration_);
    const int index = int(at - std::begin(kTemporaryRuleDurations));
    const int next = (index + step + 4) % 4;
    setDuration(kTemporaryRuleDurations[next]);
    // Focus moves along with the choice, so the next arrow key arrives at the newly chosen radio.
    radios_[std::size_t(next)]->radio()->setFocus(Qt::TabFocusReason);
}

// Right and down go forward, left and up go back. Returning true consumes the key, so the radio
// does not handle it as well; other events take the normal path.
bool TemporaryRuleForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right || key == Qt::Key_Down) {
            moveDuration(1);
            return true;
        }
        if (key == Qt::Key_Left || key == Qt::Key_Up) {
            moveDuration(-1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Empties the holder and, for a custom duration only, builds the field and its error line anew
// from customEnd_ and endError_.
void TemporaryRuleForm::rebuildEndField() {
    auto* column = static_cast<QVBoxLayout*>(endHolder_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        // Deletion is deferred because the rebuild can be running inside the old field's own
        // onChanged, by way of setCustomEnd. Deleting it at once would destroy the callback's
        // owner while it is still executing.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // The old label is on its way out, and validate checks this pointer before writing to it.
    endErrorLabel_ = nullptr;
    endHolder_->setVisible(duration_ == kCustom);
    if (duration_ != kCustom) return;
    const QString page = pageKey();
    const FieldDependencies fieldDependencies{.now = dependencies_.now};
    if (kind_ == Kind::accessPass) {
        auto* field = new TimeField(fieldDependencies,
                                    {.label = locText(page, u"custom_field_name_new"_s),
                                     .onChanged =
                                         [this](const TimeOfDay& time) {
                                             // Only the hour and minute come from the picker, with
                                             // seconds at zero. The date kept here does not decide
                                             // a pass's end, since end() takes the day from the
                                             // clock.
                                             setCustomEnd(QDateTime(customEnd_.date(), QTime(time.hour, time.minute),
                                                                    customEnd_.timeZone()));
                                         },
                                     .value = customEnd_.toString(u"HH:mm"_s),
                                     .showIcon = true},
                                    endHolder_);
        field->setObjectName(u"block_dialog_custom_field"_s);
        column->addWidget(field);
    } else {
        const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTime();
        auto* field = new DateTimeField(
            fieldDependencies,
            {.id = u"block_dialog_custom_field"_s,
             .label = locText(page, u"custom_field_name"_s),
             .onChanged =
                 [this](const platform::Timestamp& picked) {
                     // Converts the picked instant to the zone customEnd_ already has, so the
                     // moment stays the same and the zone survives each edit.
                     setCustomEnd(picked.toDateTime().toTimeZone(customEnd_.timeZone()));
                 },
             .value = platform::Timestamp::fromDateTime(customEnd_),
             .firstDate = platform::Timestamp::fromDateTime(now),
             .lastDate = platform::Timestamp::fromDateTime(now.addDays(365))},
            endHolder_);
        field->setObjectName(u"block_dialog_custom_field"_s);
        column->addWidget(field);
    }
    endErrorLabel_ = new QLabel(endHolder_);
    endErrorLabel_->setObjectName(u"tid_temporary_rule_end_error"_s);
    endErrorLabel_->setFont(KitFonts::regular(12));
    endErrorLabel_->setTextFormat(Qt::PlainText);
    QPalette palette = endErrorLabel_->palette();
    palette.setColor(QPalette::WindowText, InputField::kErrorRed);
    endErrorLabel_->setPalette(palette);
    endErrorLabel_->setText(endError_.value_or(QString()));
    endErrorLabel_->setVisible(endError_.has_value());
    column->addWidget(endErrorLabel_);
}

void TemporaryRuleForm::rebuildModeField() {
    // The old field is deleted at once, so this must not be called from the field's own callbacks.
    if (modeField_) delete modeField_.data();
    if (!modes_) return;
    std::vector<Profile> items{allModes()};
    items.insert(items.end(), offered_.begin(), offered_.end());
    modeField_ = new MultiDropdownField<Profile>(
        {.id = u"global::mode"_s,
         .label = locText(u"global"_s, u"mode"_s),
         .items = items,
         .initialSelection = selected_,
         .itemLabel = [](const Profile& mode) { return mode.displayName(); },
         .chipBuilder =
             [](const Profile& mode) -> QWidget* {
             auto* chip = new QWidget;
             auto* row = new QHBoxLayout(chip);
             row->setContentsMargins(0, 0, 0, 0);
             row->setSpacing(6);
             // The all-modes entry gets no picture, only its name.
             if (mode.id != kAllModesId) row->addWidget(new ModeImageWidget({.size = 24, .mode = mode}, chip));
             auto* name = new QLabel(mode.displayName(), chip);
             name->setTextFormat(Qt::PlainText);
             row->addWidget(name);
             chip->setAccessibleName(mode.displayName());
             chip->setObjectName(mode.id == kAllModesId ? u"tid_select_all_modes"_s
                                                        : u"tid_select_mode_"_s + mode.displayName());
             return chip;
         },
         .transform = [](const std::vector<Profile>& previous,
                         const std::vector<Profile>& next) { return std::optional(nextSelection(previous, next)); },
         .onChanged = [this](const std::vector<Profile>& accepted) {
             // The selection has already been through transform, so it is stored as it is. The
             // error is cleared on the existing field instead of by a rebuild, which would delete
             // the field during its own callback.
             selected_ = accepted;
             modeError_.reset();
             if (modeField_) modeField_->setErrorText(std::nullopt);
         },
         .errorText = modeError_},
        modeHolder_);
    modeHolder_->layout()->addWidget(modeField_);
}

// ---- Save --------------------------------------------------------------------------------

bool TemporaryRuleForm::validate() {
    // Stops at the first failure, with the modes checked before the end. Each error is kept in a
    // member as well as shown, so a rebuild of the field can show it again.
    if (selected_.empty()) {
        modeError_ = locText(u"app_constants"_s, u"error_message_select_modes"_s);
        if (modeField_) modeField_->setErrorText(modeError_);
        return false;
    }
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTime();
    // Only a custom end is compared with the clock, and an end equal to now is refused too.
    if (duration_ == kCustom && end() <= now) {
        endError_ = locText(u"temporary_rule"_s, u"error_end_not_after_now"_s);
        if (endErrorLabel_) {
            endErrorLabel_->setText(*endError_);
            endErrorLabel_->setVisible(true);
        }
        return false;
    }
    return true;
}

// Returns an empty string when no id matches a known mode, which save words as all modes. The
// names follow the order of modes_, not that of the ids.
QString TemporaryRuleForm::modeNames(const QStringList& ids) const {
    QStringList names;
    if (modes_)
        for (const Profile& mode : *modes_)
            if (mode.id && ids.contains(*mode.id)) names.append(mode.displayName());
    return names.join(u", "_s);
}

// The form may be destroyed during any of the waits. What is needed afterwards is therefore copied
// into locals first, and members are touched after a wait only once self has been checked.
QCoro::Task<bool> TemporaryRuleForm::save() {
    QPointer<TemporaryRuleForm> self(this);
    const bool pass = kind_ == Kind::accessPass;
    const Avatar child = child_;
    const QString page = pageKey();
    const auto fail = [self, page, child](const QString& key) {
        if (self && self->dependencies_.showToast)
            self->dependencies_.showToast(StringExtensions::inject(locText(page, key), child.name), ToastType::ERROR);
        return false;
    };
    // Replacing a rule starts by removing the old one. The log entry comes before the deletion, so
    // a failed entry leaves the old rule in place and current_ set for the next try.
    if (current_) {
        const QString names = modeNames(current_->modes);
        QString reason;
        if (pass)
            reason = names.isEmpty() ? QString(u"Access pass for All modes for "_s + child.name + u" have been revoken"_s)
                                     : QString(u"Access pass for modes "_s + names + u" for "_s + child.name +
                                               u" have been revoken"_s);
        else
            reason = names.isEmpty() ? QString(u"All modes for "_s + child.name + u" have been unblocked"_s)
                                     : QString(u"The modes "_s + names + u" for "_s + child.name +
                                               u" have been unblocked"_s);
        auto logging = dependencies_.logRuleAction(reason, child.userId);
        if (!co_await std::move(logging)) co_return fail(u"save_failed_msg"_s);
        if (!self) co_return false;
        auto deleting = dependencies_.deleteRule(current_->id.value_or(QString()));
        if (!co_await std::move(deleting)) co_return fail(u"save_failed_msg"_s);
        if (!self) co_return false;
        // The old rule is gone: a retry must not log and delete it again.
        current_.reset();
    }
    // The end, modes and access type are read once here, so controls changed during the waits
    // below cannot make the log entry differ from what this run stores.
    const QDateTime until = end();
    const platform::Timestamp endStamp = platform::Timestamp::fromDateTime(until);
    QStringList ids;
    QStringList names;
    for (const Profile& mode : selected_) {
        ids.append(mode.id.value_or(QString()));
        names.append(mode.displayName());
    }
    const bool allModesChosen = names.contains(allModes().name);
    const AccessType type = accessType_;
    if (!written_) {
        bool added = false;
        if (pass) {
            auto adding = dependencies_.addPass(child, ids, endStamp, type);
            added = co_await std::move(adding);
        } else {
            auto adding = dependencies_.addBlock(child, endStamp, ids);
            added = co_await std::move(adding);
        }
        if (!added) co_return fail(u"save_failed_msg"_s);
        // The result is true although the form is gone, because the rule has been stored.
        if (!self) co_return true;
        // Stored: a retry after a failed log entry must not write it twice.
        written_ = true;
    }
    if (dependencies_.markLearningCard) dependencies_.markLearningCard(kind_);
    QString reason;
    // The log entry gives a pass's end as a time and a block's end as a date and time. It also
    // names the access type of a pass.
    if (pass) {
        const QString head = u"Access pass ["_s + temporaryRuleAccessTypeLabel(type) + u"]"_s;
        reason = (allModesChosen ? QString(head + u" for All modes for "_s)
                                 : QString(head + u" for modes "_s + names.join(u", "_s) + u" for "_s)) +
                 child.name + u" have been granted until "_s + TZDateTimeExtensions::toFriendlyTime(until);
    } else {
        reason = (allModesChosen ? u"All modes for "_s : QString(u"The modes "_s + names.join(u", "_s) + u" for "_s)) +
                 child.name + u" have been blocked until "_s + TZDateTimeExtensions::toFriendlyDateTime(until);
    }
    auto logging = dependencies_.logRuleAction(reason, child.userId);
    // A failed entry reports the save as failed and keeps the form open, with written_ already
    // set, so the next try goes on to the log entry without adding the rule again.
    if (!co_await std::move(logging)) co_return fail(u"save_failed_msg"_s);
    if (!self) co_return true;
    if (dependencies_.showToast)
        dependencies_.showToast(
            StringExtensions::inject(locText(page, pass ? u"successfully_grant_msg_new"_s : u"successfully_blocked_msg"_s),
                                     child.name),
            ToastType::SUCCESS);
    // Comes last, since the callback closes the dialog; no member is used after it.
    if (onSaved_) onSaved_();
    co_return true;
}
