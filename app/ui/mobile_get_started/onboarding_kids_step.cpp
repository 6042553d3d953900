/*
 * Edits a list of children as a column of cards over one record held by value. Each change in a
 * card runs one of the record's editors, which returns a new record; edit() stores it,
 * showRecord() brings the cards in line with it, and recordChanged goes out only if the record
 * really differs. showRecord() matches cards to children by id and keeps cards_ parallel to
 * record_.children, an order on which validate() and the index held by each card depend.
 * setRecord() takes the same route without emitting the signal.
 */
#include "app/ui/mobile_get_started/onboarding_kids_step.h"

#include "app/extensions/int_extensions.h"
#include "app/ui/mobile_get_started/onboarding_card.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/tooltip/advanced_tooltip.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"page_login"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kKidsAgeFieldWidth = 92;
// The step lies on the wizard's blue gradient; its cards are white.
const QColor kKidsOnGradientSecondary = KitColors::kOnStartGradientQuiet;
constexpr int kKidsHelpShownMs = 10'000;
constexpr char16_t kKidsPlusGlyph = 0xe145;    // add
constexpr char16_t kKidsInfoGlyph = 0xe88f;    // info_outline
constexpr char16_t kKidsRemoveGlyph = 0xe5cd;  // close

// The colour goes in through the palette's WindowText role, which a QLabel uses for plain text.
// Wrapping is on by default here, so a text that must stay on one line has to turn it off again.
QLabel* kidsText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The box is as large as the font size, so a glyph takes the same square in a row whatever its own
// outline is.
QLabel* kidsGlyph(char16_t glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(glyph), parent);
    label->setFont(MaterialIcons::font(size));
    label->setFixedSize(size, size);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The "no age" entry comes first, then 2 to 10, which makes ten entries in all.
std::vector<int> kidsAges() {
    std::vector<int> ages{OnboardingKidsStep::kNoAge};
    for (int age = OnboardingKidsStep::kMinAge; age <= OnboardingKidsStep::kMaxAge; ++age) ages.push_back(age);
    return ages;
}
}  // namespace

// One child of the step. It shows whatever the step's record says of its child and
// sends every change through the step's record editors; it is made once per child and
// updated in place, so the field being typed in keeps its focus.
class OnboardingKidCard : public OnboardingCard {
public:
    // Builds the widgets with the child's first values and leaves the rest to display(), called at
    // the end. The step is kept in step_ and not looked up through the Qt parent, because putting
    // the card into the list's layout moves it under the scroll area's inner widget.
    OnboardingKidCard(OnboardingKidsStep* step, const OnboardingChildEntity& child, int index)
        : OnboardingCard(step), step_(step), childId_(child.id), index_(index) {
        setObjectName(u"tid_child_card_"_s + child.id);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 12);
        layout->setSpacing(6);

        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(8);
        // The callback reads index_ when it runs and does not capture the constructor's `index`.
        // When the child before this one is removed, display() lowers index_ from 2 to 1 and the
        // next edit still reaches the right child.
        name_ = new InputField(
            {.id = kLocPage + u"::prefill_child_name_hint"_s,
             .hint = loc(u"prefill_child_name_hint"_s),
             .initialValue = child.name,
             .onChanged = [this](const QString& text) { step_->edit(step_->record().onChangeChildName(text, index_)); },
             .validator = Validators::required(loc(u"non_valid_childname_msg"_s, u"onboarding_validation"_s)),
             .inputMethodHints = Qt::ImhNoPredictiveText},
            this);
        name_->setAccessibleName(loc(u"prefill_child_name_hint"_s));
        nameRow->addWidget(name_, 1, Qt::AlignTop);
        // The change is handed to the record together with the current year, and shownAge() asks
        // the record for the age with the same year, so both directions count from one clock.
        age_ = new InputDropdownField<int>(
            {.label = loc(u"age"_s),
             .items = kidsAges(),
             .value = shownAge(child),
             .onChanged =
                 [this](const int& age) {
                     step_->edit(step_->record().onChangeAge(age, index_, OnboardingKidsStep::currentYear()));
                 },
             .itemLabel =
                 [](const int& age) { return age == OnboardingKidsStep::kNoAge ? u"N/A"_s : QString::number(age); },
             .id = kLocPage + u"::age"_s,
             .contentPadding = QMargins(10, 8, 10, 8)},
            this);
        age_->setFixedWidth(kKidsAgeFieldWidth);
        nameRow->addWidget(age_, 0, Qt::AlignTop);
        layout->addLayout(nameRow);

