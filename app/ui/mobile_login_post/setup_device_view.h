#pragma once

#include "app/enum/help_target_screen.h"
#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class ProgressButton;
class QScrollArea;
class QVBoxLayout;
class SetupDeviceUsageCards;
class WarningLabel;

// The page that makes this computer one of the family's devices ("/mobile_setup_device"):
// its name, its quit PIN and who uses it. Continue writes the device record and goes on
// to choosing the user, or to the main screen when the user, avatar and mode are chosen.
// The page leaves only through Continue, and only once the record is stored.
class SetupDeviceView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The family's devices, for the taken names.
        LiveSource<std::vector<Device>> devices;
        // Stores the device in the selected account and selects it as this computer's;
        // false when nothing was stored (and nothing selected).
        std::function<QCoro::Task<bool>(Device device)> setupNewDevice;
        // True starts, false stops the host's background monitoring process.
        std::function<void(std::optional<bool> enabled)> setupRestoringScript;
        // Whether this computer's user, avatar and mode are all chosen.
        std::function<bool()> selectionComplete;
        std::function<void(const QString& route)> replaceTo;
        std::function<void()> navigateToDashboard;
        // The language switch of the top row and the help button of the corner.
        std::function<QWidget*(std::function<void()> onLanguageApplied, QWidget* parent)> makeLangSelector;
        std::function<QWidget*(HelpTargetScreen screen, QWidget* parent)> makeHelpButton;
    };

    static constexpr int kContinueWidth = 348;
    static constexpr int kFormColumnMaxWidth = 460;
    static constexpr int kLogoutTimeoutSeconds = 300;
    static constexpr int kPinMinLength = 4;
    static constexpr int kPinMaxLength = 6;

    SetupDeviceView(Dependencies dependencies, Device device, QWidget* parent = nullptr);
    ~SetupDeviceView() override;

    // The device as edited so far; written only by Continue.
    const Device& localDevice() const { return localDevice_; }
    DeviceUsageType usageType() const { return usageType_; }
    const std::optional<QString>& takenNameError() const { return takenNameError_; }
    // The error under Continue when the record could not be stored.
    const std::optional<QString>& saveError() const { return saveError_; }
    bool continuing() const { return continuing_; }

    // Chooses who uses the computer and what the record says about it.
    void onUsageTypeSelected(DeviceUsageType type);
    void onPressedContinue();

    // The name and PIN rules, as the fields apply them.
    static std::optional<QString> nameError(const QString& name);
    static std::optional<QString> pinError(const QString& pin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void placeHelpButton();
    void setSaveError(std::optional<QString> error);
    void onDeviceStored(bool stored);

    Dependencies dependencies_;
    Device localDevice_;
    DeviceUsageType usageType_ = DeviceUsageType::ONLY_PARENT;
    std::vector<Device> accountDevices_;
    std::optional<QString> takenNameError_;
    std::optional<QString> saveError_;
    bool continuing_ = false;

    QWidget* rightPanel_ = nullptr;
    QScrollArea* formScroll_ = nullptr;
    QWidget* form_ = nullptr;
    InputField* nameField_ = nullptr;
    InputField* pinField_ = nullptr;
    SetupDeviceUsageCards* cards_ = nullptr;
    ProgressButton* continueButton_ = nullptr;
    WarningLabel* saveErrorLabel_ = nullptr;
    QWidget* helpButton_ = nullptr;

    SubscriptionBag subscriptions_;
};
