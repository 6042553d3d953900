/*
 * Runs a quiz from loading to summary. Questions come with the options or from loadRandom on first
 * show, and loaded() then swaps the spinner for the real form. From there submit() stores the
 * verdict and starts a timer, and finishPause() moves to the next question or to the summary.
 * drawStep() rebuilds the widgets of the current step, while redraw() only refreshes title, step
 * marks, button and banner, so the input handlers call redraw() and keep the user's fields alive.
 * The state they share is index_, finished_, banner_ and the answer records, which getAnswer()
 * creates on demand.
 */
#include "app/ui/quizes/play_quiz_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/list_utils.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/fields/checkbox_group_field.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/material_icons.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kPlayQuizInfoGlyph = 0xe88e;      // info
constexpr char16_t kPlayQuizQuestionGlyph = 0xe8fd;  // help_outline
constexpr char16_t kPlayQuizHelpGlyph = 0xe887;      // help
constexpr char16_t kPlayQuizThumbUpGlyph = 0xe8dc;   // thumb_up

QString playQuizText(const QString& key) { return locText(u"quizzes"_s, key); }

// The glyph is drawn as text in the icon font, so its size comes from the font and its colour from
// the palette's WindowText role.
QLabel* playQuizIcon(const QString& id, char16_t glyph, int size, const QColor& color, QWidget* parent) {
    auto* icon = new QLabel(MaterialIcons::glyph(glyph), parent);
    icon->setObjectName(id);
    icon->setFont(MaterialIcons::font(size));
    QPalette colours = icon->palette();
    colours.setColor(QPalette::WindowText, color);
    icon->setPalette(colours);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// The answer's banner: the verdict on a rounded box of its colour, or an empty space.
class PlayQuizBanner : public QLabel {
public:
    explicit PlayQuizBanner(QWidget* parent) : QLabel(parent) {
        setObjectName(u"tid_quiz_banner"_s);
        setAlignment(Qt::AlignCenter);
        // The height is fixed, so the form does not jump when the verdict appears or goes.
        setFixedHeight(30);
        setFont(KitFonts::bold(20));
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, KitColors::kOnColour);
        setPalette(colours);
    }
    // Without a verdict the text is cleared whatever was passed in. The explicit update() repaints
    // the box even when the text stays the same.
    void setVerdict(std::optional<bool> right, const QString& text) {
        right_ = right;
        setText(right ? text : QString());
        update();
    }

protected:
    // The box is painted before the base class paints, so the text lies on top of it. With no
    // verdict nothing is filled and the label stays blank.
    void paintEvent(QPaintEvent* event) override {
        if (right_) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(box, *right_ ? KitColors::kGreen : KitColors::kRed);
        }
        QLabel::paintEvent(event);
    }

private:
    std::optional<bool> right_;
};

// The summary's pie: a green slice for the right answers, a red one for the wrong ones,
// each titled with its count.
class PlayQuizPie : public QWidget {
public:
    PlayQuizPie(int right, int wrong, QWidget* parent) : QWidget(parent), right_(right), wrong_(wrong) {
        setObjectName(u"tid_quiz_summary_pie"_s);
        setFixedHeight(200);
        setMinimumWidth(200);
        // The pie is only painted, so the counts are also given as text for screen readers, such
        // as "3 / 1".
        setAccessibleName(QString::number(right_) + u" / "_s + QString::number(wrong_));
    }

protected:
    // Qt measures pie angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 90 * 16 puts the first slice at the top, and negative spans run clockwise. With
    // 3 right and 1 wrong, green starts at 1440 and spans -4320, then red starts at -2880 and
    // spans -1440, which closes the circle at the top.
    void paintEvent(QPaintEvent*) override {
        const int total = right_ + wrong_;
        // With nothing counted there is no pie, and the divisions by total below are never
        // reached.
        if (total <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The square takes the shorter side less 8 pixels, which leaves at least 4 pixels free
        // around the circle.
        const int side = std::min(width(), height()) - 8;
        const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        QFont font = KitFonts::bold(16);
        painter.setFont(font);
        int start = 90 * 16;
        qreal startDegrees = 90;
        for (const auto& [count, colour] : {std::pair{right_, KitColors::kGreen}, std::pair{wrong_, KitColors::kRed}}) {
            if (count <= 0) continue;
            const int span = -int(std::lround(360.0 * 16 * count / total));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            // When one count is the whole total, the other one was skipped as zero. The slice is
            // then a full circle, and its number goes in the middle instead of off to one side.
            if (count == total) painter.drawEllipse(box);
            else painter.drawPie(box, start, span);
            // The number sits halfway along its slice, at 0.3 of the side from the centre, which
            // is 0.6 of the radius. For 3 of 4 the angle is 90 - 135 = -45 degrees. The sine is
            // negated because y grows downwards on screen, so this label lands to the lower right.
            const qreal middle = qDegreesToRadians(startDegrees - 180.0 * count / total);
            const QPointF centre = box.center() + QPointF(std::cos(middle), -std::sin(middle)) * side * 0.3;
            painter.setPen(KitColors::kOnColour);
            const QRectF label(centre - QPointF(30, 12), QSizeF(60, 24));
            painter.drawText(count == total ? box : label, Qt::AlignCenter, QString::number(count));
            start += span;
            startDegrees -= 360.0 * count / total;
        }
    }

private:
    int right_;
    int wrong_;
};

}  // namespace

