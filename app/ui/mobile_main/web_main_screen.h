#pragma once

#include <QWidget>

// The web edition's main screen; it follows the page request. Only names itself until its screen is built.
class WebMainScreen : public QWidget {
    Q_OBJECT
public:
    explicit WebMainScreen(QWidget* parent = nullptr);
};
