/*
 * Shows one member's daily time allowances and time multipliers and sends edits out through
 * callbacks. The constructor builds a waiting page and a content page, then subscribes to the live
 * avatars; setAvatars picks the member by avatarId_ into avatar_, and refresh either shows the
 * spinner or copies the values into the labels held in days_. editDay and changeMultiplier read
 * avatar_, hand the change to dependencies_ and touch no label themselves: new values appear when
 * the live source reports again. Weekdays count from 0 in the cards and in days_, but from 1 in
 * timesOf.
 */
#include "app/ui/mobile_settings/mobile_avatar_base_time_settings_tab.h"

#include "app/constants/app_constants.h"
#include "app/extensions/int_extensions.h"
#include "app/model/time_slot.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/fields/multiplier_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/tooltip/advanced_tooltip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

const QString kBaseTimePage = u"page_user"_s;
QString baseTimeText(const QString& key, const QString& page = kBaseTimePage) { return locText(page, key); }

constexpr char16_t kBaseTimeEditGlyph = 0xe3c9;    // edit
constexpr char16_t kBaseTimeSchoolGlyph = 0xe80c;  // school

QLabel* baseTimeValue(const QString& id, const QColor& colour, QWidget* parent) {
    return TextT(id, QString(),
                 TextStyle{.color = colour, .fontSize = 14, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
                 parent);
}

}  // namespace

// The widgets are built before the subscription at the end, since an answer given during
// subscribing runs refresh, which needs stack_, the day labels and the multiplier rows.
MobileAvatarBaseTimeSettingsTab::MobileAvatarBaseTimeSettingsTab(Dependencies dependencies, QString avatarId,
                                                                 QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_base_time_tab"_s);
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(waiting);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting);
    spinner->setObjectName(u"tid_avatar_base_time_spinner"_s);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    spinner_ = waiting;
    // Has to be added first: refresh reaches the scroll area by its index, 1.
    stack_->addWidget(waiting);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(scroll);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);
    // Card i stands for key i of weekdayKeys and entry i of days_; refresh fills it from weekday i
    // + 1.
    for (int i = 0; i < 7; ++i) column->addWidget(makeDayCard(i, content_));

    multipliersCard_ = new RoundedBox(content_);
    multipliersCard_->setObjectName(u"tid_multipliers_card"_s);
    auto* multipliers = new QVBoxLayout(multipliersCard_);
    multipliers->setContentsMargins(16, 12, 16, 12);
    multipliers->setSpacing(8);
    multiplierRow_ = makeMultiplierRow(false, multipliersCard_);
    illegalRow_ = makeMultiplierRow(true, multipliersCard_);
    multipliers->addWidget(multiplierRow_);
    multipliers->addWidget(illegalRow_);
    column->addWidget(multipliersCard_);
    column->addStretch(1);
    scroll->setWidget(content_);
    stack_->addWidget(scroll);
    stack_->setCurrentWidget(spinner_);

    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
}

// Ends the subscription before members and child widgets go, so no late answer can run refresh on
// a tab being destroyed.
MobileAvatarBaseTimeSettingsTab::~MobileAvatarBaseTimeSettingsTab() { subscriptions_.clear(); }

