#pragma once

#include "app/enum/learning_card_status.h"
#include "app/ui/mobile_main/dashboard_screen/learning_card_progress.h"

#include <QWidget>

class ProgressButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The sheet that walks a parent through one learning card, one step at a time. Its
// last step records the card's progress; a finished card (HISTORY) only closes.
class StepsWidget : public QWidget {
    Q_OBJECT
public:
    StepsWidget(LearningCardProgress progress, Account account, LearningCard card, LearningCardStatus status,
                int firstStep = 0, QWidget* parent = nullptr);

    int currentStep() const { return step_; }
    // The header's title and the main button's label, as shown.
    QString headerTitle() const;
    QString mainButtonText() const;
    // What follows the last step of a card with a completing action.
    void doAction(LearningActionEnum action);

private:
    void rebuild();
    void next();
    void back();
    void close();
    bool isLast() const { return step_ + 1 >= int(card_.steps.size()); }

    LearningCardProgress progress_;
    Account account_;
    LearningCard card_;
    LearningCardStatus status_;
    int step_ = 0;
    QLabel* title_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* buttons_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    ProgressButton* main_ = nullptr;
};