        auto* note = new QHBoxLayout;
        note->setSpacing(6);
        // Aligned to the top so that the icon stays beside the first line when the note wraps.
        note->addWidget(kidsGlyph(kKidsInfoGlyph, 16, KitColors::kTextSecondary, this), 0, Qt::AlignTop);
        note->addWidget(kidsText(loc(u"private_age_tooltip"_s), KitFonts::regular(12), KitColors::kTextSecondary, this),
                        1);
        layout->addLayout(note);

        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(kidsText(loc(u"daily_allowance"_s), KitFonts::bold(16), KitColors::kText, this));
        help_ = new AdvancedTooltip({.id = u"tid_daily_allowance_help"_s,
                                     .message = loc(u"free_screen_time_allowance_tooltip"_s),
                                     .showDurationMs = kKidsHelpShownMs},
                                    this);
        heading->addWidget(help_);
        heading->addStretch(1);
        layout->addSpacing(6);
        layout->addLayout(heading);

        auto* box = new OnboardingRoundedPanel(KitColors::kSurfaceGrey, 12, this);
        box->setObjectName(u"tid_allowance_box"_s);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(12, 8, 12, 8);
        rows->setSpacing(4);

        // Both allowance fields come from one helper and differ in the record editor passed as a
        // member pointer, so a further allowance needs only another editor with the same
        // signature.
        free_ = allowanceField(child.weekdayLimit, &OnboardingEntity::onChangeFreeTimeLimit, u"tid_week_free_time"_s,
                               u"free_time"_s, box);
        rows->addLayout(allowanceRow(
            kidsText(locText(u"page_user"_s, u"free_time"_s), KitFonts::regular(14), KitColors::kText, box), free_));

        token_ = allowanceField(child.weekdayTokenLimit, &OnboardingEntity::onChangeTokenTimeLimit,
                                u"tid_week_token_time"_s, u"token_time"_s, box);
        auto* tokenLabel = new QWidget(box);
        auto* tokenLine = new QHBoxLayout(tokenLabel);
        tokenLine->setContentsMargins(0, 0, 0, 0);
        tokenLine->setSpacing(4);
        tokenLine->addWidget(
            kidsText(locText(u"page_user"_s, u"token_time"_s), KitFonts::regular(14), KitColors::kText, tokenLabel));
        tokenLine->addWidget(kidsText(locText(u"page_user"_s, u"to_earn"_s), KitFonts::regular(12),
                                      KitColors::kTextSecondary, tokenLabel));
        auto* tokenIcon = new QLabel(tokenLabel);
        tokenIcon->setPixmap(ActivityRewards::tokenIcon(16));
        tokenLine->addWidget(tokenIcon);
        tokenLine->addStretch(1);
        rows->addLayout(allowanceRow(tokenLabel, token_));

        // A panel with no corner radius and a height of one pixel serves as the rule above the
        // total.
        auto* line = new OnboardingRoundedPanel(KitColors::kBorder, 0, box);
        line->setFixedHeight(1);
        rows->addWidget(line);
        // Starts empty because display() writes the sum. Wrapping is switched off below, since
        // kidsText() turns it on and the total should stay on one line beside its label.
        maxForDay_ = kidsText(QString(), KitFonts::bold(14), KitColors::kText, box);
        maxForDay_->setObjectName(u"tid_week_max_for_day"_s);
        maxForDay_->setWordWrap(false);
        maxForDay_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* maxRow = new QHBoxLayout;
        maxRow->addWidget(
            kidsText(locText(u"page_user"_s, u"max_for_day"_s), KitFonts::bold(14), KitColors::kText, box), 1);
        maxRow->addWidget(maxForDay_);
        rows->addLayout(maxRow);
        layout->addWidget(box);

        // The message is fixed here; display() only shows or hides the badge according to the
        // record's own check of the child.
        error_ = new StatusBadge({.text = locText(u"avatar_alowance_time_dialog"_s, u"error_more_then_24_hours"_s),
                                  .color = KitColors::kRed,
                                  .maxLines = 3,
                                  .testId = u"tid_allowance_error_msg_"_s + child.id},
                                 this);
        layout->addWidget(error_);