// Builds only the spinner and the pause timer; the form itself waits for loaded(). When the
// options carry questions, loaded() runs right here, so the dialog has its first step before it is
// shown.
PlayQuizDialog::PlayQuizDialog(Dependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), options_(std::move(options)) {
    setObjectName(u"tid_play_quiz_dialog"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new ProgressButton({.testId = u"tid_play_quiz_loading"_s,
                                        .style = ButtonStyles::PRIMARY_WHITE(),
                                        .busy = true,
                                        .spinnerColor = KitColors::kPrimary,
                                        .height = 50,
                                        .width = 50},
                                       this);
    spinner->setEnabled(false);
    spinner_ = spinner;
    column_->addWidget(spinner, 0, Qt::AlignCenter);
    // The timer must exist before loaded() is called, because redraw() asks buttonEnabled(), which
    // reads the timer through pausing().
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    connect(pause_, &QTimer::timeout, this, [this] { finishPause(); });
    // Questions given: nothing to wait for.
    if (options_.questions) loaded(*options_.questions);
}

// A widget can be shown more than once, for example after being hidden. The two flags make sure
// the questions are drawn at random once at most, and not at all when they were given.
void PlayQuizDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_ && !loaded_) start();
}

// Each path ends in loaded(). A missing loader or a failed load gives an empty list, so the dialog
// shows the "quiz is empty" text instead of spinning forever.
void PlayQuizDialog::start() {
    started_ = true;
    if (!dependencies_.loadRandom) {
        loaded({});
        return;
    }
    guarded(this, dependencies_.loadRandom(), [this](const platform::Expected<std::vector<QuizQuestion>>& drawn) {
        if (!drawn) {
            if (dependencies_.showError) dependencies_.showError(drawn.error().message);
            loaded({});
            return;
        }
        loaded(*drawn);
    });
}

// The pointer leads into questions_ and is null when the list is empty. Callers treat null as
// "nothing to play".
const QuizQuestion* PlayQuizDialog::currentQuestion() const {
    if (index_ < 0 || index_ >= int(questions_.size())) return nullptr;
    return &questions_[std::size_t(index_)];
}

void PlayQuizDialog::loaded(std::vector<QuizQuestion> questions) {
    loaded_ = true;
    questions_ = std::move(questions);
    if (spinner_) {
        // deleteLater() waits for the event loop, so the spinner is hidden first to leave the
        // screen at once.
        spinner_->hide();
        spinner_->deleteLater();
    }
    spinner_ = nullptr;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    if (!questions_.empty()) {
        QStringList steps;
        // Steps are numbered from one for the reader: three questions give "#1", "#2" and "#3".
        for (int i = 0; i < int(questions_.size()); ++i) steps.append(u"#"_s + QString::number(i + 1));
        navigator_ = new StepWiseNavigator(steps, 0, body);
        navigator_->setObjectName(u"tid_quiz_steps"_s);
        column->addWidget(navigator_);
    }
    auto* stepHolder = new QWidget(body);
    stepColumn_ = new QVBoxLayout(stepHolder);
    stepColumn_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stepHolder, 1);
    // The banner sits beside the step holder and not inside it, so it outlives the steps that
    // drawStep() deletes.
    bannerLabel_ = new PlayQuizBanner(body);
    column->addWidget(bannerLabel_);

    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 24);
    button_ = new ProgressButton({.testId = u"tid_quiz_submit"_s,
                                  .onPressed = [this] { submit(); },
                                  .style = ButtonStyles::PRIMARY(),
                                  .text = locText(u"global"_s, u"tid_next"_s),
                                  .width = 320},
                                 bar);
    row->addStretch();
    row->addWidget(button_);
    row->addStretch();

    head_ = new BasicDialogHead(body, {.title = QString(), .style = AppStyleEnum::CHILD_STYLE, .bottomBar = bar}, this);
    head_->setSubmitButton(button_);
    // Esc is the frame's close: no answers handed back.
    head_->setEscapeAction([this] {
        if (head_) head_->closeWith();
    });
    column_->addWidget(head_);
    drawStep();
    redraw();
}

