/*
 * Keeps the consequence chosen for a missed activity and converts it to and from what is stored.
 * The constructor reads the choice from the activity and its rule, and setListOfModes() adds the
 * modes once they are known. The controls write back through choose() and setSelectedModes(). When
 * saving, validateConcequnces() checks the choice, then noRewards() and rule() give the values to
 * store. The controls capture this object by pointer, so it must outlive the widgets it adds.
 */
#include "app/dialogs/activity/schedule_consequences.h"

#include "app/dialogs/activity/schedule_note.h"

#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kConsequencesAll = u"ALL"_s;
constexpr int kConsequencesRowImage = 24;
constexpr int kConsequencesChipImage = 18;

QString consequencesText(const QString& page, const QString& key) { return locText(page, key); }

QIcon consequencesModeIcon(const Profile& mode) {
    // The picture is painted at double density: 24 logical units become 48 pixels, which keeps it
    // sharp on dense screens. Once the ratio is set on the pixmap, the painter works in the 24
    // units.
    const qreal ratio = 2;
    QPixmap pixmap(QSize(kConsequencesRowImage, kConsequencesRowImage) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before anything is painted around the
    // mode's shape.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    ModeImageWidget::paint(painter, QRectF(0, 0, kConsequencesRowImage, kConsequencesRowImage), &mode, mode.bgColor);
    return QIcon(pixmap);
}

}  // namespace

// type_ is worked out from the member modeRule_, as the parameter has been moved from by then, so
// modeRule_ must stay declared ahead of type_. An activity with no reward at all does not count as
// having a zero reward; only one with 0 tokens and 0 gems does.
ScheduleConsequences::ScheduleConsequences(const Activity& activity, std::optional<ModeRule> modeRule)
    : modeRule_(std::move(modeRule)),
      isTemplate_(activity.isActivityTemplate),
      rewardIsZero_(activity.reward && activity.reward->tokens == 0 && activity.reward->gems == 0),
      type_(activity.getConsequencesType(modeRule_ ? &*modeRule_ : nullptr)) {}

// The selected modes are kept, so moving to another consequence and back to BLOCK_SOME_MODES finds
// them still chosen.
void ScheduleConsequences::choose(ConsequencesType type) {
    type_ = type;
    error_.reset();
}

// The family's list in modes_ stays, so a list arriving later does not bring the rule's modes back
// into the selection.
void ScheduleConsequences::clear() {
    type_ = ConsequencesType::NONE;
    selectedModes_.clear();
}

void ScheduleConsequences::setSelectedModes(std::vector<Profile> modes) { selectedModes_ = std::move(modes); }

void ScheduleConsequences::setListOfModes(const std::vector<Profile>& modes) {
    // Must run before modes_ is assigned, since an empty modes_ is what marks the first list.
    // Later lists only renew what is on offer; without the test each update would overwrite what
    // the user has picked.
    if (!modes_ && modeRule_) selectedModes_ = modeRule_->getModes(modes);
    modes_ = modes;
}

// Returns the first message that applies, the time before the modes, and does not store it: it is
// shown only after the caller passes it to setError(). An end time of 0 is refused for every
// choice but NONE, so NO_REWARDS needs a due time as well.
std::optional<QString> ScheduleConsequences::validateConcequnces(const CalendarTimeSlot& window) const {
    if (type_ != ConsequencesType::NONE && window.endTime == 0)
        return consequencesText(u"app_constants"_s, u"error_message_consequences_time"_s);
    if (type_ == ConsequencesType::BLOCK_SOME_MODES && selectedModes_.empty())
        return consequencesText(u"app_constants"_s, u"error_message_select_modes"_s);
    return std::nullopt;
}

std::optional<bool> ScheduleConsequences::noRewards() const {
    if (type_ == ConsequencesType::NO_REWARDS) return true;
    // None rather than false: the flag is either true or absent.
    return std::nullopt;
}

std::optional<ModeRule> ScheduleConsequences::rule(const Calendar& schedule, const CalendarTimeSlot& window,
                                                   ScheduleTimeType timeType,
                                                   const std::function<QString()>& newUuid) const {
    if (timeType == ScheduleTimeType::NO_DUE_TIME) return std::nullopt;
    if (type_ != ConsequencesType::BLOCK_ALL_MODES && type_ != ConsequencesType::BLOCK_SOME_MODES) return std::nullopt;
    QStringList modeIds;
    if (type_ == ConsequencesType::BLOCK_ALL_MODES) {
        // The single entry "ALL" stands for all modes, so the rule needs no list of their ids and
        // does not depend on modes_ having arrived.
        modeIds = {kConsequencesAll};
    } else {
        for (const Profile& mode : selectedModes_) modeIds.append(mode.id.value_or(QString()));
    }
    // The activity's end becomes the start of the block, and 0 as the end means midnight. A window
    // that ends at the due time thus gives a slot running from the due time to the end of the day.
    const Calendar blocked = schedule.copyWith(
        {.timeSlots = std::vector<CalendarTimeSlot>{CalendarTimeSlot(std::nullopt, window.endTime, 0)}});
    // An existing rule is carried on and only has its fields replaced; newUuid is called just when
    // there is no rule yet.
    const ModeRule base = modeRule_ ? *modeRule_ : ModeRule::restrictedInstance(newUuid());
    ModeRule result = base.copyWith(
        {.modes = modeIds, .devices = QStringList{kConsequencesAll}, .calendars = std::vector<Calendar>{blocked}});
    // Exactly the schedule's expiry, none included: an open-ended schedule clears an
    // old one, or the block would stop while the activity still recurs.
    result.ttl = schedule.getTtl();
    return result;
}