        remove_ = new QPushButton(MaterialIcons::icon(kKidsRemoveGlyph, 18, KitColors::kRed),
                                  loc(u"remove_child_btn"_s), this);
        remove_->setFlat(true);
        remove_->setAccessibleName(loc(u"remove_child_btn"_s));
        remove_->setCursor(Qt::PointingHandCursor);
        remove_->setFont(KitFonts::bold(14));
        QPalette red = remove_->palette();
        red.setColor(QPalette::ButtonText, KitColors::kRed);
        remove_->setPalette(red);
        // Removing the child makes showRecord() retire this very card while its button is still
        // delivering the click, which is why the card is deleted later and not at once.
        connect(remove_, &QPushButton::clicked, this, [this] { step_->edit(step_->record().removeChild(index_)); });
        layout->addWidget(remove_, 0, Qt::AlignRight);

        // Must come last: display() writes to the fields, the total, the badge and the remove
        // button, all of which have to exist by now.
        display(child, index);
    }

    const QString& childId() const { return childId_; }

    // Reports the state left by the field's last validation, so OnboardingKidsStep::validate()
    // reads it after it has validated the card's form.
    bool nameInError() const { return name_->isInError(); }
    // The card's controls in the order Tab visits them.
    std::vector<QWidget*> focusChain() const {
        // showRecord() joins these lists card by card. A control added to the card has to be added
        // here at its visual place, or Tab will visit it out of order.
        return {name_->editor(), age_->comboBox(), help_, free_->inputField()->editor(), token_->inputField()->editor(),
                remove_};
    }

    // The child as the record has it now, at its place in the list.
    void display(const OnboardingChildEntity& child, int index) {
        // The index is stored before any field is written, because writing a field may report an
        // edit, and that edit addresses the child through index_.
        index_ = index;
        // The object name follows the child's place in the list, unlike the card's own name, which
        // is made from the child's id and stays the same.
        remove_->setObjectName(u"tid_remove_child_"_s + QString::number(index));
        // The field keeps what is typed; the record holds it trimmed.
        if (name_->text().trimmed() != child.name) name_->setText(child.name);
        // Empty when the child's age is not one of those offered; the dropdown is then set to no
        // value.
        const std::optional<int> age = shownAge(child);
        if (age_->currentValue() != age) {
            // A choice that the record turns into another age ("N/A" is 6) shows that age.
            age_->setValue(std::nullopt);
            age_->setValue(age);
        }
        free_->setSeconds(child.weekdayLimit);
        token_->setSeconds(child.weekdayTokenLimit);
        // Both limits are in seconds, so 3600 of free time and 1800 of token time are passed on as
        // 5400.
        maxForDay_->setText(IntExtensions::formatSecondsToHm(child.weekdayLimit + child.weekdayTokenLimit));
        error_->setVisible(child.errorMessage().has_value());
    }

private:
    // Turns an age outside 2 to 10 into "no value": 11 gives nullopt, and so does kNoAge (-1). The
    // "N/A" entry can therefore be picked, but the card does not show it as the current choice.
    static std::optional<int> shownAge(const OnboardingChildEntity& child) {
        const int age = child.realKidAgeAt(OnboardingKidsStep::currentYear());
        if (age < OnboardingKidsStep::kMinAge || age > OnboardingKidsStep::kMaxAge) return std::nullopt;
        return age;
    }

    // A daily allowance's field: `change` is the record's editor of that allowance, `nameKey`
    // the field's name on the member page.
    DurationField* allowanceField(qint64 seconds, OnboardingEntity (OnboardingEntity::*change)(qint64, int) const,
                                  const QString& id, const QString& nameKey, QWidget* box) {
        // `change` is copied into the callback and called on the step's current record, so an edit
        // builds on the latest state and not on the record that was current when the field was
        // made.
        auto* field = new DurationField(
            {.onChanged = [this, change](qint64 value) { step_->edit((step_->record().*change)(value, index_)); },
             .seconds = seconds,
             .padding = QMargins(0, 0, 0, 0)},
            box);
        field->setObjectName(id);
        field->inputField()->editor()->setAccessibleName(locText(u"page_user"_s, nameKey));
        return field;
    }

    // The fixed field width lines up the two allowance fields under each other, while the label
    // takes the remaining space.
    static QHBoxLayout* allowanceRow(QWidget* label, DurationField* field) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(label, 1);
        field->setFixedWidth(140);
        row->addWidget(field);
        return row;
    }

    OnboardingKidsStep* step_;
    QString childId_;
    int index_;
    InputField* name_;
    InputDropdownField<int>* age_;
    AdvancedTooltip* help_;
    DurationField* free_;
    DurationField* token_;
    QLabel* maxForDay_;
    StatusBadge* error_;
    QPushButton* remove_;
};