// Builds one card and leaves its three value labels in days_[index] for refresh. The index must
// lie in 0 to 6, because it picks the weekday key, the day name and the array entry.
QWidget* MobileAvatarBaseTimeSettingsTab::makeDayCard(int index, QWidget* parent) {
    const QString key = TimeSlot::weekdayKeys().at(index);
    const QString name = AppConstants::DAYS_FULL_MODES().value(index);
    auto* card = new RoundedBox(parent);
    card->setObjectName(u"tid_"_s + key + u"_time_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 8, 8, 12);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->addWidget(TextT(
        std::nullopt, name,
        TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        card));
    header->addStretch(1);
    if (dependencies_.openLearningCard) {
        auto* learn = new KsIconButton({.glyph = kBaseTimeSchoolGlyph,
                                        .onPressed =
                                            [this, card] {
                                                if (dependencies_.openLearningCard)
                                                    dependencies_.openLearningCard(card);
                                            },
                                        .tooltip = locText(u"parent_learning_cards"_s, u"0_2"_s),
                                        .iconSize = 20,
                                        .color = DialogFrame::actionColor(DialogIcons::kSchool)},
                                       card);
        learn->setObjectName(u"tid_"_s + key + u"_learning_card"_s);
        header->addWidget(learn);
    }
    const QString editTip = locText(u"global"_s, u"edit"_s);
    auto* edit = new KsIconButton({.glyph = kBaseTimeEditGlyph,
                                   .onPressed = [this, key] { editDay(key); },
                                   .tooltip = editTip,
                                   .iconSize = 20,
                                   .color = KitColors::kPrimary},
                                  card);
    // editDay finds this button again by its name, for instance edit_mon_time for the key mon, so
    // both places have to change together.
    edit->setObjectName(u"edit_"_s + key + u"_time"_s);
    // The edit tooltip is the same on each card, so the day's name goes in front to tell the
    // buttons apart for screen readers.
    edit->setAccessibleName(name + u": "_s + editTip);
    // Nothing to edit with: no icon.
    edit->setVisible(bool(dependencies_.editDay));
    header->addWidget(edit);
    column->addLayout(header);

    DayLabels& labels = days_[std::size_t(index)];
    const TextStyle labelStyle{.color = KitColors::kTextLabel, .fontSize = 14};
    auto addRow = [&](const QString& textKey, QLabel* value, bool tokenIcon) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(TextT(std::nullopt, baseTimeText(textKey), labelStyle, card));
        if (tokenIcon) row->addWidget(ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(16)));
        row->addStretch(1);
        row->addWidget(value);
        column->addLayout(row);
    };
    labels.free = baseTimeValue(u"tid_"_s + key + u"_free_time"_s, KitColors::kText, card);
    labels.token = baseTimeValue(u"tid_"_s + key + u"_token_time"_s, KitColors::kText, card);
    labels.max = baseTimeValue(u"tid_"_s + key + u"_max_for_day"_s, KitColors::kTextSecondary, card);
    addRow(u"free_time"_s, labels.free, false);
    addRow(u"token_time"_s, labels.token, true);
    column->addWidget(DialogFrame::divider(card));
    addRow(u"max_for_day"_s, labels.max, false);
    return card;
}

QWidget* MobileAvatarBaseTimeSettingsTab::makeMultiplierRow(bool illegal, QWidget* parent) {
    // The label and its help over the field, so a long label never widens the sheet.
    auto* row = new QWidget(parent);
    row->setObjectName(illegal ? u"tid_illegal_multiplier_row"_s : u"tid_multiplier_row"_s);
    // refresh casts this row's layout back to QVBoxLayout to append the field under the label
    // line, so the layout's type must stay the same.
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    QLabel* label =
        TextT(std::nullopt, locText(u"app_constants"_s, illegal ? u"unallowed_multiplier"_s : u"multiplier"_s),
              TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}, row);
    label->setWordWrap(true);
    line->addWidget(label);
    line->addWidget(new AdvancedTooltip(
        {.id = illegal ? u"disallowed_multiplier_tooltip_msg"_s : u"multiplier_tooltip_msg"_s,
         .message = locText(u"global"_s, illegal ? u"disallowed_multiplier_tooltip"_s : u"multiplier_tooltip"_s),
         .showDurationMs = 3000},
        row));
    line->addStretch(1);
    column->addLayout(line);
    // The field comes with the member's value (a custom factor shows its number field).
    return row;
}

// Resets first, so a list that is not there yet, or one without this member, brings the spinner
// back instead of leaving old values on show. With duplicate ids the first match wins.
void MobileAvatarBaseTimeSettingsTab::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    avatar_.reset();
    if (avatars)
        for (const Avatar& avatar : *avatars)
            if (avatar.id == avatarId_) {
                avatar_ = avatar;
                break;
            }
    refresh();
}

