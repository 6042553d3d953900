/*
 * Draws a survey either as a question with answer buttons to vote with, or as a staff card with an
 * on/off switch and live results. The SurveyCard constructor picks the form once and builds its
 * child widgets from the options it keeps; clicks and toggles leave through the callbacks in those
 * options. The card changes nothing in itself after that, so a changed survey needs a new card.
 * SurveyOptionButton paints itself and works out its own height from the wrapped text.
 */
#include "app/ui/surveys/survey_card.h"

#include "app/utils/loc_key.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSurveyOptionPadding = 12;
constexpr int kSurveyOptionCircle = 16;

// Measuring and painting share this rectangle, so the text wraps in the painted box as it did when
// the height was computed. The left inset is 12 + 16 + 10 = 38 and the right one 12, which leaves
// 270 of a 320 pixel wide button for the text.
QRect surveyOptionTextRect(const QRect& box) {
    return box.adjusted(kSurveyOptionPadding + kSurveyOptionCircle + 10, kSurveyOptionPadding, -kSurveyOptionPadding,
                        -kSurveyOptionPadding);
}

}  // namespace

SurveyOptionButton::SurveyOptionButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setFont(KitFonts::regular(14));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SurveyOptionButton::heightForWidth(int width) const {
    const QRect text = surveyOptionTextRect(QRect(0, 0, width, 1000));
    const int textHeight = fontMetrics().boundingRect(text, Qt::TextWordWrap, this->text()).height();
    return std::max(textHeight, kSurveyOptionCircle) + 2 * kSurveyOptionPadding;
}

QSize SurveyOptionButton::sizeHint() const { return QSize(320, heightForWidth(320)); }

void SurveyOptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the middle of the 1 pixel border on pixel centres, so the straight
    // edges stay sharp under antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    const bool on = isEnabled();
    if (on && underMouse()) painter.fillPath(shape, KitColors::withAlpha(KitColors::kFilterBlue, 0.05));
    painter.setPen(QPen(hasFocus() ? KitColors::kFilterBlue : KitColors::kBorder, hasFocus() ? 2 : 1));
    painter.drawPath(shape);
    const QRectF circle(kSurveyOptionPadding, rect().center().y() - kSurveyOptionCircle / 2.0, kSurveyOptionCircle,
                        kSurveyOptionCircle);
    painter.setPen(QPen(on ? KitColors::kFilterBlue : KitColors::kControlOff, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.setPen(on ? KitColors::kText : KitColors::kControlOff);
    painter.drawText(surveyOptionTextRect(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

// Return and Enter click at once and stop here, also on a disabled button, so they do not travel
// on to the parent. Other keys, Space among them, keep the handling of QAbstractButton.
void SurveyOptionButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The hover tint depends on underMouse(), so entering and leaving each need a repaint.
void SurveyOptionButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void SurveyOptionButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

SurveyCard::SurveyCard(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    const QString id = options_.survey.id.value_or(QString());
    setObjectName(u"tid_survey_card_"_s + id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // Question and answers come out of the same text, so both follow the language that text was
    // chosen in.
    const QString question = Survey::bodyOf(options_.text);
    const QStringList answers = Survey::optionsOf(options_.text);
    if (options_.staff) {
        auto* head = new QHBoxLayout;
        auto* title = new QLabel(question, this);
        title->setObjectName(u"tid_survey_question"_s);
        title->setWordWrap(true);
        title->setFont(KitFonts::bold(15));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, options_.survey.enabled ? KitColors::kText : KitColors::kControlOff);
        title->setPalette(palette);
        head->addWidget(title, 1);
        // The switch only reports the new value. The title's grey or normal colour was fixed above
        // from the survey passed in and does not follow the toggle.
        auto* toggle = new SwitchField({.value = options_.survey.enabled,
                                        .onChanged =
                                            [this](bool enabled) {
                                                if (options_.onEnabled) options_.onEnabled(enabled);
                                            },
                                        .padding = QMargins(0, 0, 0, 0)},
                                       this);
        toggle->setObjectName(u"tid_survey_enabled_"_s + id);
        toggle->setAccessibleName(locText(u"surveys"_s, u"available_to_users"_s));
        head->addWidget(toggle, 0, Qt::AlignTop);
        column->addLayout(head);
        column->addWidget(new SurveyResults(options_.survey, answers, false, options_.votes, this));
        // The staff form ends here, so it gets no voting buttons.
        return;
    }
    auto* text = new MarkdownText(question, {.textStyle = {.color = KitColors::kText, .fontSize = 16}}, this);
    text->setObjectName(u"tid_survey_question"_s);
    column->addWidget(text);
    if (!options_.canVote) {
        auto* note = new QLabel(locText(u"surveys"_s, u"choose_member_to_vote"_s), this);
        note->setObjectName(u"tid_survey_choose_member"_s);
        note->setWordWrap(true);
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
        note->setPalette(palette);
        column->addWidget(note);
    }
    // The index reported to onVote is the answer's position in optionsOf, the same numbering
    // SurveyResults counts by. Reordering the buttons without keeping that index would credit
    // votes to the wrong answer.
    for (qsizetype i = 0; i < answers.size(); ++i) {
        auto* button = new SurveyOptionButton(answers[i], this);
        button->setObjectName(u"survey_option_%1"_s.arg(i));
        button->setEnabled(options_.canVote);
        const int index = int(i);
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (options_.onVote) options_.onVote(index);
        });
        column->addWidget(button);
    }
}

void SurveyCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(shape, KitColors::kSurface);
    painter.setPen(QPen(KitColors::kBorder, 1));
    painter.drawPath(shape);
}
