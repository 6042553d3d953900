#pragma once

#include "app/enum/toast_type.h"
#include "app/model/action.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class MaterialTabsNew;
class QLabel;
class QStackedLayout;

// The screen's arguments: which device, and whether the general tab opens scrolled to
// its end (the time panel and the sign-out controls).
struct MobileDeviceDetailArguments {
    QString deviceId;
    bool scrollToBottom = false;
};

// The settings dialog of one device of the family: its health panel, details and
// settings, remote sign-outs, and the tabs of who may use it, which modes may run on it,
// a box's network addresses and the staff's tools. Every change is a partial update of
// the device's record; sign-outs are commands the device carries out.
class MobileDeviceDetailScreen : public BaseState {
    Q_OBJECT
public:
    // A widget another part of the program builds for one device.
    using DeviceWidgetFactory = std::function<QWidget*(const QString& deviceId, QWidget* parent)>;

    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Device>> devices;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Action>> unhandledActions;  // the family's open commands
        std::function<std::optional<QString>()> thisDeviceId;
        std::function<platform::Timestamp()> now;  // the corrected clock
        std::function<QDateTime()> localNow;       // the same in the family's zone
        std::function<QString()> language;
        // Merges the fields (dotted paths reach into sub-records) into the device's record.
        std::function<void(const QString& deviceId, const platform::ValueMap& fields)> updateDevice;
        // Stores a new quit PIN; true once stored.
        std::function<QCoro::Task<bool>(QString deviceId, QString pin)> setUnlockPin;
        // Queue a "Device logout" / "Avatar logout" command for the target device.
        std::function<void(const QString& targetDeviceId)> accountLogout;
        std::function<void(const QString& targetDeviceId)> avatarLogout;
        // Marks an open command as cancelled, touching only its failure fields.
        std::function<void(const Action& action)> cancelAction;
        // Logs the deletion, signs the device's user out and deletes the record; true once
        // the record is gone.
        std::function<QCoro::Task<bool>(Device device)> deleteDevice;
        std::function<void(const QString& text, ToastType type)> showToast;
        std::function<void(const QUrl& url)> openUrl;
        // Widgets other features build; an empty one is left out (the tabs name
        // themselves in a placeholder).
        DeviceWidgetFactory healthWidget;
        DeviceWidgetFactory timeWidget;
        DeviceWidgetFactory usersTab;
        DeviceWidgetFactory modesTab;
        DeviceWidgetFactory staffTab;
    };

    // What the tabs show, in their order.
    enum class TabKind { general, users, modes, box, staff };

    static constexpr int kTitleLength = 30;
    static constexpr int kScrollAttempts = 8;
    static constexpr int kScrollAttemptMs = 250;
    static constexpr int kSharedLogoutSeconds = 300;
    static constexpr int kPinMaxLength = 6;
    static constexpr int kPinMinLength = 4;
    static inline const QString kCancelledReason = QStringLiteral("The action was canceled");

    MobileDeviceDetailScreen(Dependencies dependencies, MobileDeviceDetailArguments arguments,
                             QWidget* parent = nullptr);
    ~MobileDeviceDetailScreen() override;

    const MobileDeviceDetailArguments& arguments() const { return arguments_; }
    // None until the device list arrived; then the device or none when it is gone.
    bool deviceLookedUp() const { return lookedUp_; }
    const std::optional<Device>& device() const { return device_; }
    const std::optional<Action>& pendingAccountLogout() const { return pendingAccountLogout_; }
    const std::optional<Action>& pendingAvatarLogout() const { return pendingAvatarLogout_; }
    std::vector<TabKind> tabKinds() const { return tabKinds_; }
    QStringList tabTitles() const;
    MaterialTabsNew* tabs() const { return tabs_; }
    QScrollArea* generalScroll() const { return generalScroll_; }
    bool scrollStarted() const { return scrollStarted_; }

    QString titleText() const;
    static QString platformName(PlatformEnum platform);
    // The box's administration page: only for an address that is an IP address.
    static std::optional<QUrl> boxAdminUrl(const QString& address);

    // The deletion with its confirmation.
    void confirmDelete();
    // The device's account sign-out with its confirmation; the user sign-out at once.
    void confirmAccountLogout();
    void logoutAvatar();
    void cancelPending(const Action& action);
    // One attempt of the scroll to the end: what the 250 ms timer runs. True once the
    // scroll was made (or given up).
    bool scrollAttempt();

Q_SIGNALS:
    // The close icon, OK on the not-found view or the device was deleted here.
    void closeRequested();

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;

private:
    void onDevices(const std::optional<std::vector<Device>>& devices);
    void onActions(const std::optional<std::vector<Action>>& actions);
    void showWaiting();
    void showNotFound();
    void buildContent();
    void rebuildTabs();
    std::vector<TabKind> currentKinds() const;
    QString tabTitle(TabKind kind) const;
    QWidget* makeTab(TabKind kind);
    QWidget* makeGeneralTab();
    QWidget* makeDetailsCard(QWidget* parent);
    QWidget* makeLogoutWidgets(QWidget* parent);
    QWidget* makeBoxTab();
    void fillGeneral();
    void startScrollToBottom();
    void write(const platform::ValueMap& fields);
    QCoro::Task<bool> deleteConfirmed(Device device);

    Dependencies dependencies_;
    MobileDeviceDetailArguments arguments_;
    bool lookedUp_ = false;
    std::optional<Device> device_;
    std::vector<Avatar> avatars_;
    std::optional<Action> pendingAccountLogout_;
    std::optional<Action> pendingAvatarLogout_;
    bool scrollStarted_ = false;
    int scrollAttemptsLeft_ = 0;
    int lastExtent_ = -1;
    bool deleting_ = false;

    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> waiting_;
    QPointer<QWidget> notFound_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    MaterialTabsNew* tabs_ = nullptr;
    std::vector<TabKind> tabKinds_;
    QPointer<QScrollArea> generalScroll_;
    QPointer<QVBoxLayout> generalColumn_;
    QPointer<QWidget> detailsCard_;
    QPointer<QWidget> logoutWidgets_;
    QPointer<QWidget> boxTab_;
    QPointer<QTimer> scrollTimer_;
};