// Finds the record by comparing questions, so entries that compare equal share one record. A
// missing record is added with the current time, or a default timestamp when no clock was given.
// Adding can move the vector's contents, so use the returned reference at once and do not keep it
// across another call.
QuizAnswer& PlayQuizDialog::getAnswer(const QuizQuestion& question) {
    for (auto& entry : answers_)
        if (entry.first == question) return entry.second;
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    answers_.emplace_back(question, QuizAnswer::newInstance(question.id, now));
    return answers_.back().second;
}

bool PlayQuizDialog::isRight(const QuizQuestion& question, const QuizAnswer& answer) {
    return arraysAreEqual(question.correctAnswers, answer.answers);
}

bool PlayQuizDialog::wasAnswered(const QuizQuestion& question, const QuizAnswer& answer) {
    switch (question.questionType) {
    case QuizQuestionType::SELECT_ONE:
    case QuizQuestionType::SELECT_MULTIPLE: return !answer.answers.isEmpty();
    // A field that was typed in and then cleared leaves a list holding one empty string, so the
    // list being non-empty is not enough. A single blank does count as an answer.
    case QuizQuestionType::INPUT_TEXT: return !answer.answers.isEmpty() && !answer.answers.front().isEmpty();
    case QuizQuestionType::INFORMATION: return true;
    }
    return true;
}

bool PlayQuizDialog::pausing() const { return pause_->isActive(); }

// With no question, or after the last one, the button closes the dialog and so stays enabled.
// Otherwise it needs an answer to the current step.
bool PlayQuizDialog::buttonEnabled() const {
    const QuizQuestion* question = currentQuestion();
    if (!question || finished_) return true;
    // A second press during the pause would check the same step again.
    if (banner_ || pausing()) return false;
    for (const auto& entry : answers_)
        if (entry.first == *question) return wasAnswered(*question, entry.second);
    // A question without a record is judged as an empty answer, which only an information step
    // passes. The lookup does not use getAnswer(), since that would add a record from a const
    // query.
    return wasAnswered(*question, QuizAnswer{});
}

// Counts the verdicts that submit() has stored. The two tests are separate so that a record with
// no verdict yet falls on neither side.
std::pair<int, int> PlayQuizDialog::rightAndWrong() const {
    int right = 0;
    int wrong = 0;
    for (const auto& entry : answers_) {
        if (entry.second.correct == true) ++right;
        if (entry.second.correct == false) ++wrong;
    }
    return {right, wrong};
}

// The one button has two jobs: it closes the dialog when the quiz is over or empty, and otherwise
// checks the current step. The step does not change here; that happens in finishPause() when the
// timer ends.
void PlayQuizDialog::submit() {
    if (!loaded_) return;
    const QuizQuestion* question = currentQuestion();
    if (finished_ || !question) {
        closeDialog();
        return;
    }
    if (!buttonEnabled()) return;
    const QuizQuestion current = *question;
    QuizAnswer& answer = getAnswer(current);
    const bool right = isRight(current, answer);
    // answer is a reference into answers_, so this assignment puts the verdict into the stored
    // record that the summary counts.
    answer = answer.copyWith(right);
    // Information steps have nothing to judge, so they show no banner, yet they go through the
    // same pause.
    if (current.questionType != QuizQuestionType::INFORMATION) banner_ = right;
    // The timer has to start before redraw(). An information step sets no banner, so the running
    // timer is all that disables its button. A negative delay is raised to 0, and even then the
    // step changes only once the event loop runs.
    pause_->start(std::max(0, options_.delayMs));
    redraw();
}

void PlayQuizDialog::endPause() {
    // Only a running pause ends: its timer may have ended it already.
    if (!pause_->isActive()) return;
    // Stopping first keeps the timer from firing a second time and skipping a question. It also
    // lets redraw() enable the button again, which it would not do while the timer is active.
    pause_->stop();
    finishPause();
}

