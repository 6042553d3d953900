/*
 * Paints a row of step circles with titles below and joining lines between, all placed from the
 * widget's current width. One index, the current step, decides the look of circles and lines and
 * the text given to screen readers. Changing it goes through setCurrentStep, which refreshes both
 * the accessible name and the picture. The size hint uses the same column arithmetic as the
 * painting, so the two must change together.
 */
#include "app/widget/steps/step_wise_navigator.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/text_style.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"global"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kStepWiseCheckGlyph = 0xe5ca;  // check
const QColor kStepWiseBlue = KitColors::kPrimary;
const QColor kStepWiseGrey = KitColors::kTrackGrey;

QFont stepWiseTitleFont(const QFont& base) {
    return TextStyle{.color = kStepWiseBlue, .fontSize = 12, .fontFamily = KitFonts::kBold}.font(base);
}
}  // namespace

StepWiseNavigator::StepWiseNavigator(QStringList steps, int currentStep, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)), current_(currentStep) {
    setObjectName(u"step_wise_navigator"_s);
    // The height is fixed to the size hint, which leaves room for two title lines; extra width
    // spreads the circles apart.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void StepWiseNavigator::setCurrentStep(int currentStep) {
    current_ = currentStep;
    describe();
    update();
}

void StepWiseNavigator::describe() {
    // Screen readers hear where the dialog stands.
    const int shown = qBound(0, current_, int(steps_.size()) - 1);
    // The number is one-based and capped at the count: index 1 of 3 steps gives 2, 3 and the
    // second title, while index 3 gives 3, 3 and the last title. The title is filled in last, so a
    // percent marker inside it is not replaced by a later argument.
    setAccessibleName(loc(u"step_of"_s)
                          .arg(qMin(current_ + 1, int(steps_.size())))
                          .arg(steps_.size())
                          .arg(steps_.isEmpty() ? QString() : steps_.value(shown)));
}

// A current step equal to the number of steps makes each step finished, with none current.
StepWiseNavigator::StepState StepWiseNavigator::stateOf(int step) const {
    if (step < current_) return StepState::Finished;
    if (step == current_) return StepState::Current;
    return StepState::Later;
}

double StepWiseNavigator::part() const {
    const int n = int(steps_.size());
    // Three steps need 3 * 2 + 2 * 1 = 8 parts, so a width of 400 gives parts of 50. Without steps
    // the result is 0, which avoids a negative divisor.
    return n > 0 ? width() / double(3 * n - 1) : 0;
}

// A column and its gap take three parts and the centre lies one part into the column. With parts
// of 50 the centres are at 50, 200 and 350.
QPointF StepWiseNavigator::circleCentre(int step) const { return {part() * (3 * step + 1), kCircle / 2.0}; }

QSize StepWiseNavigator::sizeHint() const {
    const QFontMetrics metrics(stepWiseTitleFont(font()));
    int widest = kCircle;
    for (const QString& title : steps_) widest = qMax(widest, metrics.horizontalAdvance(title) + 8);
    const int n = qMax(1, int(steps_.size()));
    // The widest title must fit a column of two parts, so one part is half of it: a widest of 80
    // with three steps asks for 40 * 8 = 320. Taking at least one step keeps the factor positive.
    return {int(widest / 2.0 * (3 * n - 1)), kCircle + 8 + metrics.height() * 2 + 8};
}

QSize StepWiseNavigator::minimumSizeHint() const { return {kCircle * int(steps_.size()), sizeHint().height()}; }

void StepWiseNavigator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double p = part();
    // The lines first, from the centre of one circle to the next, beneath the circles.
    for (int i = 0; i + 1 < int(steps_.size()); ++i) {
        painter.setPen(QPen(lineFinished(i) ? kStepWiseBlue : kStepWiseGrey, 2));
        // The end point 3 * i + 4 is the next centre, 3 * (i + 1) + 1. The height 12 is half of
        // kCircle and must follow it.
        painter.drawLine(QPointF(p * (3 * i + 1), 12), QPointF(p * (3 * i + 4), 12));
    }
    const QFont titleFont = stepWiseTitleFont(font());
    for (int i = 0; i < int(steps_.size()); ++i) {
        const QPointF centre = circleCentre(i);
        // The rectangle is one pixel smaller on each side, so the two-pixel pen ends exactly at
        // the 24-pixel circle.
        const QRectF circle(centre.x() - kCircle / 2.0 + 1, 1, kCircle - 2, kCircle - 2);
        switch (stateOf(i)) {
        case StepState::Finished:
            painter.setPen(QPen(kStepWiseBlue, 2));
            painter.setBrush(kStepWiseBlue);
            painter.drawEllipse(circle);
            painter.setFont(MaterialIcons::font(16));
            painter.setPen(KitColors::kOnColour);
            painter.drawText(circle, Qt::AlignCenter, MaterialIcons::glyph(kStepWiseCheckGlyph));
            break;
        case StepState::Current:
            painter.setPen(QPen(kStepWiseBlue, 2));
            painter.setBrush(KitColors::kSurface);
            painter.drawEllipse(circle);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kStepWiseBlue);
            painter.drawEllipse(centre, 4, 4);
            break;
        case StepState::Later:
            painter.setPen(QPen(kStepWiseGrey, 2));
            painter.setBrush(KitColors::kSurface);
            painter.drawEllipse(circle);
            break;
        }
        // Font and pen are set again for each title because the cases above leave their own
        // behind, the tick's icon font among them.
        painter.setFont(titleFont);
        painter.setPen(kStepWiseBlue);
        const QRectF title(centre.x() - p, kCircle + 8, 2 * p, height() - kCircle - 16);
        painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, steps_.at(i));
    }
}
