#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/dialog_countdown.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/theme/text_style.h"

#include <optional>

class QHBoxLayout;
class ProgressButton;

// The kind of a confirmation's submit button: its label, style and icon, and whether it
// waits for the countdown (the kinds ending in _DELAY).
KESTROVA_ENUM(ConfirmDialogSubmitType, YES, SEND, DELETE, DANGER_YES, YES_DELAY, DELETE_DELAY, LOGOUT_DELAY,
              REQUEST_INDIVIDUAL_DELAY, DANGER_YES_DELAY)

// The button labels that the dialogs share.
struct ButtonText {
    static LocKey YES();
    static LocKey NO();
    static LocKey OK();
    static LocKey SEND();
    static LocKey DELETE();
    static LocKey REQUEST_INDIVIDUAL();
    static LocKey LOGOUT();
};

// The system's confirmation: a title, an optional markdown message, a red note for
// deletions, Cancel and a submit button that follows its kind. A waiting kind keeps
// submit disabled while the countdown runs and shows the seconds left before its label.
// It closes with true after submit, false after Cancel and no value after the close icon.
class MobileConfirmDialog : public DialogFrame {
    Q_OBJECT
public:
    // A label, a button style and an optional icon glyph.
    struct ButtonDescription {
        QString label;
        ButtonStyle style;
        std::optional<char16_t> icon;
    };

    struct Options {
        QString title;
        std::optional<QString> message;
        std::optional<ButtonDescription> submitButton;
        std::optional<ButtonDescription> cancelButton;
        std::optional<ConfirmDialogSubmitType> submitType;
        std::optional<QString> cancelText;
        int delaySeconds = 10;
        bool showCancel = true;
        SaveAction onSubmit;  // awaited before the dialog closes with true
        QString submitId = QStringLiteral("tid_dialog_submit");
        std::optional<TextStyle> messageStyle;
        bool showClose = true;
        ErrorLog logError;
    };

    explicit MobileConfirmDialog(Options options, QWidget* parent = nullptr);

    // The seconds still to count.
    int countdown() const { return countdown_.remaining(); }
    // One tick of the countdown: the whole seconds gone by on the device clock since the
    // dialog opened are taken off (a timer calls it every second; tests after moving the
    // fake clock).
    void tick();
    bool isCounting() const { return countdown_.isRunning(); }

    // The submit button's label, style and icon now.
    ButtonDescription getSubmitButton() const;
    static bool waitsForCountdown(std::optional<ConfirmDialogSubmitType> type);
    // The label of `label` while `remaining` seconds are left: "(3) Sign out".
    static QString withCountdown(const QString& label, int remaining);

    // Shows `dialog` over the window of `context` and waits for the answer: after
    // submit `onConfirm` is awaited and the answer is true; after Cancel, the close icon
    // or Esc `onCancel` (when given) is awaited and the answer is false.
    static QCoro::Task<bool> showConfirmDialog(QWidget* context, MobileConfirmDialog* dialog,
                                               std::function<QCoro::Task<void>()> onConfirm,
                                               std::function<QCoro::Task<void>()> onCancel = {});

private:
    void buildSubmit();
    QCoro::Task<void> pressSubmit();

    Options options_;
    QHBoxLayout* buttons_ = nullptr;
    ProgressButton* submit_ = nullptr;
    // Runs for every kind; only the waiting kinds show and obey it.
    DialogCountdown countdown_{options_.delaySeconds, [this] {
                                   if (waitsForCountdown(options_.submitType)) buildSubmit();
                               }};
};
