#pragma once

#include <QWidget>

class QScreen;

// The picture that covers a screen other than the main one while the computer is locked:
// a light gradient with the program's icon, "Screen locked by Kestrova" and a short blue
// bar, centred. Made as a frameless, top-most window on one screen, covering it whole.
class LockScreenView : public QWidget {
    Q_OBJECT
public:
    explicit LockScreenView(QScreen* screen);

protected:
    void paintEvent(QPaintEvent* event) override;
};