// Reached from the timer or from endPause(). The banner is cleared before redraw(), because a
// verdict still set would keep the button disabled.
void PlayQuizDialog::finishPause() {
    if (!loaded_ || finished_) return;
    banner_.reset();
    // With three questions index_ goes 0, 1, 2. The pause after the third sets finished_ and
    // leaves index_ at 2, so the title keeps the last number during the summary.
    if (questions_.empty() || index_ >= int(questions_.size()) - 1) {
        finished_ = true;
    } else {
        ++index_;
    }
    drawStep();
    redraw();
}

// Brings everything outside the step in line with the state. It leaves the step's own widgets
// alone, so it can be called on each keystroke.
void PlayQuizDialog::redraw() {
    if (!head_) return;
    // The inner call puts in the question's number and the outer one the total: on the second of
    // five these are 2 and 5. An empty quiz gives 0 and 0.
    const QString title = StringExtensions::inject(
        StringExtensions::inject(playQuizText(u"question_x_out_of_x"_s), questions_.empty() ? 0 : index_ + 1),
        int(questions_.size()));
    head_->setTitle(title);
    // The label is looked up by its object name, so if that name changes this line does nothing
    // and reports nothing.
    if (auto* label = head_->findChild<QLabel*>(u"dialog_title"_s)) label->setText(title);
    // After the last question the step is set to the number of questions, one past the last index.
    if (navigator_) navigator_->setCurrentStep(finished_ ? int(questions_.size()) : index_);
    button_->setLabel(locText(u"global"_s, finished_ ? u"tid_finish"_s : u"tid_next"_s));
    button_->setEnabled(buttonEnabled());
    drawBanner();
}

void PlayQuizDialog::drawBanner() {
    // The member is declared as a plain QLabel because the banner class is local to this source.
    // The cast relies on loaded() creating a PlayQuizBanner and nothing else being assigned.
    static_cast<PlayQuizBanner*>(bannerLabel_)
        ->setVerdict(banner_, banner_ ? playQuizText(*banner_ ? u"answer_correct"_s : u"answer_wrong"_s) : QString());
}

// The icon stands in when the question has no file, when there is no makeMedia, and when makeMedia
// returns null.
QWidget* PlayQuizDialog::drawMedia(const QuizQuestion& question, char16_t glyph, QWidget* parent) {
    if (question.mediaFile && dependencies_.makeMedia) {
        if (QWidget* media = dependencies_.makeMedia(parent, *question.mediaFile)) {
            media->setFixedHeight(150);
            return media;
        }
    }
    return playQuizIcon(u"tid_quiz_step_icon"_s, glyph, 64, KitColors::kGreen, parent);
}

