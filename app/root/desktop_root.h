#pragma once

#include <QWidget>

class GlobalsProvider;
class OfflineWidget;

// What the App's window shows: the page area and, beneath it, the offline bar.
class DesktopRoot : public QWidget {
    Q_OBJECT
public:
    DesktopRoot(GlobalsProvider& container, QWidget* parent = nullptr);

    OfflineWidget* offlineWidget() const { return offline_; }

private:
    OfflineWidget* offline_ = nullptr;
};
