#pragma once

#include <QWidget>

// The web edition's start page. Only names itself until its screen is built.
class WebSplashView : public QWidget {
    Q_OBJECT
public:
    explicit WebSplashView(QWidget* parent = nullptr);
};
