/*
 * Builds the mode rule dialog as new, edited and clashing, and the reminder dialog with built-in
 * and custom choices. Both dialogs come inside a frame from framed(), so the inner dialog is
 * looked up as a child when it has to be driven. Input is set first and the check is run after it,
 * because the check is what brings up the error state.
 */
#include "app/dialogs/activity/reminder_dialog.h"
#include "app/dialogs/mode_rule/mode_rule_dialog.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the start of the calendars and as the dialog's current time, so the rules begin
// exactly "now".
const platform::Timestamp kRuleGalleryStart{1'767'225'600, 0};

template <typename T>
LiveSource<std::vector<T>> ruleGalleryList(std::vector<T> items) {
    return [items](std::function<void(const std::optional<std::vector<T>>&)> listener) {
        listener(items);
        return platform::Subscription();
    };
}

// The slot runs from 54000 to 72000, which as seconds of a day is 15:00 to 20:00. Its id is "s"
// plus the calendar's, so "c1" gives "sc1" and ids stay distinct while calendar ids do.
Calendar ruleGalleryCalendar(const QString& id, const QString& title, const QString& day) {
    return Calendar(id, title, kRuleGalleryStart, std::nullopt, {CalendarTimeSlot(u"s"_s + id, 54000, 72000)},
                    RecurrenceType::WEEKLY, {day});
}

// Of the two modes only "m1" is in the list the dialog receives; "gone" has no profile there, so
// the dialog must cope with an id it cannot look up. Avatars use "ALL" in place of single ids.
ModeRule ruleGalleryStored() {
    ModeRule rule = ModeRule::instance();
    rule.id = u"rule1"_s;
    rule.name = u"School evenings"_s;
    rule.modes = {u"m1"_s, u"gone"_s};
    rule.avatars = {u"ALL"_s};
    rule.devices = {u"d1"_s};
    rule.calendars = {ruleGalleryCalendar(u"c1"_s, u"Mondays"_s, u"Mon"_s),
                      ruleGalleryCalendar(u"c2"_s, u"Wednesdays"_s, u"Wed"_s)};
    rule.userBaseTime = 3600;
    rule.maxAllowedTime = 7200;
    rule.warning = 300;
    rule.multiplier = 1.5;
    return rule;
}

// The stored rules are captured by value, so currentRules keeps answering after this function
// returns. newId gives the same id on each call, which is enough for one new rule.
ModeRuleDialog::Dependencies ruleGalleryDependencies(std::vector<ModeRule> stored) {
    return {
        .avatars = ruleGalleryList(std::vector<Avatar>{Avatar({.id = u"a1"_s, .name = u"Ann"_s}),
                                                       Avatar({.id = u"a2"_s, .name = u"Bo"_s})}),
        .modes = ruleGalleryList(std::vector<Profile>{Profile({.id = u"m1"_s, .name = u"Homework"_s})}),
        .devices = ruleGalleryList(std::vector<Device>{Device({.id = u"d1"_s, .name = u"Family laptop"_s})}),
        .currentRules = [stored] { return stored; },
        .now = [] { return kRuleGalleryStart; },
        .newId = [] { return u"new"_s; },
        .editCalendar = [](QWidget*, const Calendar&) -> QCoro::Task<std::optional<Calendar>> {
            co_return std::nullopt;
        },
        .deleteRule = [](std::optional<QString>) -> QCoro::Task<bool> { co_return true; },
        .showToast = {},
        .logLine = {},
    };
}

QWidget* ruleGalleryDialog(const ModeRule& rule, bool clash) {
    // The other rule differs from the edited one in id and calendars. Its Monday slot has the same
    // 54000 to 72000 as the stored rule's "Mondays", so these two overlap in full, while Wednesday
    // does not clash.
    ModeRule other = ruleGalleryStored();
    other.id = u"rule2"_s;
    other.calendars = {ruleGalleryCalendar(u"o1"_s, u"Homework hour"_s, u"Mon"_s)};
    BasicDialogHeadlessNew* frame =
        ModeRuleDialog::framed(ruleGalleryDependencies(clash ? std::vector<ModeRule>{other} : std::vector<ModeRule>{}),
                               rule, {});
    if (clash) {
        // The scrolling below waits for the event loop, as the scroll range is not known until the
        // error line is laid out; by then the fixed size is set as well. With the frame as
        // context, the timer is dropped if the frame is destroyed first.
        frame->findChild<ModeRuleDialog*>()->validation();
        // Shown scrolled to the end, where the error line is.
        QTimer::singleShot(0, frame, [frame] {
            for (QScrollArea* area : frame->findChildren<QScrollArea*>())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        });
    }
    frame->setFixedSize(620, 980);
    return frame;
}

QWidget* reminderGalleryDialog(std::vector<Reminder> chosen, const std::optional<QString>& custom) {
    BasicDialogHeadless* frame = ReminderDialog::framed(std::move(chosen), {});
    auto* dialog = frame->findChild<ReminderDialog*>();
    // Any engaged optional takes this path, whatever its text; nullopt leaves the dialog as built.
    // The radio is chosen before the number is filled in, and validate() follows both.
    if (custom) {
        if (auto* radio = dialog->findChild<QWidget*>(u"tid_custom"_s)) {
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack. A release without a press is enough to drive this control.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(radio, &release);
        }
        if (auto* number = dialog->findChild<QLineEdit*>(u"tid_custom_field_number"_s)) number->setText(*custom);
        dialog->validate();
    }
    frame->setFixedSize(420, 440);
    return frame;
}

QWidget* buildModeRuleDialogGalleryPage() {
    ModeRule fresh = ModeRule::instance();
    return gallery::page({gallery::section(u"Mode rule dialog"_s,
                                           {{u"new"_s, ruleGalleryDialog(fresh, false)},
                                            {u"edit"_s, ruleGalleryDialog(ruleGalleryStored(), false)},
                                            {u"clash"_s, ruleGalleryDialog(ruleGalleryStored(), true)}})});
}

QWidget* buildReminderDialogGalleryPage() {
    return gallery::page({gallery::section(
        u"Reminder dialog"_s, {{u"15 and 60 chosen"_s, reminderGalleryDialog({{u"a"_s, 15}, {u"b"_s, 60}}, std::nullopt)},
                               {u"custom, empty"_s, reminderGalleryDialog({}, u""_s)},
                               {u"every built-in chosen"_s,
                                reminderGalleryDialog({{u"a"_s, 0}, {u"b"_s, 15}, {u"c"_s, 30}, {u"d"_s, 60}, {u"e"_s, 180}},
                                                      std::nullopt)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(mode_rule_dialog, buildModeRuleDialogGalleryPage)
KESTROVA_GALLERY_PAGE(reminder_dialog, buildReminderDialogGalleryPage)
