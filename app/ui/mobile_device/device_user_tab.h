#pragma once

#include "app/enum/registered_avatars_group.h"
#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;
template <typename T>
class InputDropdownField;
class SwitchField;

// Which family members may use one device: a switch per member (on: allowed) over the
// device's block list of user ids, and a quick choice that rewrites the whole list.
class DeviceUserTab : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Device>> devices;
        // Merges the fields into the device's record.
        std::function<void(const QString& deviceId, const platform::ValueMap& fields)> updateDevice;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    DeviceUserTab(Dependencies dependencies, QString deviceId, QWidget* parent = nullptr);
    ~DeviceUserTab() override;

    // The block list a quick choice stores: every member's user id the group leaves out.
    static QStringList blockedBy(RegisteredAvatarsGroup group, const std::vector<Avatar>& avatars);
    void quickSelect(RegisteredAvatarsGroup group);
    // One member's switch or card: taken off the list when on it, else put on it.
    void toggleUser(const Avatar& avatar);
    bool isAllowed(const Avatar& avatar) const;
    const std::optional<RegisteredAvatarsGroup>& quickChoice() const { return quickChoice_; }

private:
    void rebuild();

    Dependencies dependencies_;
    QString deviceId_;
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<Device> device_;
    std::optional<RegisteredAvatarsGroup> quickChoice_;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* members_ = nullptr;
    InputDropdownField<RegisteredAvatarsGroup>* picker_ = nullptr;
    SubscriptionBag subscriptions_;
};
