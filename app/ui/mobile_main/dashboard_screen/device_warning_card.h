#pragma once

#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include "platform/value/value.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"

// A side-column card that tells the parent that devices need attention: those not set
// up or not signed in, those offline, or those whose time zone differs from their
// system's. It names the one device or counts several, and opens the devices page on
// them; with none it takes no space. Verdicts are taken when the device list changes.
class DeviceWarningCard : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Unhealthy, Offline, Timezone };

    struct Dependencies {
        LiveSource<std::vector<Device>> devices;
        std::function<platform::Timestamp()> now;  // the corrected clock
        // This computer's device id, when known.
        std::function<std::optional<QString>()> thisDeviceId;
        // Opens the devices page with its arguments.
        std::function<void(const platform::Value& arguments)> navigateToDevices;
    };

    DeviceWarningCard(Kind kind, Dependencies dependencies, QWidget* parent = nullptr);
    ~DeviceWarningCard() override;

    // The devices the card qualifies, in list order.
    static std::vector<Device> qualifying(Kind kind, const std::vector<Device>& devices, const platform::Timestamp& now);
    // What the devices page is opened with for these devices.
    static platform::Value argumentsFor(Kind kind, const std::vector<Device>& shown);

    const std::vector<Device>& shown() const { return shown_; }
    // The card, null while nothing qualifies.
    SideColumnCard* card() const { return card_; }

private:
    void setListDevices(const std::vector<Device>& devices);
    void rebuild();

    Kind kind_;
    Dependencies dependencies_;
    std::vector<Device> shown_;
    QPointer<SideColumnCard> card_;
    SubscriptionBag subscriptions_;
};
