#pragma once

#include "app/routing/navigator_state.h"

#include <QStackedWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The application's one stack of pages, driven by route names. Its route table turns
// a name into a route (or none for a name it does not know); the route's page is
// built when it is pushed and destroyed when the route leaves the stack.
class Navigator : public QStackedWidget, public NavigatorState {
    Q_OBJECT
public:
    struct Route {
        RouteSettings settings;
        std::function<QWidget*()> build;
        // A route shown over the page on top (a sheet) instead of a page of its own: it
        // is handed that page and nothing is pushed.
        std::function<void(QWidget* over)> overlay = {};
    };
    using RouteTable = std::function<std::optional<Route>(const RouteSettings&)>;

    explicit Navigator(RouteTable routeTable, QWidget* parent = nullptr);
    ~Navigator() override;

    QWidget* navigatorWidget() override { return this; }
    // Pushes the named route on top; false (and nothing changes) for a name the route
    // table does not know. Asked for while another navigation is under way, it follows
    // that one (and answers true).
    bool pushNamed(const QString& name, const platform::Value& arguments = {}) override;
    // Pushes the named route and removes every other one.
    bool replaceAll(const QString& name, const platform::Value& arguments = {}) override;
    // Removes every route above the first.
    void popUntilFirst() override;
    bool maybePop() override;

    // The settings of the route on top, none while the stack is empty.
    std::optional<RouteSettings> currentSettings() const override;
    // Whether any route on the stack satisfies `test`.
    bool anyRoute(const std::function<bool(const RouteSettings&)>& test) const override;
    int depth() const { return static_cast<int>(routes_.size()); }

Q_SIGNALS:
    void routesChanged();

private:
    struct Entry {
        RouteSettings settings;
        QWidget* page;
    };
    std::optional<Route> routeFor(const QString& name, const platform::Value& arguments) const;
    void place(Route route);
    void removeAt(std::size_t index);
    bool change(const std::function<bool()>& step);

    RouteTable routeTable_;
    std::vector<Entry> routes_;
    bool changing_ = false;
    std::deque<std::function<bool()>> pending_;
};
