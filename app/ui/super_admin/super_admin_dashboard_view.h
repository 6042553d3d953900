#pragma once

#include "app/ui/super_admin/super_admin_side_bar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// The staff dashboard: the staff bar, the side bar and the page of the current route.
// Its guard sends a visitor without a signed-in account to "/auth" and a signed-in
// person whose staff flag turns out false to "/splash", judged once the flag is known;
// later changes send nobody away. The guard only spares families a useless page: the
// back end's rules are what keep them out.
class SuperAdminDashboardView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        SuperAdminSideBar::Dependencies sideBar;
        LiveSource<QString> accountId;  // the signed-in account; none or empty: signed out
        LiveSource<bool> isStaff;
        // The page of a route; null for a route without a page (the empty area).
        std::function<QWidget*(const QString& route, QWidget* parent)> makePage;
        std::function<QWidget*(QWidget* parent)> makeTopBar;
        QString buildType;
        QString version;
    };

    explicit SuperAdminDashboardView(Dependencies dependencies, QWidget* parent = nullptr);

    const QString& route() const { return route_; }
    QWidget* page() const { return page_; }
    SuperAdminSideBar* sideBar() const { return sideBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showRoute(const QString& route);
    void judgeStaff(bool staff);
    void placeNote();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    QString route_;
    bool routeKnown_ = false;
    bool guardStarted_ = false;
    bool staffJudged_ = false;
    std::optional<bool> staff_;
    std::optional<QString> accountId_;
    QHBoxLayout* row_ = nullptr;
    QPointer<SuperAdminSideBar> sideBar_;
    QPointer<QWidget> page_;
    QWidget* note_ = nullptr;
};
