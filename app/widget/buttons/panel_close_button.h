#pragma once

#include <QPushButton>

// The flat "close" cross in a panel's title row, named for assistive tools in the
// current language. The owner connects `clicked` to what closing means for it.
class PanelCloseButton : public QPushButton {
public:
    PanelCloseButton(const QString& objectName, QWidget* parent);
};
