#pragma once

#include <QWidget>

// A widget that draws its own focus ring: it is painted again whenever it gains or loses
// the focus, so its paintEvent need only ask hasFocus().
class FocusRingWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }
};
