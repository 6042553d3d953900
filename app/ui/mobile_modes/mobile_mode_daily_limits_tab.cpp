/*
 * Lets the user pick either no daily time limit or a maximum per weekday, and hands the result
 * back as a whole changed mode. A radio choice leads to setLimitToggle and an edit icon to
 * editDay; both build new Allowances with withLimit, copy the mode with them, show the copy
 * through setMode and then pass it to updateMode. refresh derives the radios, cards and times from
 * mode_, so a change goes into mode_ first. Weekdays are matched by position: the weekday keys,
 * day names, value labels and Day fields must keep the same Monday-to-Sunday order.
 */
#include "app/ui/mobile_modes/mobile_mode_daily_limits_tab.h"

#include "app/constants/app_constants.h"
#include "app/extensions/int_extensions.h"
#include "app/model/time_slot.h"
#include "app/ui/mobile_modes/dialogs/max_mode_time_dialog.h"
#include "app/ui/mobile_modes/mode_time_day_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_modes_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kDailyLimitEditGlyph = 0xe3c9;  // edit

// The tinted box the tab's explanation stands in.
class DailyLimitsHelpBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kPrimary, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// One of the two choices: the radio, then a bold title over its description; a click
// anywhere on the row chooses it, and the arrow keys go to the other choice.
class DailyLimitChoice : public QWidget {
public:
    DailyLimitChoice(const QString& titleKey, const QString& descriptionKey, std::function<void()> onChosen,
                     QWidget* parent)
        : QWidget(parent), onChosen_(std::move(onChosen)) {
        setObjectName(u"mode_daily_limit::"_s + titleKey);
        const QString title = locText(u"mode_daily_limit"_s, titleKey);
        const QString description = locText(u"mode_daily_limit"_s, descriptionKey);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 8, 4);
        row->setSpacing(8);
        // The bool is ignored: a change the radio reports counts as choosing this row, and
        // setLimitToggle returns early when that choice already holds.
        radio_ = new RadioField({.onChanged =
                                     [this](bool) {
                                         if (onChosen_) onChosen_();
                                     }},
                                this);
        radio_->setAccessibleName(title);
        radio_->setAccessibleDescription(description);
        row->addWidget(radio_, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* titleLabel = TextT(
            std::nullopt, title,
            TextStyle{
                .color = KitColors::kText, .fontSize = 15, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
            this);
        QLabel* descriptionLabel =
            TextT(std::nullopt, description, TextStyle{.color = KitColors::kTextLabel, .fontSize = 13}, this);
        titleLabel->setWordWrap(true);
        descriptionLabel->setWordWrap(true);
        texts->addWidget(titleLabel);
        texts->addWidget(descriptionLabel);
        row->addLayout(texts, 1);
        // Focus given to the row lands on the radio, which is where the arrow-key filter listens.
        setFocusProxy(radio_);
        setCursor(Qt::PointingHandCursor);
    }

    RadioField* radio() const { return radio_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the rect check lets the user back out by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) radio_->chooseByUser();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onChosen_;
    RadioField* radio_ = nullptr;
};

// Up and Down (Left and Right) move between the two radios, as in any radio group.
class DailyLimitRadioKeys : public QObject {
public:
    DailyLimitRadioKeys(RadioField* first, RadioField* second, QObject* parent)
        : QObject(parent), first_(first), second_(second) {
        // Both radios must exist by now, and the filter keeps plain pointers to them without
        // owning them.
        first->installEventFilter(this);
        second->installEventFilter(this);
    }

protected:
    // With two radios each arrow leads to the other one, so direction does not matter: Down on the
    // second goes to the first. The filter itself moves only the focus and chooses nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) return false;
        (watched == first_ ? second_ : first_)->setFocus(Qt::TabFocusReason);
        // Consumed, so the arrow does not also reach the radio or scroll the area around it.
        return true;
    }

private:
    RadioField* first_;
    RadioField* second_;
};

}  // namespace

