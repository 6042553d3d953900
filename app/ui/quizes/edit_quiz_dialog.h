#pragma once

#include "app/model/quiz_question.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The staff's editor of one quiz question: its type, text, answers, right answers, age,
// difficulty, media address and audiences. Save checks the question and hands it on;
// Cancel and the close icon leave it unchanged.
class EditQuizDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<void(const QuizQuestion&)> save;
    };

    // The audiences a question can be published to.
    static const QStringList& audiences();
    // The longest media address kept.
    static constexpr int kMaxMediaLength = 2048;

    EditQuizDialog(Dependencies dependencies, QuizQuestion question, QWidget* parent = nullptr);

    // The question as edited, or the text key of what is wrong with it.
    std::variant<QuizQuestion, QString> edited() const;
    // Checks and saves the question (what the Save button does); false when it is refused.
    bool submit();

private:
    void closeDialog();

    Dependencies dependencies_;
    QuizQuestion question_;
    QLineEdit* type_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QPlainTextEdit* options_ = nullptr;
    QPlainTextEdit* correct_ = nullptr;
    QSpinBox* age_ = nullptr;
    QLineEdit* difficulty_ = nullptr;
    QLineEdit* media_ = nullptr;
    std::vector<QCheckBox*> audienceBoxes_;
    QLabel* error_ = nullptr;
};
