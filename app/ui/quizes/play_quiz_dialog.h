#pragma once

#include "app/model/quiz_answer.h"
#include "app/model/quiz_question.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "platform/core/expected.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class ProgressButton;
class QLabel;
class QTimer;
class QVBoxLayout;

// Plays quiz questions one step at a time: each step takes its answer, Next checks it and
// a banner says at once whether it was right; after the pause the next step comes, and
// the last one ends with a summary of right and wrong answers. Nothing is stored.
class PlayQuizDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Ten random public questions, for a dialog opened without questions.
        std::function<QCoro::Task<platform::Expected<std::vector<QuizQuestion>>>()> loadRandom;
        std::function<platform::Timestamp()> now;
        // The view of a question's picture or video (none: the icon stands in).
        std::function<QWidget*(QWidget* parent, const QString& url)> makeMedia;
        std::function<void(const QString& text)> showError;
    };
    struct Options {
        std::optional<std::vector<QuizQuestion>> questions;  // none: drawn at random
        int delayMs = 1000;
    };

    static constexpr int kRandomQuestions = 10;

    PlayQuizDialog(Dependencies dependencies, Options options, QWidget* parent = nullptr);

    bool loading() const { return !loaded_; }
    const std::vector<QuizQuestion>& questions() const { return questions_; }
    int currentIndex() const { return index_; }
    const QuizQuestion* currentQuestion() const;
    bool finished() const { return finished_; }
    // The banner's verdict; none while no banner shows.
    std::optional<bool> banner() const { return banner_; }
    bool pausing() const;
    bool buttonEnabled() const;
    // The answers in the order the questions were first shown.
    const std::vector<std::pair<QuizQuestion, QuizAnswer>>& answers() const { return answers_; }
    std::pair<int, int> rightAndWrong() const;

    // What the Next/Finish button does.
    void submit();
    // What the pause's timer ends with (tests call it after moving the clock).
    void endPause();

    // The check: the same texts, in any order, element by element (case and blanks count).
    static bool isRight(const QuizQuestion& question, const QuizAnswer& answer);
    static bool wasAnswered(const QuizQuestion& question, const QuizAnswer& answer);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void loaded(std::vector<QuizQuestion> questions);
    QuizAnswer& getAnswer(const QuizQuestion& question);
    void finishPause();
    void redraw();
    void drawStep();
    QWidget* drawSummary();
    QWidget* drawMedia(const QuizQuestion& question, char16_t glyph, QWidget* parent);
    void drawBanner();
    void closeDialog();

    Dependencies dependencies_;
    Options options_;
    bool started_ = false;
    bool loaded_ = false;
    std::vector<QuizQuestion> questions_;
    std::vector<std::pair<QuizQuestion, QuizAnswer>> answers_;
    int index_ = 0;
    bool finished_ = false;
    std::optional<bool> banner_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> spinner_;
    QPointer<BasicDialogHead> head_;
    QPointer<StepWiseNavigator> navigator_;
    QPointer<QWidget> step_;
    QVBoxLayout* stepColumn_ = nullptr;
    QLabel* bannerLabel_ = nullptr;
    ProgressButton* button_ = nullptr;
    QTimer* pause_ = nullptr;
};
