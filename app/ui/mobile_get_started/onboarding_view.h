#pragma once

#include <QWidget>

// The onboarding wizard. Only names itself until its screen is built.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingView(QWidget* parent = nullptr);
};
