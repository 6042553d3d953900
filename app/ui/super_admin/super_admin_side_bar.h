#pragma once

#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

// The staff dashboard's side bar: one entry per back-office page, the current route's
// highlighted. Expanded (268 px) it shows icons and texts; collapsed (96 px) the icons,
// their texts as tooltips. Whether it is collapsed is the drawer map's "main_drawer",
// so it survives a change of page.
class SuperAdminSideBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 268;
    static constexpr int kCollapsedWidth = 96;
    static inline const QString kDrawerKey = QStringLiteral("main_drawer");

    struct Entry {
        QString route;    // "/accounts"
        QString textKey;  // of page "page_super_admin"
        char16_t icon = 0;
    };
    struct Dependencies {
        std::vector<Entry> entries;
        LiveSource<QString> routePath;
        LiveSource<std::map<QString, bool>> drawerState;
        std::function<void(std::map<QString, bool>)> publishDrawerState;
        std::function<void(const QString& route)> replaceTo;
    };

    explicit SuperAdminSideBar(Dependencies dependencies, QWidget* parent = nullptr);

    bool collapsed() const { return collapsed_; }
    const QString& route() const { return route_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void toggle();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::map<QString, bool> drawer_;
    QString route_;
    bool collapsed_ = false;
    QLabel* logo_ = nullptr;
    QAbstractButton* toggle_ = nullptr;
    std::vector<QPointer<QAbstractButton>> buttons_;
};
