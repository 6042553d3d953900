#include "app/routing/navigator.h"

Navigator::Navigator(RouteTable routeTable, QWidget* parent)
    : QStackedWidget(parent), routeTable_(std::move(routeTable)) {}

Navigator::~Navigator() = default;

std::optional<Navigator::Route> Navigator::routeFor(const QString& name, const platform::Value& arguments) const {
    if (!routeTable_) return std::nullopt;
    return routeTable_(RouteSettings{name, arguments});
}

void Navigator::place(Route route) {
    QWidget* page = route.build ? route.build() : nullptr;
    if (!page) page = new QWidget();
    addWidget(page);
    routes_.push_back({std::move(route.settings), page});
    setCurrentWidget(page);
}

void Navigator::removeAt(std::size_t index) {
    QWidget* page = routes_[index].page;
    routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(index));
    removeWidget(page);
    page->hide();
    // Taken off at once (a page without a parent is off the navigator and starts no
    // more navigations); destroyed later, as it may be the page whose handler asked
    // for this navigation.
    page->setParent(nullptr);
    page->deleteLater();
}

bool Navigator::change(const std::function<bool()>& step) {
    // A page being built (or a handler it starts) may ask for the next navigation:
    // that one follows when this one is done, so the stack is never changed midway.
    if (changing_) {
        pending_.push_back(step);
        return true;
    }
    changing_ = true;
    const bool changed = step();
    while (!pending_.empty()) {
        const auto next = pending_.front();
        pending_.pop_front();
        next();
    }
    changing_ = false;
    return changed;
}

bool Navigator::pushNamed(const QString& name, const platform::Value& arguments) {
    return change([this, name, arguments] {
        auto route = routeFor(name, arguments);
        if (!route) return false;
        if (route->overlay) {
            route->overlay(currentWidget() ? currentWidget() : this);
            return true;
        }
        place(std::move(*route));
        Q_EMIT routesChanged();
        return true;
    });
}

bool Navigator::replaceAll(const QString& name, const platform::Value& arguments) {
    return change([this, name, arguments] {
        auto route = routeFor(name, arguments);
        if (!route) return false;
        // The new page is built before the old ones go, as it is pushed over them.
        const std::size_t old = routes_.size();
        place(std::move(*route));
        for (std::size_t i = old; i > 0; --i) removeAt(i - 1);
        Q_EMIT routesChanged();
        return true;
    });
}

void Navigator::popUntilFirst() {
    change([this] {
        if (routes_.size() <= 1) return false;
        while (routes_.size() > 1) removeAt(routes_.size() - 1);
        setCurrentWidget(routes_.front().page);
        Q_EMIT routesChanged();
        return true;
    });
}

bool Navigator::maybePop() {
    if (changing_ || routes_.size() <= 1) return false;
    return change([this] {
        if (routes_.size() <= 1) return false;
        removeAt(routes_.size() - 1);
        setCurrentWidget(routes_.back().page);
        Q_EMIT routesChanged();
        return true;
    });
}

std::optional<RouteSettings> Navigator::currentSettings() const {
    if (routes_.empty()) return std::nullopt;
    return routes_.back().settings;
}

bool Navigator::anyRoute(const std::function<bool(const RouteSettings&)>& test) const {
    for (const auto& entry : routes_)
        if (test(entry.settings)) return true;
    return false;
}