// Splits a day's stored limit and maximum into free and token time. A limit of 3600 and a maximum
// of 5400 give 1800 token seconds; a limit of 3600 and a maximum of 1800 give 0, while the maximum
// is still reported as 1800. Without a member, or for a weekday outside 1 to 7, the three times
// are 0.
MobileAvatarBaseTimeSettingsTab::DayTimes MobileAvatarBaseTimeSettingsTab::timesOf(const std::optional<Avatar>& avatar,
                                                                                   int weekday) {
    if (!avatar || weekday < 1 || weekday > 7) return {};
    const Day& day = avatar->allowances.ofWeekday(weekday);
    // Negative stored seconds count as 0 before the subtraction: a limit of -60 with a maximum of
    // 600 gives 600 token seconds, not 660.
    const qint64 free = std::max<qint64>(day.limitSeconds, 0);
    const qint64 max = std::max<qint64>(day.maxSeconds, 0);
    return {.freeSeconds = free, .tokenSeconds = std::max<qint64>(max - free, 0), .maxSeconds = max};
}

// Runs after each answer of the live source and may run any number of times: labels are
// overwritten, and the multiplier fields are created once and then reused.
void MobileAvatarBaseTimeSettingsTab::refresh() {
    if (!avatar_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    for (int i = 0; i < 7; ++i) {
        const DayTimes times = timesOf(avatar_, i + 1);
        DayLabels& labels = days_[std::size_t(i)];
        labels.free->setText(IntExtensions::formatSecondsToHm(times.freeSeconds));
        labels.token->setText(IntExtensions::formatSecondsToHm(times.tokenSeconds));
        labels.max->setText(IntExtensions::formatSecondsToHm(times.maxSeconds));
    }
    multiplierRow_->setVisible(avatar_->multiplier != 1);
    illegalRow_->setVisible(avatar_->illegalMultiplier != 1);
    multipliersCard_->setVisible(avatar_->multiplier != 1 || avatar_->illegalMultiplier != 1);
    // Both fields are made and kept up to date even while their row is hidden, so a row that
    // appears later already holds the right value.
    for (const bool illegal : {false, true}) {
        MultiplierField*& field = illegal ? illegalField_ : multiplierField_;
        const double value = illegal ? avatar_->illegalMultiplier : avatar_->multiplier;
        if (field) {
            // Should the field report this value back through onChanged, changeMultiplier sees the
            // stored number again and writes nothing.
            field->setValue(value);
            continue;
        }
        QWidget* row = illegal ? illegalRow_ : multiplierRow_;
        // illegal is captured by value, so each field keeps reporting for its own factor after the
        // loop has ended.
        field = new MultiplierField(
            {.id = illegal ? u"tid_illegal_multiplier"_s : u"tid_multiplier"_s,
             .value = value,
             .onChanged = [this, illegal](const QString& text) { changeMultiplier(text, illegal); }},
            row);
        field->setMaximumWidth(280);
        static_cast<QVBoxLayout*>(row->layout())->addWidget(field, 0, Qt::AlignLeft);
    }
    stack_->setCurrentIndex(1);
}

// Opens the allowance dialog with the times currently shown. indexOf gives -1 for an unknown day,
// which becomes weekday 0 and ends the call; the first key becomes weekday 1, as timesOf expects.
void MobileAvatarBaseTimeSettingsTab::editDay(const QString& day) {
    const int weekday = int(TimeSlot::weekdayKeys().indexOf(day)) + 1;
    if (!avatar_ || weekday < 1) return;
    const DayTimes times = timesOf(avatar_, weekday);
    QWidget* from = findChild<QWidget*>(u"edit_"_s + day + u"_time"_s);
    if (!from) from = this;
    if (!dependencies_.editDay) return;
    guarded(
        this, dependencies_.editDay(from, times.freeSeconds, times.tokenSeconds, day),
        [this](std::optional<DayAllowances> answer) {
            // Applied to the member as they are when the dialog answers.
            if (!answer || answer->empty() || !avatar_ || avatar_->isPlaceholder() || !dependencies_.updateAllowance)
                return;
            dependencies_.updateAllowance(avatarId_, std::move(*answer));
        });
}

void MobileAvatarBaseTimeSettingsTab::changeMultiplier(const QString& text, bool illegal) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !avatar_ || avatar_->isPlaceholder() || !dependencies_.updateAvatar) return;
    const double stored = illegal ? avatar_->illegalMultiplier : avatar_->multiplier;
    // Only a real change is written, which also stops a value set by refresh from being sent back.
    if (value == stored) return;
    ValueMap fields;
    fields.insert(illegal ? u"illegalMultiplier"_s : u"multiplier"_s, Value(value));
    dependencies_.updateAvatar(avatarId_, std::move(fields));
}
