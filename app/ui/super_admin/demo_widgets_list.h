#pragma once

#include "app/model/quiz_question.h"
#include "app/widget/fields/field_dependencies.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

// The staff's page of the UI kit's controls in their variants and the quiz editor and
// player with one real public question, so a change to a shared control can be looked
// at in one place. New controls get a row in this file.
class DemoWidgetsList : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<bool> isStaff;
        // One random question published to everyone.
        std::function<QCoro::Task<platform::Expected<std::vector<QuizQuestion>>>()> loadPublicQuestion;
        // The address of the back end's demo animation, none when it cannot be had.
        std::function<QCoro::Task<std::optional<QString>>()> demoMediaAddress;
        // The quiz question editor and the quiz player, embedded in the page (the route
        // builds them: they belong to another feature).
        std::function<QWidget*(const QuizQuestion& question, QWidget* parent)> makeQuizEditor;
        std::function<QWidget*(const std::vector<QuizQuestion>& questions, int pauseAfterAnswerMs, QWidget* parent)>
            makeQuizPlayer;
        std::function<void(const QString& text)> showToast;
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait;
        FieldDependencies fields;
    };

    static constexpr int kQuizPauseMs = 500;
    static constexpr int kExpandableWords = 100;

    explicit DemoWidgetsList(Dependencies dependencies, QWidget* parent = nullptr);

    bool initialised() const { return initialised_; }
    const std::vector<QuizQuestion>& questions() const { return questions_; }
    // The random text the expandable row drew at the last rebuild.
    const QString& expandableText() const { return expandableText_; }
    // Draws the rows again (a new random text included). The quiz player is kept while
    // its question list is the same, so a redraw does not restart it.
    void rebuild();
    QWidget* quizPlayerWidget() const { return player_; }

private:
    void staffChanged(bool staff);
    void postInit();
    QWidget* drawItem(const QString& description, QWidget* content);
    QWidget* quizEditor();
    QWidget* quizPlayer();
    QWidget* switchRows();
    QWidget* expandable();
    QWidget* inputFields();
    QWidget* timeFields();
    QWidget* durationFields();
    QWidget* toggles();
    QWidget* buttons();
    QWidget* tags();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    bool staff_ = false;
    bool loading_ = false;
    bool initialised_ = false;
    std::vector<QuizQuestion> questions_;
    QString expandableText_;
    QPointer<QWidget> player_;
    QString playerKey_;
    QLabel* notStaff_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* items_ = nullptr;
};
