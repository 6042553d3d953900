#pragma once

#include "app/dialogs/mode_rule/mode_rule_dialog_controller.h"
#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class BasicDialogHeadlessNew;
class InputField;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RadioWidgetField;
class SwitchField;
class TagsSuggest;

// The editor of one mode rule: what it allows or restricts, for whom, on which devices,
// at which times (its calendars, each edited in the calendar dialog) and at what price.
// It hands the edited rule back and stores nothing; deleting the rule is its one write.
class ModeRuleDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        // The family's rules as they are at this moment (read when Save is pressed).
        std::function<std::vector<ModeRule>()> currentRules;
        std::function<platform::Timestamp()> now;
        std::function<QString()> newId;  // a random id for an added calendar
        // The calendar editor: the edited calendar, none when closed without saving.
        std::function<QCoro::Task<std::optional<Calendar>>(QWidget* from, const Calendar& calendar)> editCalendar;
        // Deletes the stored rule: true once the store took it.
        std::function<QCoro::Task<bool>(std::optional<QString> id)> deleteRule;
        std::function<void(const QString& text, ToastType type)> showToast;
        std::function<void(const QString& line)> logLine;  // diagnostics
    };

    ModeRuleDialog(Dependencies dependencies, const ModeRule& rule, QWidget* parent = nullptr);

    // Shows the editor over `from`'s window and waits: the edited rule after a valid
    // Save, none after Cancel, close or delete.
    static QCoro::Task<std::optional<ModeRule>> open(QWidget* from, Dependencies dependencies, ModeRule rule);
    // The editor inside its frame; `onSaved` gets the rule when Save closes it.
    static BasicDialogHeadlessNew* framed(Dependencies dependencies, const ModeRule& rule,
                                          std::function<void(const ModeRule&)> onSaved);

    const ModeRule& modeRule() const { return rule_; }
    const std::optional<QString>& errorText() const { return error_; }
    // Save's check: the name, then the rule against the family's rules read now.
    bool validation();
    // The title-bar delete: asks, deletes and closes; on failure tells and stays.
    void deleteModeRule();

    // The texts of the rule type's radio buttons.
    static QString typeLabel(ModeRuleType type);

private:
    void buildForm();
    void rebuild();
    void rebuildPickers();
    void rebuildCalendars();
    void setRule(ModeRule rule, bool clearError);
    void setType(ModeRuleType type);
    void showCalendarDialog(std::optional<Calendar> calendar);
    void showDeleteCalendarDialog(const Calendar& calendar);
    QWidget* numberField(const QString& id, const QString& label, double value, const QString& fieldName,
                         std::function<ModeRule(double)> apply);
    QWidget* picker(const QString& id, const QString& placeholder, const QStringList& suggestions,
                    const QStringList& chosen, std::function<QString(const QString&)> labelOf,
                    std::function<ModeRule(const QStringList&)> apply);
    QString avatarName(const QString& id) const;
    QString modeName(const QString& id) const;
    QString deviceName(const QString& id) const;

    Dependencies dependencies_;
    ModeRule rule_;
    std::optional<QString> error_;
    ModeRuleDialogController controller_;
    std::vector<Avatar> avatars_;
    std::vector<Profile> modes_;
    std::vector<Device> devices_;
    InputField* name_ = nullptr;
    RadioWidgetField* allowed_ = nullptr;
    RadioWidgetField* restricted_ = nullptr;
    QVBoxLayout* pickers_ = nullptr;
    QWidget* pickerBox_ = nullptr;
    QVBoxLayout* calendars_ = nullptr;
    QWidget* calendarBox_ = nullptr;
    SwitchField* concurrency_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<DialogFrame> frame_;
    bool deleting_ = false;
    SubscriptionBag subscriptions_;
};
