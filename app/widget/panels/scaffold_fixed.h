#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QWidget>

class QVBoxLayout;

// The frame of a page or a full-window dialog: app bar, body, bottom sheet (the
// offline bar) and bottom navigation, one below the other, with the floating action
// area laid over the body's bottom right. Every part is optional and taken.
class ScaffoldFixed : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor backgroundColour = KitColors::kSurface;
        QWidget* appBar = nullptr;
        QWidget* body = nullptr;
        QWidget* floatingActionButton = nullptr;
        QWidget* bottomNavigationBar = nullptr;
        QWidget* bottomSheet = nullptr;
        bool resizeToAvoidBottomInset = true;  // no on-screen keyboard on the desktop
    };

    explicit ScaffoldFixed(Options options, QWidget* parent = nullptr);

    QWidget* body() const { return options_.body; }
    QWidget* floatingActionButton() const { return options_.floatingActionButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFloating();

    Options options_;
    QWidget* bodyArea_ = nullptr;
};
