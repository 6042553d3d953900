#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/device.h"
#include "app/utils/enum_support.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class ProgressButton;
class QVBoxLayout;

// How long a test push message may wait for its phone.
KESTROVA_ENUM(NotificationTtlType, ONE_MINUTE, TEN_MINUTES, THIRTY_MINUTES, ONE_HOUR, TWENTY_FOUR_HOUR)
// How long a box logs a category once it is switched on, in minutes.
KESTROVA_ENUM(LoggingTimeType, MINUTE, TEN_MINUTES, HOUR, TWENTY_FOUR_HOUR, FORTY_EIGHT_HOUR)

namespace NotificationTtlTypeExt {
QString title(NotificationTtlType type);
qint64 seconds(NotificationTtlType type);
}  // namespace NotificationTtlTypeExt

namespace LoggingTimeTypeExt {
QString title(LoggingTimeType type);
qint64 minutes(LoggingTimeType type);
// The first value carrying `minutes`, or none.
std::optional<LoggingTimeType> toLoggingTimeType(qint64 minutes);
}  // namespace LoggingTimeTypeExt

// The staff's tools for one device: the account's and the device's ids with their links
// into the web edition and the back end's console, remote log upload, a phone's location
// accuracy and test push message, a box's logging switches, and whether the health
// check ignores the device's misconfiguration. Every change is a partial update of the
// device's record that the back end's rules judge; a refused one shows an error toast.
class DeviceStaffTab : public QWidget {
    Q_OBJECT
public:
    struct PushRequest {
        QString deviceId;
        QString message;
        std::optional<QString> destination;
        bool android = false;
        qint64 ttlSeconds = 60;
        friend bool operator==(const PushRequest&, const PushRequest&) = default;
    };

    struct Dependencies {
        LiveSource<std::vector<Device>> devices;
        std::function<QString()> accountId;  // "" when none is selected
        std::function<std::optional<Account>()> account;
        std::function<QDateTime()> dateTimeNow;  // the corrected clock
        // A partial update of the device's record (dotted paths reach into maps); true
        // once stored.
        std::function<QCoro::Task<bool>(QString deviceId, platform::ValueMap fields)> updateDevice;
        // Files the push request: none when filed, else why not.
        std::function<QCoro::Task<std::optional<QString>>(PushRequest request)> sendNotification;
        std::function<void(const QString& text, ToastType type)> showToast;
        std::function<void(const QString& text)> copyToClipboard;
        std::function<void(const QUrl& url)> openUrl;
        // The build environment's: the web edition's address, the back end's console
        // (none: its links are left out), the project and the logs' bucket.
        QString webBaseUrl;
        QString consoleUrl;
        QString projectId;
        QString logsBucket;
    };

    DeviceStaffTab(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);
    ~DeviceStaffTab() override;

    const std::optional<Device>& device() const { return device_; }

    // The writes of a box's logging row `key`: ticked or cleared at `now`, or a chosen
    // duration. None for a key that is not a plain name (it would reach another field).
    static std::optional<platform::ValueMap> loggingTickWrite(const Device& device, const QString& key, bool on,
                                                              const QDateTime& now);
    static std::optional<platform::ValueMap> loggingDurationWrite(const QString& key, LoggingTimeType type);
    // The push request of the send button, or none when the phone may not be notified.
    static std::optional<PushRequest> pushRequest(const Device& device, const QString& message,
                                                  NotificationTtlType ttl);
    // The links; none without a console address or project.
    QString accountWebLink() const;
    QString deviceWebLink() const;
    std::optional<QUrl> accountConsoleUrl() const;
    std::optional<QUrl> deviceConsoleUrl() const;
    std::optional<QUrl> logsConsoleUrl() const;

    void sendPush();

private:
    void onDevices(const std::optional<std::vector<Device>>& devices);
    void rebuild();
    QWidget* idRow(const QString& labelKey, const QString& value, const QString& idPrefix, const QString& webLink,
                   const std::optional<QUrl>& consoleUrl, QWidget* parent);
    QWidget* loggingRows(const Device& device, QWidget* parent);
    QWidget* pushRows(QWidget* parent);
    void write(platform::ValueMap fields);
    void updateSendEnabled();

    Dependencies dependencies_;
    QString deviceId_;
    SubscriptionBag subscriptions_;
    std::optional<Device> device_;
    NotificationTtlType ttl_ = NotificationTtlType::ONE_MINUTE;
    QString message_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> spinner_;
    QPointer<InputField> messageField_;
    QPointer<QWidget> sendButton_;
};
