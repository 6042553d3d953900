#pragma once

#include <QWidget>

// The account settings of the web edition, on their general section. Only names itself until its screen is built.
class AccountSettingsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettingsScreenMobileWeb(QWidget* parent = nullptr);
};
