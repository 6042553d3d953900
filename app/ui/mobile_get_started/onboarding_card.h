#pragma once

#include <QColor>
#include <QFrame>
#include <QWidget>

// A card of the wizard's children and activities steps: white, rounded, with a thin
// outline.
class OnboardingCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded area of one colour inside a card.
class OnboardingRoundedPanel : public QWidget {
public:
    OnboardingRoundedPanel(QColor color, qreal radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    qreal radius_;
};
