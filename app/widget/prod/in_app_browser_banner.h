#pragma once

#include <QWidget>

// The wrapper the web edition's root puts around the page its router shows. It shows the
// page unchanged; without a page it is an empty area.
class InAppBrowserBanner : public QWidget {
    Q_OBJECT
public:
    explicit InAppBrowserBanner(QWidget* page = nullptr, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }

private:
    QWidget* page_ = nullptr;
};
