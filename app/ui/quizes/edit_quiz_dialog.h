#pragma once

#include "app/model/quiz_question.h"
#include "app/services/file_picker.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/fields/checkbox_field.h"
#include "platform/core/expected.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The changes the quiz editor makes, each on a copy of the question (tests run them as
// tables; the dialog applies them to its own copy).
namespace QuizEdits {
QuizQuestion quizTypeChanged(const QuizQuestion& quiz, QuizQuestionType type);
QuizQuestion questionChanged(const QuizQuestion& quiz, const QString& text);
QuizQuestion inputAnswerChanged(const QuizQuestion& quiz, const QString& text);
QuizQuestion answerChanged(const QuizQuestion& quiz, int index, const QString& newText, const QString& oldText);
QuizQuestion checkCorrectAnswer(const QuizQuestion& quiz, bool checked, const QString& text);
QuizQuestion deleteAnswer(const QuizQuestion& quiz, int index);
QuizQuestion addAnswersOption(const QuizQuestion& quiz);
QuizQuestion kidAgeChanged(const QuizQuestion& quiz, const std::vector<qint64>& ages);
QuizQuestion difficultyChanged(const QuizQuestion& quiz, QuizDifficulty difficulty);

struct Validation {
    bool valid = false;
    std::optional<QString> message;  // a key of page "quizzes"
};
Validation validate(const QuizQuestion& quiz);
}  // namespace QuizEdits

// The staff's editor of one quiz question: its type, text, options and right answers (or
// the typed answer), a picture or video, the children's ages and the difficulty. It
// writes nothing: it closes with the edited question (its own copy) after Save and with
// nothing after Cancel, so the caller's record is never changed.
class EditQuizDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<platform::Timestamp()> now;
        bool isStaff = false;
        // The picture or video chosen; none when nothing was.
        std::function<QCoro::Task<platform::Expected<std::optional<PlatformFile>>>()> pickMedia;
        // Stores the file as "quiz/<name>.<extension>" and gives its download address.
        std::function<QCoro::Task<platform::Expected<QString>>(PlatformFile file, QString name)> uploadMedia;
        std::function<QWidget*(QWidget* parent, const QString& url)> makeMedia;
        std::function<void(const QString& text)> showError;
    };

    EditQuizDialog(Dependencies dependencies, QuizQuestion quiz, QWidget* parent = nullptr);

    const QuizQuestion& quiz() const { return quiz_; }
    const std::optional<QString>& validationMessage() const { return message_; }
    bool uploading() const { return uploading_; }
    bool canSave() const;
    BasicDialogHead* head() const { return head_; }

    // The handlers, as the fields call them.
    void onQuizTypeChanged(QuizQuestionType type);
    void onQuestionChanged(const QString& text);
    void onInputAnswerChanged(const QString& text);
    void onAnswerChanged(int index, const QString& newText, const QString& oldText);
    void onCheckCorrectAnswer(bool checked, const QString& text);
    void onDeleteAnswer(int index);
    void onAddAnswersOption();
    void onKidAgeChanged(const std::vector<qint64>& ages);
    void onDifficultyChanged(QuizDifficulty difficulty);
    void uploadImage();
    // Save: the question closes the dialog as its result.
    bool submit();

private:
    // `rebuild`: the form's shape changed (type, rows, media); else only its state.
    void apply(QuizQuestion changed, bool rebuild);
    void buildForm();
    QWidget* buildAnswerBlock(QWidget* parent);
    void refreshState();

    Dependencies dependencies_;
    const bool isNew_;
    QuizQuestion quiz_;
    bool uploading_ = false;
    std::optional<QString> message_;
    QPointer<BasicDialogHead> head_;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> form_;
    QLabel* error_ = nullptr;
    std::vector<QPointer<CheckboxField>> rightBoxes_;
};
