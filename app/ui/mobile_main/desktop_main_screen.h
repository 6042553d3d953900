#pragma once

#include "app/services/global_data_holder.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <functional>

class QLabel;

// The desktop's parent pages, one route that switches its page: it follows the page
// request and shows the requested route with its arguments.
class DesktopMainScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<GlobalDataHolder::PageRequest> pageRequest;
        // Starts the child's or parent's session on this computer, as the dashboards do.
        std::function<void()> startTracking;
    };
    explicit DesktopMainScreen(Dependencies dependencies, QWidget* parent = nullptr);
    ~DesktopMainScreen() override;

    // The page shown now and its arguments (null for none).
    const QString& page() const { return page_; }
    const platform::Value& arguments() const { return arguments_; }

private:
    void show(const GlobalDataHolder::PageRequest& request);

    QString page_;
    platform::Value arguments_;
    QLabel* pageLabel_ = nullptr;
    QLabel* argumentsLabel_ = nullptr;
    SubscriptionBag subscriptions_;
};
