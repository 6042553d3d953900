#pragma once

#include <QWidget>

// The page that picks who uses this computer. Only names itself until its screen is built.
class DesktopSelectUserView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSelectUserView(QWidget* parent = nullptr);
};