// Builds the title, the add button, the empty message and the scrolling list, then fills them from
// the record through showRecord(). The record is the step's own copy; the caller learns of changes
// through recordChanged.
OnboardingKidsStep::OnboardingKidsStep(OnboardingEntity record, QWidget* parent)
    : QWidget(parent), record_(std::move(record)) {
    setObjectName(u"tid_onboarding_kids_step"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    title_ = kidsText(loc(u"manage_children_step_title"_s), KitFonts::bold(24), KitColors::kOnColour, this);
    title_->setObjectName(kLocPage + u"::manage_children_step_title"_s);
    layout->addWidget(title_);
    subtitle_ =
        kidsText(loc(u"manage_children_step_subtitle"_s), KitFonts::regular(14), kKidsOnGradientSecondary, this);
    subtitle_->setObjectName(kLocPage + u"::manage_children_step_subtitle"_s);
    layout->addWidget(subtitle_);
    // An on-screen keyboard leaves little room: the list keeps it.
    if (QInputMethod* input = QGuiApplication::inputMethod()) {
        // With `this` as context the connection ends with the step, which matters because the
        // input method object belongs to the application and outlives it.
        connect(input, &QInputMethod::visibleChanged, this, [this, input] {
            title_->setVisible(!input->isVisible());
            subtitle_->setVisible(!input->isVisible());
        });
    }

    // Adding a child goes through edit() like a change in a card, so the new card appears by the
    // comparison in showRecord() and not by being made here.
    addChild_ = new ProgressButton({.testId = kLocPage + u"::add_child_btn"_s,
                                    .onPressed = [this] { edit(record_.addChild(currentYear())); },
                                    .style = ButtonStyles::PRIMARY_WHITE_OUTLINED(),
                                    .text = loc(u"add_child_btn"_s),
                                    .icon = kKidsPlusGlyph},
                                   this);
    addChild_->setAccessibleName(loc(u"add_child_btn"_s));
    layout->addWidget(addChild_);

    noKids_ = kidsText(loc(u"no_kids_label"_s), KitFonts::regular(16), KitColors::kOnColour, this);
    noKids_->setObjectName(kLocPage + u"::no_kids_label"_s);
    noKids_->setAlignment(Qt::AlignCenter);
    // The message and the list below both have stretch 1, and showRecord() shows one of them at a
    // time, so whichever is visible fills the rest of the step.
    layout->addWidget(noKids_, 1);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"tid_children_list"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget;
    cards->setObjectName(u"tid_children_cards"_s);
    cardsLayout_ = new QVBoxLayout(cards);
    cardsLayout_->setContentsMargins(0, 0, 6, 0);
    cardsLayout_->setSpacing(12);
    // The trailing stretch keeps a few cards packed at the top. showRecord() inserts cards at
    // their index counted from 0, which leaves the stretch behind them.
    cardsLayout_->addStretch(1);
    scroll_->setWidget(cards);
    // The gradient shows between the cards (setWidget has just filled it).
    scroll_->viewport()->setAutoFillBackground(false);
    cards->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
    // Comes last because it needs the add button for the Tab order, and the message, the scroll
    // area and the card layout for its result.
    showRecord();
}

OnboardingKidsStep::~OnboardingKidsStep() = default;

// The year is read in the app's time zone from the device clock, so around New Year it can differ
// from the year in the system's local zone.
int OnboardingKidsStep::currentYear() { return AppTimeZone::fromMillis(DeviceClock::nowMillis()).date().year(); }

// For changes that come from outside, so it emits nothing: a listener of recordChanged that passes
// the record back here ends at the equality test and causes no loop.
void OnboardingKidsStep::setRecord(OnboardingEntity record) {
    if (record == record_) return;
    record_ = std::move(record);
    showRecord();
}

void OnboardingKidsStep::edit(OnboardingEntity record) {
    // Compared before the move, since afterwards record_ already holds the new value and a change
    // could no longer be told.
    const bool changed = !(record == record_);
    record_ = std::move(record);
    // Shown even when unchanged: a choice the record reads otherwise ("N/A" is 6) shows what it holds.
    showRecord();
    // Sent last, when the cards already agree with record_, so a listener that calls back into the
    // step finds it in a finished state.
    if (changed) Q_EMIT recordChanged(record_);
}

void OnboardingKidsStep::showRecord() {
    // A copy: a card's field reports the text it is given, which edits record_ meanwhile.
    const std::vector<OnboardingChildEntity> children = record_.children;
    // True only if the same ids stand in the same order. The sizes are compared first, which also
    // keeps cards_[i] within range in the loop; a pure reordering counts as a difference.
    bool sameChildren = children.size() == cards_.size();
    for (std::size_t i = 0; sameChildren && i < children.size(); ++i)
        sameChildren = cards_[i]->childId() == children[i].id;
    std::vector<OnboardingKidCard*> gone;
    if (!sameChildren) {
        // A child came or went: keep the cards of the children that stay, in the new order.
        std::vector<OnboardingKidCard*> kept;
        // Each child takes over the card with its id, or gets a new one. With cards A, B, C and
        // children A, C, D the result is A, C and a new D, while B is left over.
        for (std::size_t i = 0; i < children.size(); ++i) {
            // The null test is needed because a card that has been taken leaves a null in its
            // slot. Clearing the slot keeps one card from serving two children, and what is not
            // null afterwards belongs to children that went.
            auto found = std::find_if(cards_.begin(), cards_.end(), [&](OnboardingKidCard* card) {
                return card && card->childId() == children[i].id;
            });
            if (found != cards_.end()) {
                kept.push_back(*found);
                *found = nullptr;
            } else {
                kept.push_back(new OnboardingKidCard(this, children[i], int(i)));
            }
        }
        for (OnboardingKidCard* card : cards_)
            if (card) gone.push_back(card);
        // The cards are in order before anything else runs: hiding a card moves the focus,
        // and a field that loses it may report an edit.
        cards_ = std::move(kept);
        // All kept cards leave the layout before any is inserted, so that each index counts only
        // cards already placed. Taking a widget out of a layout does not destroy or reparent it,
        // so its text survives.
        for (OnboardingKidCard* card : cards_) cardsLayout_->removeWidget(card);
        for (std::size_t i = 0; i < cards_.size(); ++i) cardsLayout_->insertWidget(int(i), cards_[i]);
        // Tab follows the cards from top to bottom.
        QWidget* previous = addChild_;
        // setTabOrder() links pairs, so the chain is built by carrying the last control over to
        // the next card, starting from the add button.
        for (OnboardingKidCard* card : cards_) {
            for (QWidget* next : card->focusChain()) {
                setTabOrder(previous, next);
                previous = next;
            }
        }
    }
    // Runs even when the set of children is the same, because this is what carries a changed name,
    // age or time into the card and gives cards after a removed one their new index.
    for (std::size_t i = 0; i < children.size(); ++i) cards_[i]->display(children[i], int(i));
    // The old cards are retired after the kept ones have been updated, so an edit set off by
    // hiding a card finds correct indexes in the cards that remain.
    for (OnboardingKidCard* card : gone) {
        cardsLayout_->removeWidget(card);
        // Its remove link may be the one being clicked right now.
        card->hide();
        card->deleteLater();
    }
    noKids_->setVisible(children.empty());
    scroll_->setVisible(!children.empty());
}

bool OnboardingKidsStep::validate() {
    // Only the cards of the record: a removed card waits for its deferred delete.
    bool valid = true;
    // Goes through every card without stopping at the first failure, so that each one shows its
    // messages in the same pass.
    for (OnboardingKidCard* card : cards_)
        if (!InputField::validateForm(card)) valid = false;
    QWidget* firstWrong = nullptr;
    for (std::size_t i = 0; i < record_.children.size(); ++i) {
        // Two sources of error count: the record's own check of the child, such as too much time
        // in a day, and the name field's state. The second is current because the loop above has
        // just validated the forms.
        if (!record_.children[i].errorMessage() && !cards_[i]->nameInError()) continue;
        valid = false;
        // Only the first wrong card is remembered, so with errors in the second and fourth cards
        // the list scrolls to the second.
        if (!firstWrong) firstWrong = cards_[i];
    }
    if (firstWrong) scroll_->ensureWidgetVisible(firstWrong);
    return valid;
}
