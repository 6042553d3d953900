#pragma once

#include "app/model/onboarding_entity.h"

#include <QWidget>

// The wizard's children step: one card per child with its name, age and daily times.
// Every edit goes through one of the record's editors and is handed to the wizard, which
// keeps the record; the step stores nothing itself.
class OnboardingKidsStep : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingKidsStep(OnboardingEntity record, QWidget* parent = nullptr);

    const OnboardingEntity& record() const { return record_; }
    // Shows each field's message; true when every field holds a valid value and no child
    // has more than a day of time.
    bool validate();

Q_SIGNALS:
    void recordChanged(const OnboardingEntity& record);

private:
    OnboardingEntity record_;
};
