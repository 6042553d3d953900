#pragma once

#include "app/enum/network_status_enum.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <optional>

class QLabel;

// The orange bar that says this computer has no network connection: the screens keep
// working on the store's offline copy, and the bar says why changes do not arrive.
// It follows the connectivity status and takes no space while the connection works.
class OfflineWidget : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<NetworkStatusEnum> status;  // the App's connectivity status
    };

    static constexpr int kHeight = 47;

    explicit OfflineWidget(const Dependencies& dependencies, QWidget* parent = nullptr);
    ~OfflineWidget() override;

    // The last status heard; none before the first.
    std::optional<NetworkStatusEnum> status() const { return status_; }

    // Looks the texts up again, once they are loaded or the language changed.
    void retranslate();

private:
    void setStatus(const std::optional<NetworkStatusEnum>& status);

    std::optional<NetworkStatusEnum> status_;
    QWidget* bar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    SubscriptionBag subscriptions_;
};
