#pragma once

#include "app/model/onboarding_entity.h"

#include <QWidget>

#include <vector>

class OnboardingKidCard;
class ProgressButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The wizard's children step: one card per child with its name, age and daily times.
// Every edit goes through one of the record's editors and is handed to the wizard, which
// keeps the record; the step stores nothing itself.
class OnboardingKidsStep : public QWidget {
    Q_OBJECT
public:
    // Ages offered for a child: "N/A" (no age), then 2 to 10.
    static constexpr int kNoAge = -1;
    static constexpr int kMinAge = 2;
    static constexpr int kMaxAge = 10;

    explicit OnboardingKidsStep(OnboardingEntity record, QWidget* parent = nullptr);
    ~OnboardingKidsStep() override;

    const OnboardingEntity& record() const { return record_; }
    // The wizard's record, when it changes it from elsewhere.
    void setRecord(OnboardingEntity record);
    // Shows each field's message; true when every field holds a valid value and no child
    // has more than a day of time.
    bool validate();

Q_SIGNALS:
    void recordChanged(const OnboardingEntity& record);

private:
    friend class OnboardingKidCard;

    // Keeps the record an editor made, shows it and hands it to the wizard.
    void edit(OnboardingEntity record);
    void showRecord();
    static int currentYear();

    OnboardingEntity record_;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    ProgressButton* addChild_ = nullptr;
    QLabel* noKids_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    // In the record's order; a card stays while its child does, so typing keeps its focus.
    std::vector<OnboardingKidCard*> cards_;
};