MobileModeDailyLimitsTab::MobileModeDailyLimitsTab(UpdateMode updateMode, QWidget* parent)
    : ModeEditorTab(std::move(updateMode), parent) {
    setObjectName(u"tid_mode_daily_limits_tab"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view, so the long descriptions wrap; without this they
    // could be cut off, as there is no horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);

    auto* help = new DailyLimitsHelpBox(content);
    help->setObjectName(u"tid_page_description_daily_limit"_s);
    auto* helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(12, 10, 12, 10);
    helpColumn->addWidget(new MarkdownText(loc(u"mode_daily_limits_help_text"_s, u"page_mode_detail_view"_s),
                                           {.textStyle = TextStyle{.color = KitColors::kText, .fontSize = 14}}, help));
    column->addWidget(help);

    auto* noLimit = new DailyLimitChoice(
        u"no_limit_title"_s, u"no_limit_description"_s, [this] { setLimitToggle(false); }, content);
    auto* setLimit = new DailyLimitChoice(
        u"set_limit_title"_s, u"set_limit_description"_s, [this] { setLimitToggle(true); }, content);
    noLimit_ = noLimit->radio();
    setLimit_ = setLimit->radio();
    // Not kept in a member: the tab is its parent and deletes it.
    new DailyLimitRadioKeys(noLimit_, setLimit_, this);
    column->addWidget(noLimit);
    column->addWidget(setLimit);

    // The cards share one container so that refresh can show or hide them with a single call.
    cardsBox_ = new QWidget(content);
    auto* cards = new QVBoxLayout(cardsBox_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    const QStringList names = AppConstants::DAYS_FULL_MODES();
    // refresh reads the labels at indexes 0 to 6, so this loop has to make seven. A missing day
    // name gives an empty title, since value() returns an empty string past the end.
    for (int i = 0; i < TimeSlot::weekdayKeys().size(); ++i) {
        const QString& key = TimeSlot::weekdayKeys().at(i);
        auto* card = new ModeTimeDayCard(key, cardsBox_);
        card->title()->setText(names.value(i));
        const QString tooltip = locText(u"global"_s, u"edit"_s);
        // The handler holds its own copy of the key, because it runs long after the loop has
        // ended.
        auto* edit = new KsIconButton({.glyph = kDailyLimitEditGlyph,
                                       .onPressed = [this, key] { editDay(key); },
                                       .tooltip = tooltip,
                                       .iconSize = 20,
                                       .color = KitColors::kPrimary},
                                      card);
        // editDay looks the button up by this exact name, so the two must change together.
        edit->setObjectName(u"tid_day_"_s + key + u"_edit"_s);
        edit->setAccessibleName(names.value(i) + u": "_s + tooltip);
        card->header()->addWidget(edit);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(TextT(std::nullopt, loc(u"maximum_time"_s),
                              TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}, card));
        // Left empty here; refresh fills it once a mode with a limit is set.
        QLabel* value = TextT(
            u"tid_"_s + key + u"_max_time"_s, QString(),
            TextStyle{
                .color = KitColors::kText, .fontSize = 14, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
            card);
        line->addWidget(value);
        line->addStretch(1);
        card->lines()->addLayout(line);
        // Both vectors grow in step, so index 0 in each belongs to the first weekday key.
        cards_.push_back(card);
        maxTimes_.push_back(value);
        cards->addWidget(card);
    }
    column->addWidget(cardsBox_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // No mode is set yet, so this leaves both radios off and disabled and the cards hidden.
    refresh();
}

// Only shows the mode; it does not call updateMode, so a mode coming in from the editor is not
// sent back as an edit.
void MobileModeDailyLimitsTab::setMode(const Profile& mode) {
    mode_ = mode;
    refresh();
}

void MobileModeDailyLimitsTab::refresh() {
    const bool limited = mode_ && mode_->hasTimeLimit();
    // Without a mode neither radio is on: limited is false, and the test on mode_ keeps this one
    // off too.
    noLimit_->setValue(mode_ && !limited);
    setLimit_->setValue(limited);
    noLimit_->setEnabled(mode_.has_value());
    setLimit_->setEnabled(mode_.has_value());
    cardsBox_->setVisible(limited);
    // Past this point mode_ holds a value, because limited can only be true with one; the loop
    // below relies on that.
    if (!limited) return;
    // Weekdays count from 1 while the labels count from 0, so weekday 3 fills maxTimes_[2].
    for (int weekday = 1; weekday <= 7; ++weekday)
        maxTimes_[std::size_t(weekday - 1)]->setText(
            IntExtensions::formatSecondsToHm(mode_->allowances.ofWeekday(weekday).limitSeconds));
}

Allowances MobileModeDailyLimitsTab::withLimit(const Allowances& allowances, const QString& weekdayKey,
                                               qint64 seconds) {
    Allowances changed = allowances;
    // indexOf gives -1 for an unknown key, which becomes weekday 0; the range check then skips the
    // write and the allowances come back unchanged. The third key gives 2 + 1 = 3 and so sets
    // days[2], which is wed.
    const int weekday = int(TimeSlot::weekdayKeys().indexOf(weekdayKey)) + 1;
    // The pointers go into the local copy, so the caller's allowances stay as they were.
    Day* days[] = {&changed.mon, &changed.tue, &changed.wed, &changed.thu, &changed.fri, &changed.sat, &changed.sun};
    if (weekday >= 1 && weekday <= 7) days[weekday - 1]->limitSeconds = seconds;
    return changed;
}

void MobileModeDailyLimitsTab::setLimitToggle(bool on) {
    // Choosing the current state again must not reach the loop: it would reset limits set day by
    // day to 7200 seconds.
    if (!mode_ || on == mode_->hasTimeLimit()) return;
    Allowances allowances = mode_->allowances;
    // Every day is overwritten, so individual limits are lost when the limit is taken away: a day
    // at 3600 goes to 86400, and turning the limit on again gives 7200.
    for (const QString& key : TimeSlot::weekdayKeys())
        allowances = withLimit(allowances, key, on ? kSetLimitSeconds : kNoLimitSeconds);
    const Profile changed = mode_->copyWith({.allowances = allowances});
    // The tab shows the new mode before the editor hears of it, so further edits already build on
    // it.
    setMode(changed);
    updateMode(changed);
}

void MobileModeDailyLimitsTab::editDay(const QString& weekdayKey) {
    // An unknown key gives 0 here and opens no dialog.
    const int weekday = int(TimeSlot::weekdayKeys().indexOf(weekdayKey)) + 1;
    if (!mode_ || weekday < 1) return;
    // The dialog opens from the day's edit button, or from the tab itself if that button is not
    // found.
    QWidget* from = findChild<QWidget*>(u"tid_day_"_s + weekdayKey + u"_edit"_s);
    guarded(this,
            MaxModeTimeDialog::open(from ? from : this, mode_->allowances.ofWeekday(weekday).limitSeconds, weekdayKey),
            [this](std::optional<MaxModeTimeDialog::Result> pairs) {
                // Applied to the mode as it is when the dialog answers.
                if (!pairs || !mode_) return;
                // Read again rather than captured when the dialog opened, so an edit made in
                // between is not undone.
                Allowances allowances = mode_->allowances;
                // The answer can carry several weekdays; they are folded into one copy so that the
                // editor gets a single change. Should a key come twice, the later one wins.
                for (const auto& [key, seconds] : *pairs) allowances = withLimit(allowances, key, seconds);
                const Profile changed = mode_->copyWith({.allowances = allowances});
                setMode(changed);
                updateMode(changed);
            });
}
