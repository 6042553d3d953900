#include "app/ui/quizes/edit_quiz_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/panel_close_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kEditQuizPage = u"quiz"_s;

QStringList editQuizLines(const QPlainTextEdit* edit) {
    QStringList lines;
    for (const QString& line : edit->toPlainText().split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !lines.contains(trimmed)) lines.append(trimmed);
    }
    return lines;
}

QPlainTextEdit* editQuizArea(const QString& name, const QString& text, QWidget* parent) {
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setObjectName(name);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(72);
    return edit;
}

// A media address comes from the staff's typing and is shown to every family: web
// addresses only, never a local path.
bool editQuizMediaAllowed(const QString& address) {
    if (address.size() > EditQuizDialog::kMaxMediaLength) return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

}  // namespace

const QStringList& EditQuizDialog::audiences() {
    static const QStringList all{u"ACCOUNT"_s, u"COMMUNITY"_s, u"PUBLIC"_s};
    return all;
}

EditQuizDialog::EditQuizDialog(Dependencies dependencies, QuizQuestion question, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), question_(std::move(question)) {
    setObjectName(u"tid_edit_quiz_dialog"_s);
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* head = new QHBoxLayout();
    auto* title = new QLabel(locText(kEditQuizPage, u"edit_title"_s), this);
    title->setFont(KitFonts::bold(20));
    head->addWidget(title, 1);
    auto* close = new PanelCloseButton(u"tid_edit_quiz_close"_s, this);
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(); });
    head->addWidget(close);
    column->addLayout(head);

    auto* form = new QFormLayout();
    type_ = new QLineEdit(question_.questionType, this);
    type_->setObjectName(u"tid_quiz_type"_s);
    form->addRow(locText(kEditQuizPage, u"question_type"_s), type_);
    text_ = editQuizArea(u"tid_quiz_text"_s, question_.questionText, this);
    form->addRow(locText(kEditQuizPage, u"question_text"_s), text_);
    options_ = editQuizArea(u"tid_quiz_options"_s, question_.answersOptions.join(u'\n'), this);
    form->addRow(locText(kEditQuizPage, u"answers_options"_s), options_);
    correct_ = editQuizArea(u"tid_quiz_correct"_s, question_.correctAnswers.join(u'\n'), this);
    form->addRow(locText(kEditQuizPage, u"correct_answers"_s), correct_);
    age_ = new QSpinBox(this);
    age_->setObjectName(u"tid_quiz_age"_s);
    age_->setRange(0, 18);
    age_->setSpecialValueText(u"-"_s);  // 0: for every age
    age_->setValue(int(std::clamp<qint64>(question_.kidAge.value_or(0), 0, 18)));
    form->addRow(locText(kEditQuizPage, u"kid_age"_s), age_);
    difficulty_ = new QLineEdit(question_.difficulty.value_or(QString()), this);
    difficulty_->setObjectName(u"tid_quiz_difficulty"_s);
    form->addRow(locText(kEditQuizPage, u"difficulty"_s), difficulty_);
    media_ = new QLineEdit(question_.mediaFile.value_or(QString()), this);
    media_->setObjectName(u"tid_quiz_media"_s);
    media_->setMaxLength(kMaxMediaLength);
    form->addRow(locText(kEditQuizPage, u"media_file"_s), media_);
    auto* audienceRow = new QWidget(this);
    auto* audienceLine = new QHBoxLayout(audienceRow);
    audienceLine->setContentsMargins(0, 0, 0, 0);
    for (const QString& audience : audiences()) {
        auto* box = new QCheckBox(audience, audienceRow);
        box->setObjectName(u"tid_quiz_audience_"_s + audience);
        box->setChecked(question_.publishedTo.contains(audience));
        audienceLine->addWidget(box);
        audienceBoxes_.push_back(box);
    }
    form->addRow(locText(kEditQuizPage, u"published_to"_s), audienceRow);
    column->addLayout(form);

    error_ = new QLabel(this);
    error_->setObjectName(u"tid_quiz_error"_s);
    error_->setWordWrap(true);
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, KitColors::kRed);
    error_->setPalette(palette);
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addWidget(new ProgressButton({.testId = u"global::cancel"_s,
                                           .onPressed = [this] { closeDialog(); },
                                           .style = ButtonStyles::SECONDARY(),
                                           .text = locText(u"global"_s, u"cancel"_s)},
                                          this),
                       1);
    buttons->addWidget(new ProgressButton({.testId = u"global::save"_s,
                                           .onPressed = [this] { submit(); },
                                           .style = ButtonStyles::PRIMARY(),
                                           .text = locText(u"global"_s, u"save"_s)},
                                          this),
                       1);
    column->addLayout(buttons);
}

std::variant<QuizQuestion, QString> EditQuizDialog::edited() const {
    QuizQuestion edited = question_;
    edited.questionType = type_->text().trimmed();
    edited.questionText = text_->toPlainText().trimmed();
    edited.answersOptions = editQuizLines(options_);
    edited.correctAnswers = editQuizLines(correct_);
    edited.kidAge = age_->value() > 0 ? std::optional<qint64>(age_->value()) : std::nullopt;
    const QString difficulty = difficulty_->text().trimmed();
    edited.difficulty = difficulty.isEmpty() ? std::nullopt : std::optional<QString>(difficulty);
    const QString media = media_->text().trimmed();
    edited.mediaFile = media.isEmpty() ? std::nullopt : std::optional<QString>(media);
    edited.publishedTo.clear();
    for (QCheckBox* box : audienceBoxes_)
        if (box->isChecked()) edited.publishedTo.append(box->text());

    if (edited.questionText.isEmpty()) return u"error_question_text"_s;
    if (edited.answersOptions.size() < 2) return u"error_answers"_s;
    if (edited.correctAnswers.isEmpty()) return u"error_correct_answers"_s;
    for (const QString& right : edited.correctAnswers)
        if (!edited.answersOptions.contains(right)) return u"error_correct_answers"_s;
    if (edited.mediaFile && !editQuizMediaAllowed(*edited.mediaFile)) return u"error_media"_s;
    return edited;
}

bool EditQuizDialog::submit() {
    const auto result = edited();
    if (const auto* error = std::get_if<QString>(&result)) {
        error_->setText(locText(kEditQuizPage, *error));
        error_->show();
        return false;
    }
    error_->hide();
    if (dependencies_.save) dependencies_.save(std::get<QuizQuestion>(result));
    closeDialog();
    return true;
}

void EditQuizDialog::closeDialog() {
    if (auto* layer = BlurredPopup::containing(this); layer && !layer->finished()) layer->finish();
}
