#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/field_dependencies.h"
#include "app/widget/fields/input_dropdown_field_base.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class MobileConfirmDialog;
class QLabel;
class QVBoxLayout;

// Records screen time no device measured: the child (managers only; anyone else records
// for the member selected on this computer), the mode, the device or "someone else's"
// (managers only), yesterday or today (managers only), the duration and a note. Time
// beyond the child's free allowance of that day is paid with tokens: a warning tells how
// many, and Save asks first when tokens are spent or the duration is ten hours or more.
// Save waits for the write; a failure shows an error and keeps the form. The session's
// id is made once per dialog, so a retry writes the same session.
class AddManualSessionDialog : public DialogFrame {
    Q_OBJECT
public:
    using Sessions = std::vector<Session>;
    struct Dependencies {
        LiveSource<bool> isManager;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Avatar> selectedAvatar;         // the member selected on this computer
        std::function<platform::Timestamp()> now;  // the corrected clock
        FieldDependencies fields;
        // The avatar's sessions of the family-zone day of the instant.
        std::function<QCoro::Task<Sessions>(QString avatarId, platform::Timestamp day)> daySessions;
        // The waited write: true once stored.
        std::function<QCoro::Task<bool>(Session session)> save;
        std::function<QString()> newId;  // a version-4 UUID
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr qint64 kDefaultDuration = 900;
    static constexpr qint64 kConfirmFromSeconds = 36'000;  // ten hours
    static constexpr int kConfirmDelaySeconds = 3;

    AddManualSessionDialog(std::optional<QString> avatarId, Dependencies dependencies, QWidget* parent = nullptr);
    ~AddManualSessionDialog() override;

    // Shows the dialog in a popup over the window of `from`.
    static void open(QWidget* from, std::optional<QString> avatarId, Dependencies dependencies);

    bool isWaiting() const { return !modes_ || !devices_ || !avatars_; }
    bool isManager() const { return isManager_; }
    const std::optional<QString>& chosenAvatarId() const { return avatarId_; }
    const std::optional<QString>& chosenModeId() const { return modeId_; }
    const std::optional<QString>& chosenDeviceId() const { return deviceId_; }
    const std::optional<platform::Timestamp>& chosenDay() const { return day_; }
    qint64 duration() const { return duration_; }
    const std::optional<QString>& warning() const { return warning_; }
    const QString& sessionId() const { return sessionId_; }
    bool isSaving() const { return saving_; }
    ProgressButton* saveButton() const { return save_; }
    // Day reads started so far (one per child and day chosen).
    int dayReads() const { return dayReads_; }
    // The modes offered for the chosen child: those linked to the child itself.
    std::vector<Profile> offeredModes() const;

    // The choices, as the fields make them.
    void chooseAvatar(const QString& id);
    void chooseMode(const QString& id);
    void chooseDevice(const QString& id);
    void chooseDay(const platform::Timestamp& day);
    void setDuration(qint64 seconds);
    void setNote(const QString& note);

    // Whether Save may run; also asks for the day's sessions when the child or day is new.
    bool canSave();
    // The session to write against the day's sessions of the child.
    Session formSession(const Sessions& daySessions) const;
    // The question asked before a session of ten hours or more, or one that costs tokens.
    static MobileConfirmDialog* confirmation(const Session& session);
    // Save: confirms when needed, waits for the write, closes with true.
    QCoro::Task<void> save();

private:
    void rebuild();
    QWidget* body();
    void refreshSave();
    void refreshWarning();
    platform::Timestamp instant() const;
    std::pair<QString, qint64> dayKey() const;
    const Avatar* chosenAvatar() const;

    std::optional<QString> argumentAvatarId_;
    Dependencies dependencies_;
    QString sessionId_;
    bool isManager_ = false;
    std::optional<std::vector<Profile>> modes_;
    std::optional<std::vector<Device>> devices_;  // the other-device entry first
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<Avatar> selectedAvatar_;
    std::optional<QString> avatarId_;
    std::optional<QString> modeId_;
    std::optional<QString> deviceId_;
    std::optional<platform::Timestamp> day_;
    qint64 duration_ = kDefaultDuration;
    std::optional<QString> note_;
    std::optional<QString> warning_;
    // The day whose sessions were asked for last, and its answer once in.
    std::optional<std::pair<QString, qint64>> readKey_;
    std::optional<Sessions> daySessions_;
    int readGeneration_ = 0;
    int dayReads_ = 0;
    bool saving_ = false;
    SubscriptionBag subscriptions_;

    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QLabel> warningLabel_;
    // The fields that show a choice, so a choice made in code shows too.
    QPointer<InputDropdownFieldBase> modeField_;
    QPointer<InputDropdownFieldBase> deviceField_;
    QPointer<QWidget> dateField_;
    QPointer<DurationField> durationField_;
    QPointer<ProgressButton> save_;
};
