#pragma once

#include "app/model/quiz_question.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// Plays quiz questions one by one: a tap on an answer shows whether it was right (and
// the right answers), and after the given pause the next question comes; the last one
// ends with the score.
class PlayQuizDialog : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::vector<QuizQuestion> questions;
        int pauseAfterAnswerMs = 1000;
    };

    explicit PlayQuizDialog(Options options, QWidget* parent = nullptr);

    int currentQuestion() const { return current_; }
    bool answered() const { return answered_.has_value(); }
    bool finished() const { return current_ >= int(options_.questions.size()); }
    int rightAnswers() const { return right_; }
    // Takes an answer to the current question (what a tap on its button does).
    void answer(int option);
    // Moves on after an answer: the pause's timer calls it.
    void next();

private:
    void showQuestion();
    void showAnswer();
    void closeDialog();

    Options options_;
    int current_ = 0;
    int right_ = 0;
    std::optional<int> answered_;
    QLabel* counter_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* verdict_ = nullptr;
    QWidget* answers_ = nullptr;
    QVBoxLayout* answersColumn_ = nullptr;
    std::vector<QPushButton*> answerButtons_;
    QTimer* pause_ = nullptr;
};