// Draws for the state at the time of the call and does not update controls drawn earlier. The note
// and the mode selector therefore appear only if the caller redraws the section from changed,
// which must be callable because it is run unchecked.
void ScheduleConsequences::addControls(QVBoxLayout* column, QWidget* parent, ScheduleTimeType timeType,
                                       std::function<void()> changed) {
    if (!isTemplate_ && timeType != ScheduleTimeType::NO_DUE_TIME) {
        const QString id = u"manage_schedule_view::consequences"_s;
        const auto types = enumValues<ConsequencesType>();
        auto* dropdown = new InputDropdownField<ConsequencesType>(
            {.label = consequencesText(u"manage_schedule_view"_s, u"consequences"_s),
             .items = std::vector<ConsequencesType>(types.begin(), types.end()),
             .value = type_,
             .onChanged =
                 [this, changed](const ConsequencesType& picked) {
                     // The choice is stored first, so a redraw started by changed() already sees
                     // the new type.
                     choose(picked);
                     changed();
                 },
             .itemLabel = [](const ConsequencesType& value) { return title(value); },
             .id = id},
            parent);
        dropdown->setObjectName(id);
        column->addWidget(dropdown);
    }
    // Shown only for a reward that is present and zero, where taking the rewards away would change
    // nothing.
    if (type_ == ConsequencesType::NO_REWARDS && rewardIsZero_) {
        const QString id = u"manage_schedule_view::no_rewards_consequence_no_effect"_s;
        auto* note =
            makeScheduleNote(id, consequencesText(u"manage_schedule_view"_s, u"no_rewards_consequence_no_effect"_s),
                             KitColors::kFilterBlue, parent);
        column->addWidget(note);
    }
    // Until the first list of modes has arrived there is nothing to choose from, so the selector
    // is left out.
    if (type_ == ConsequencesType::BLOCK_SOME_MODES && modes_) {
        const QString id = u"manage_schedule_view::select_modes"_s;
        auto* field = new MultiDropdownField<Profile>(
            {.id = id,
             .label = consequencesText(u"manage_schedule_view"_s, u"select_modes"_s),
             .items = *modes_,
             .initialSelection = selectedModes_,
             // Keyed by id: two modes of one name stay two choices.
             .itemLabel = [](const Profile& mode) { return mode.displayName(); },
             .chipBuilder = [](const Profile& mode) -> QWidget* {
                 auto* chip = new QWidget;
                 auto* row = new QHBoxLayout(chip);
                 row->setContentsMargins(0, 0, 0, 0);
                 row->setSpacing(6);
                 row->addWidget(new ModeImageWidget({.size = kConsequencesChipImage, .mode = mode}, chip));
                 auto* name = new QLabel(mode.displayName(), chip);
                 name->setTextFormat(Qt::PlainText);
                 row->addWidget(name);
                 chip->setAccessibleName(mode.displayName());
                 return chip;
             },
             // The field shows the choice itself; a rebuild would close its open list.
             .onChanged = [this](const std::vector<Profile>& chosen) { setSelectedModes(chosen); }},
            parent);
        field->setObjectName(id);
        // Each row: its tick, the mode's picture and its name.
        if (auto* model = qobject_cast<QStandardItemModel*>(field->listView()->model())) {
            // A row's change reads as a tick; these are not the user's.
            const QSignalBlocker quiet(model);
            // Rows and modes are matched by position, and the loop stops at the shorter of the
            // two, so neither is read past its end.
            for (int row = 0; row < model->rowCount() && row < int(modes_->size()); ++row) {
                const Profile& mode = modes_->at(std::size_t(row));
                model->item(row)->setIcon(consequencesModeIcon(mode));
                model->item(row)->setData(QString(u"tid_consequences_mode_"_s + mode.displayName()),
                                          kModeRowTestIdRole);
            }
            field->listView()->setIconSize(QSize(kConsequencesRowImage, kConsequencesRowImage));
        }
        column->addWidget(field);
    }
}

// Adds nothing while no message is set, so it can be called on every redraw.
void ScheduleConsequences::addError(QVBoxLayout* column, QWidget* parent) const {
    if (!error_) return;
    const QString id = u"tid_consequnces_validation_error"_s;
    auto* warning = makeScheduleNote(id, *error_, KitColors::kScheduleRefused, parent);
    column->addWidget(warning);
}
