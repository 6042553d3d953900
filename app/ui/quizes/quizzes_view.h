#pragma once

#include "app/model/quiz_question.h"
#include "app/ui/quizes/edit_quiz_dialog.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class MaterialTabsNew;

// The staff's page of the quiz bank: one table per audience (public, community,
// accounts), live; add, edit, delete and play questions, play a random quiz, and review
// the community's proposals (approve: a public copy; reject: the proposal withdrawn).
// Every write is awaited: its toast says whether it went through.
class QuizzesView : public QWidget {
    Q_OBJECT
public:
    using Write = std::function<QCoro::Task<platform::Expected<void>>(QuizQuestion question)>;
    struct Dependencies {
        // The questions of one audience, newest first, live.
        std::function<platform::Subscription(QString audience, std::function<void(std::vector<QuizQuestion>)>)>
            questions;
        Write save;
        Write remove;
        std::function<QCoro::Task<platform::Expected<std::vector<QuizQuestion>>>()> randomQuestions;
        std::function<platform::Timestamp()> now;
        EditQuizDialog::Dependencies editor;
        PlayQuizDialog::Dependencies player;
        std::function<void(const QString& text, bool error)> toast;
        AdvancedTableWidget::Dependencies table;
    };

    static constexpr int kPauseMs = 500;

    explicit QuizzesView(Dependencies dependencies, QWidget* parent = nullptr);
    ~QuizzesView() override;

    // The audiences of the tabs, in order.
    static const QStringList& audiences();
    MaterialTabsNew* tabs() const { return tabs_; }
    AdvancedTableWidget* table() const;

    // The row actions and the public tab's buttons.
    void addQuiz();
    void showEditDialog(const QuizQuestion& question);
    void deleteQuiz(const QuizQuestion& question);
    void playQuiz(const QuizQuestion& question);
    void playRandomQuiz();
    void approveCommunity(const QuizQuestion& question);
    void rejectCommunity(const QuizQuestion& question);

    // The approved public copy of a community question at `now`.
    static QuizQuestion approvedCopy(const QuizQuestion& question, const platform::Timestamp& now);
    static QuizQuestion withoutCommunity(const QuizQuestion& question);

private:
    QWidget* drawTable(const QString& audience);
    QWidget* actions(QWidget* parent, const QuizQuestion& question);
    void openPlayer(std::vector<QuizQuestion> questions);
    // Awaits `write`, then the success toast `done` or the failure's own.
    void afterWrite(QCoro::Task<platform::Expected<void>> write, QString done);
    void toast(const QString& text, bool error = false);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    MaterialTabsNew* tabs_ = nullptr;
};