void PlayQuizDialog::drawStep() {
    // The old step is deleted at once and not later, so two steps never share the column. For that
    // reason do not call drawStep() from a handler of a widget inside the step: it would be
    // destroyed while its handler still runs.
    if (step_) delete step_.data();
    auto* step = new QWidget;
    step_ = step;
    stepColumn_->addWidget(step);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (finished_) {
        column->addWidget(drawSummary());
        return;
    }
    const QuizQuestion* question = currentQuestion();
    if (!question) {
        column->addWidget(TextT(u"tid_quiz_empty"_s, playQuizText(u"quiz_is_empty"_s), TextStyle{.fontSize = 16}, step));
        return;
    }
    // The handlers below capture this copy by value and use it to find the record again, so they
    // hold no pointer into questions_.
    const QuizQuestion current = *question;
    const char16_t glyph = current.questionType == QuizQuestionType::INFORMATION ? kPlayQuizInfoGlyph
                           : current.questionType == QuizQuestionType::INPUT_TEXT ? kPlayQuizHelpGlyph
                                                                                   : kPlayQuizQuestionGlyph;
    column->addWidget(drawMedia(current, glyph, step));
    auto* text = new MarkdownText(current.questionText,
                                  {.textStyle = TextStyle{.fontSize = 15}, .alignment = Qt::AlignTop | Qt::AlignLeft},
                                  step);
    text->setObjectName(u"tid_quiz_question"_s);
    column->addWidget(text);
    getAnswer(current);  // the record's time is when the step was first shown

    switch (current.questionType) {
    case QuizQuestionType::SELECT_ONE: {
        std::vector<std::pair<QString, QString>> options;
        // The option's text is both value and label, so the stored answer can be compared directly
        // with the question's correct answers.
        for (const QString& option : current.answersOptions) options.emplace_back(option, option);
        auto* group = new CheckboxGroupField<QString>(
            {.options = options,
             .onChanged =
                 [this, current](const std::optional<QString>& chosen) {
                     QuizAnswer& answer = getAnswer(current);
                     // One choice replaces the other. When nothing is chosen the list stays empty,
                     // and redraw() disables the button again.
                     answer.answers.clear();
                     if (chosen) answer.answers.append(*chosen);
                     redraw();
                 }},
            step);
        group->setObjectName(u"tid_quiz_choices"_s);
        column->addWidget(group);
        break;
    }
    case QuizQuestionType::SELECT_MULTIPLE: {
        for (int i = 0; i < current.answersOptions.size(); ++i) {
            const QString option = current.answersOptions[i];
            auto* row = new CheckboxTextField({.value = false,
                                               .onChanged =
                                                   [this, current, option](bool checked) {
                                                       // Answers are stored in the order they were ticked:
                                                       // B and then A gives B, A. That does not matter,
                                                       // since the check ignores order.
                                                       QuizAnswer& answer = getAnswer(current);
                                                       if (checked) answer.answers.append(option);
                                                       else answer.answers.removeOne(option);
                                                       redraw();
                                                   },
                                               .label = option},
                                              step);
            row->setObjectName(u"tid_quiz_option_"_s + QString::number(i));
            column->addWidget(row);
        }
        break;
    }
    case QuizQuestionType::INPUT_TEXT: {
        const LocKey label(u"quizzes"_s, u"field_answer"_s);
        auto* field = new InputField({.id = label.mapKey(),
                                      .label = label.text(),
                                      .hint = playQuizText(u"hint_enter_answer"_s),
                                      .onChanged =
                                          [this, current](const QString& typed) {
                                              QuizAnswer& answer = getAnswer(current);
                                              // Each change replaces the whole list, so a typed
                                              // answer is always exactly one entry, even when the
                                              // field is empty.
                                              answer.answers = {typed};
                                              redraw();
                                          },
                                      .maxLength = 1000,
                                      .maxLines = 3},
                                     step);
        column->addWidget(field);
        break;
    }
    case QuizQuestionType::INFORMATION: break;
    }
    // The stretch takes up the spare height and keeps the question and its fields at the top.
    column->addStretch(1);
}

// The summary is created without a parent; drawStep() adds it to the step's layout, which takes it
// over, so it goes when the step is deleted.
QWidget* PlayQuizDialog::drawSummary() {
    const auto [right, wrong] = rightAndWrong();
    auto* summary = new QWidget;
    summary->setObjectName(u"tid_quiz_summary"_s);
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    const auto countRow = [summary](const QString& id, const QColor& colour, const QString& text) {
        auto* row = new QWidget(summary);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* square = new QWidget(row);
        square->setFixedSize(12, 12);
        // A plain widget does not paint its Window colour by itself, so without this the square
        // would not show.
        square->setAutoFillBackground(true);
        QPalette fill = square->palette();
        fill.setColor(QPalette::Window, colour);
        square->setPalette(fill);
        line->addWidget(square);
        line->addWidget(TextT(id, text, TextStyle{.fontSize = 15}, row), 1);
        return row;
    };
    column->addWidget(countRow(u"tid_quiz_right_count"_s, KitColors::kGreen,
                               StringExtensions::inject(playQuizText(u"correct_answers_x"_s), right)));
    column->addWidget(countRow(u"tid_quiz_wrong_count"_s, KitColors::kRed,
                               StringExtensions::inject(playQuizText(u"wrong_answers_x"_s), wrong)));
    if (right + wrong >= 1) column->addWidget(new PlayQuizPie(right, wrong, summary));
    // The thumb needs strictly more right answers than wrong: 3 to 2 shows it, 2 to 2 does not.
    if (wrong < right)
        column->addWidget(playQuizIcon(u"tid_quiz_thumbs_up"_s, kPlayQuizThumbUpGlyph, 48, KitColors::kGreen, summary));
    return summary;
}

// Hands back the number of answer records, not the number of right answers. An empty quiz closes
// with 0, whereas Esc closes with no value at all.
void PlayQuizDialog::closeDialog() {
    if (head_) head_->closeWith(QVariant::fromValue(int(answers_.size())));
}
