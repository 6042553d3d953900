#include "app/ui/quizes/play_quiz_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/panel_close_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kPlayQuizPage = u"quiz"_s;

QLabel* playQuizLabel(const QString& name, QFont font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

void playQuizTint(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace

PlayQuizDialog::PlayQuizDialog(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_play_quiz_dialog"_s);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* head = new QHBoxLayout();
    counter_ = playQuizLabel(u"tid_quiz_counter"_s, KitFonts::regular(14), this);
    head->addWidget(counter_, 1);
    auto* close = new PanelCloseButton(u"tid_play_quiz_close"_s, this);
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(); });
    head->addWidget(close);
    column->addLayout(head);
    text_ = playQuizLabel(u"tid_quiz_question"_s, KitFonts::bold(20), this);
    column->addWidget(text_);
    answers_ = new QWidget(this);
    answersColumn_ = new QVBoxLayout(answers_);
    answersColumn_->setContentsMargins(0, 0, 0, 0);
    answersColumn_->setSpacing(8);
    column->addWidget(answers_);
    verdict_ = playQuizLabel(u"tid_quiz_verdict"_s, KitFonts::bold(16), this);
    column->addWidget(verdict_);
    column->addStretch(1);

    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    connect(pause_, &QTimer::timeout, this, &PlayQuizDialog::next);
    showQuestion();
}

void PlayQuizDialog::showQuestion() {
    answered_.reset();
    // Called by the pause's timer or the constructor, never from a button's own signal.
    for (QPushButton* button : answerButtons_) delete button;
    answerButtons_.clear();
    verdict_->clear();
    const int total = int(options_.questions.size());
    if (total == 0) {
        counter_->clear();
        text_->setText(locText(kPlayQuizPage, u"no_questions"_s));
        return;
    }
    if (finished()) {
        counter_->clear();
        text_->setText(
            StringExtensions::inject(StringExtensions::inject(locText(kPlayQuizPage, u"result"_s), right_), total));
        return;
    }
    const QuizQuestion& question = options_.questions[size_t(current_)];
    counter_->setText(StringExtensions::inject(
        StringExtensions::inject(locText(kPlayQuizPage, u"question_counter"_s), current_ + 1), total));
    text_->setText(question.questionText);
    for (int i = 0; i < question.answersOptions.size(); ++i) {
        auto* button = new QPushButton(question.answersOptions[i], answers_);
        button->setObjectName(u"tid_quiz_answer_"_s + QString::number(i));
        button->setMinimumHeight(40);
        connect(button, &QPushButton::clicked, this, [this, i] { answer(i); });
        answersColumn_->addWidget(button);
        answerButtons_.push_back(button);
    }
    if (!answerButtons_.empty()) answerButtons_.front()->setFocus();
}

void PlayQuizDialog::answer(int option) {
    if (finished() || answered_) return;
    const QuizQuestion& question = options_.questions[size_t(current_)];
    if (option < 0 || option >= question.answersOptions.size()) return;
    answered_ = option;
    if (question.correctAnswers.contains(question.answersOptions[option])) ++right_;
    showAnswer();
    pause_->start(std::max(0, options_.pauseAfterAnswerMs));
}

void PlayQuizDialog::showAnswer() {
    const QuizQuestion& question = options_.questions[size_t(current_)];
    const bool right = question.correctAnswers.contains(question.answersOptions[*answered_]);
    verdict_->setText(locText(kPlayQuizPage, right ? u"right_answer"_s : u"wrong_answer"_s));
    playQuizTint(verdict_, right ? KitColors::kGreen : KitColors::kRed);
    for (int i = 0; i < int(answerButtons_.size()); ++i) {
        QPushButton* button = answerButtons_[size_t(i)];
        button->setEnabled(false);
        // Marked in the text too: a disabled button's colours are the style's.
        if (question.correctAnswers.contains(question.answersOptions[i])) {
            playQuizTint(button, KitColors::kGreen);
            button->setText(u"\u2713 "_s + question.answersOptions[i]);
        } else if (i == *answered_) {
            playQuizTint(button, KitColors::kRed);
            button->setText(u"\u2717 "_s + question.answersOptions[i]);
        }
    }
}

void PlayQuizDialog::next() {
    if (!answered_ || finished()) return;
    pause_->stop();
    ++current_;
    showQuestion();
}

void PlayQuizDialog::closeDialog() {
    if (auto* layer = BlurredPopup::containing(this); layer && !layer->finished()) layer->finish();
}
