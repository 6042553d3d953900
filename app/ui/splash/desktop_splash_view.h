#pragma once

#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

// The desktop's first page: loads the texts, then goes on to the sign-in page when
// nobody is signed in, else to the post-login check.
class DesktopSplashView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<void>()> syncTexts;
        std::function<bool()> signedIn;
        std::function<void(const QString& route)> replaceTo;
    };
    explicit DesktopSplashView(Dependencies dependencies, QWidget* parent = nullptr);

private:
    Dependencies dependencies_;
};
