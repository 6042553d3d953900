#pragma once

#include <QWidget>

class GlobalsProvider;
class Navigator;
class WebAppStore;

// The web edition's root: its store and the navigator over the web route table,
// starting on "/splash". The desktop edition shows the desktop root instead.
class WebApp : public QWidget {
    Q_OBJECT
public:
    explicit WebApp(GlobalsProvider& container, QWidget* parent = nullptr);
    ~WebApp() override;

    Navigator* navigator() const { return navigator_; }
    WebAppStore& store() const { return *store_; }

private:
    GlobalsProvider& container_;
    WebAppStore* store_ = nullptr;
    Navigator* navigator_ = nullptr;
};
