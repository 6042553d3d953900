#pragma once

#include <QWidget>

// The page that finishes an onboarding in the browser. Only names itself until its screen is built.
class OnboardingFinishWeb : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingFinishWeb(QWidget* parent = nullptr);
};
