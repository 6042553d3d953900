/*
 * Shows one test of a suite as a row with an icon, its name and its step counts, which unfolds to
 * the steps below it. The constructor builds everything up front, the hidden list of steps
 * included, so `toggle()` only changes visibility. Mouse and keyboard both end in `toggle()`. A
 * test without steps gets no list and cannot be focused or unfolded.
 */
#include "app/automation/test_suite_result_widget_custom.h"

#include "app/automation/test_report_step_widget_custom.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kSuiteResultCheck = 0xe5ca;
constexpr char16_t kSuiteResultCross = 0xe5cd;

// A label draws its text in the palette's WindowText role, so that is the colour to change. The
// parent owns the label.
QLabel* suiteResultLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

}  // namespace

TestSuiteResultWidgetCustom::TestSuiteResultWidgetCustom(TestSuiteResult result, QWidget* parent)
    : QFrame(parent), result_(std::move(result)) {
    setObjectName(u"tid_test_suite_result"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    setPalette(colours);
    // Worked out once so that icon and colour cannot disagree.
    const bool passed = result_.passed();
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    column->addLayout(row);
    auto* icon = suiteResultLabel(MaterialIcons::glyph(passed ? kSuiteResultCheck : kSuiteResultCross),
                                  MaterialIcons::font(24), passed ? KitColors::kGreen : KitColors::kRed, this);
    row->addWidget(icon);
    auto* names = new QVBoxLayout();
    auto* title = suiteResultLabel(result_.name + u" ("_s + QString::number(result_.version) + u')',
                                   KitFonts::bold(18), KitColors::kText, this);
    title->setObjectName(u"tid_test_suite_result_name"_s);
    names->addWidget(title);
    if (!result_.suiteName.isEmpty())
        names->addWidget(suiteResultLabel(result_.suiteName, KitFonts::regular(12),
                                          KitColors::withAlpha(KitColors::kText, 0.5), this));
    // The stretch gives the names all the spare width and pushes the counts to the right edge.
    row->addLayout(names, 1);
    auto* plus = suiteResultLabel(u"+"_s + QString::number(result_.numStepsPassed), KitFonts::bold(16),
                                  KitColors::kGreen, this);
    plus->setObjectName(u"tid_test_suite_result_passed"_s);
    QFont mono(u"Courier New"_s);
    mono.setFamilies({u"Courier New"_s, u"monospace"_s, u"Courier"_s});
    mono.setPixelSize(16);
    auto* bar = suiteResultLabel(u" | "_s, mono, KitColors::kText, this);
    // Passed minus total gives the failed steps with their sign already in place: 3 of 5 reads
    // "-2". When all passed it reads a plain "0".
    auto* minus = suiteResultLabel(QString::number(result_.numStepsPassed - result_.numSteps), KitFonts::bold(16),
                                   KitColors::kRed, this);
    minus->setObjectName(u"tid_test_suite_result_failed"_s);
    row->addWidget(plus);
    row->addWidget(bar);
    row->addWidget(minus);
    setAccessibleName(title->text());
    // The row is complete here. Without steps the focus policy and the hand cursor are left out
    // too, so the row does not look clickable.
    if (result_.steps.empty()) return;
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    steps_ = new QWidget(this);
    steps_->setObjectName(u"tid_test_suite_result_steps"_s);
    auto* stepColumn = new QVBoxLayout(steps_);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    for (const TestStepReport& step : result_.steps) {
        auto* divider = new QFrame(steps_);
        divider->setFrameShape(QFrame::HLine);
        stepColumn->addWidget(divider);
        stepColumn->addWidget(new TestReportStepWidgetCustom(step, steps_));
    }
    // An explicit hide is needed, because a child that was never hidden would appear together with
    // its parent.
    steps_->hide();
    column->addWidget(steps_);
}

void TestSuiteResultWidgetCustom::toggle() {
    // This check lets the mouse handler call `toggle()` without looking for steps itself.
    if (!steps_) return;
    expanded_ = !expanded_;
    steps_->setVisible(expanded_);
}

void TestSuiteResultWidgetCustom::mouseReleaseEvent(QMouseEvent* event) {
    // The release goes to the widget that was pressed, even when the pointer has left it. Checking
    // the position lets a user drag away to cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
    QFrame::mouseReleaseEvent(event);
}

void TestSuiteResultWidgetCustom::keyPressEvent(QKeyEvent* event) {
    // The keys are taken only when there is something to unfold. Otherwise they go to the base
    // class, which ignores them so that a parent, such as a scroll area, can use them.
    if (steps_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        toggle();
        return;
    }
    QFrame::keyPressEvent(event);
}
