/*
 * Builds the result page once, in the constructor, from its own copy of the report. The summary
 * comes first and takes one of two forms, depending on whether an exception text is present; the
 * step cards and the pictures follow in the same scrolling column. The controller is consulted
 * only for its current test, which decides whether the button for another run appears and supplies
 * what that run executes.
 */
#include "app/automation/test_report_page_custom.h"

#include "app/automation/automation_app_bar.h"
#include "app/automation/test_controller.h"
#include "app/automation/test_report_step_widget_custom.h"
#include "app/automation/test_result_ring.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Private-use code points, which show as pictures only in an icon font.
constexpr char16_t kReportPageRefresh = 0xe5d5;
constexpr char16_t kReportPageWarning = 0xe002;

// The families are tried in order, and the style hint steers Qt to another fixed-width font when
// none of them is installed.
QFont reportPageMonospace() {
    QFont font(u"Courier New"_s);
    font.setFamilies({u"Courier New"_s, u"monospace"_s, u"Courier"_s});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    return font;
}

QFrame* reportPageDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(u"tid_test_report_divider"_s);
    return line;
}

}  // namespace

// The report is moved into the member before the body runs, and makeSummary and the loops below
// read it from there.
TestReportPageCustom::TestReportPageCustom(TestController& controller, TestReport report, QWidget* parent)
    : QWidget(parent), controller_(controller), report_(std::move(report)) {
    setObjectName(u"tid_test_report_page"_s);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    setPalette(colours);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget*> actions;
    const auto& current = controller_.currentTest();
    // Decided once, while the page is built. The current test can change later, so runAgain makes
    // the same check at the click.
    if (current && !current->steps.empty()) {
        auto* again = new KsIconButton({.glyph = kReportPageRefresh,
                                        .onPressed = [this] { runAgain(); },
                                        .tooltip = u"RUN TEST AGAIN"_s,
                                        .color = KitColors::kOnColour});
        again->setObjectName(u"tid_test_report_run_again"_s);
        actions.push_back(again);
    }
    column->addWidget(new AutomationAppBar(u"Test Results"_s, this, actions));

    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, so that wrapped texts fit it and do not
    // force their own width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(16, 16, 16, 16);
    items->setSpacing(12);
    items->addWidget(makeSummary());
    for (const TestStepReport& step : report_.steps) items->addWidget(new TestReportStepWidgetCustom(step, body));
    for (const TestImage& image : report_.images) {
        auto* caption = new QLabel(image.id, body);
        caption->setAlignment(Qt::AlignCenter);
        items->addWidget(caption);
        QPixmap picture;
        picture.loadFromData(image.png, "PNG");
        auto* shown = new QLabel(body);
        shown->setAlignment(Qt::AlignCenter);
        // Pictures are only ever made smaller: one of 1200 by 900 is shown at 600 by 450, and one
        // 400 wide keeps its size. Data that does not decode leaves the pixmap null, so the
        // caption stands above an empty label.
        if (!picture.isNull()) shown->setPixmap(picture.scaledToWidth(std::min(picture.width(), 600)));
        items->addWidget(shown);
    }
    // Takes up the spare height, which keeps a short report at the top of the page.
    items->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

// An exception replaces the ring and the name card altogether, as the method returns before
// building them. The step cards below the summary are shown in both cases.
QWidget* TestReportPageCustom::makeSummary() {
    auto* summary = new QWidget(this);
    summary->setObjectName(u"tid_test_report_summary"_s);
    auto* column = new QVBoxLayout(summary);
    if (!report_.runtimeException.isEmpty()) {
        auto* warning = new QLabel(MaterialIcons::glyph(kReportPageWarning), summary);
        warning->setFont(MaterialIcons::font(64));
        warning->setAlignment(Qt::AlignCenter);
        QPalette colours = warning->palette();
        colours.setColor(QPalette::WindowText, KitColors::kOrange);
        warning->setPalette(colours);
        column->addWidget(warning);
        // At most five lines of the exception.
        const QStringList lines = report_.runtimeException.split(u'\n');
        // Eight lines are cut to the first five, while a text of two lines stays whole.
        auto* exception = new QLabel(lines.mid(0, 5).join(u'\n'), summary);
        exception->setObjectName(u"tid_test_report_exception"_s);
        exception->setWordWrap(true);
        // One long line can wrap into many, so cutting the text is not enough and the height is
        // limited too. With a line spacing of 18 pixels the limit is 18 * 5 + 4 = 94.
        exception->setMaximumHeight(exception->fontMetrics().lineSpacing() * 5 + 4);
        exception->setAlignment(Qt::AlignCenter);
        exception->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(exception);
        column->addWidget(reportPageDivider(summary));
        return summary;
    }
    auto* ring = new TestResultRing(report_.passedSteps(), int(report_.steps.size()), report_.success(), summary);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    auto* card = new QFrame(summary);
    card->setObjectName(u"tid_test_report_card"_s);
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    QPalette colours = card->palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    card->setPalette(colours);
    auto* rows = new QGridLayout(card);
    int row = 0;
    // Writes a label and its value at the shared row counter and advances it. The dividers advance
    // the same counter: with a suite the name, suite and version land in rows 0, 2 and 4, and
    // without one the name and version land in rows 0 and 2.
    const auto addRow = [&](const QString& label, const QString& value, const QString& tid) {
        auto* key = new QLabel(label, card);
        key->setFont(reportPageMonospace());
        auto* shown = new QLabel(value, card);
        shown->setFont(reportPageMonospace());
        shown->setObjectName(tid);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(key, row, 0);
        rows->addWidget(shown, row, 1);
        ++row;
    };
    const QString name = report_.name && !report_.name->isEmpty() ? *report_.name : u"<Unnamed Test>"_s;
    addRow(u"Test Name"_s, name, u"tid_test_report_name"_s);
    if (report_.suiteName && !report_.suiteName->isEmpty()) {
        // Spans both columns, and moves the counter on so that the next pair lands below the line.
        rows->addWidget(reportPageDivider(card), row++, 0, 1, 2);
        addRow(u"Suite Name"_s, *report_.suiteName, u"tid_test_report_suite"_s);
    }
    rows->addWidget(reportPageDivider(card), row++, 0, 1, 2);
    addRow(u"Version"_s, QString::number(report_.version), u"tid_test_report_version"_s);
    column->addWidget(card);
    return summary;
}

// The execution takes copies of the steps and names, so the run does not depend on the
// controller's current test staying as it is. The null suite report makes this a single test with
// a page of its own.
void TestReportPageCustom::runAgain() {
    const auto& current = controller_.currentTest();
    if (!current || current->steps.empty()) return;
    // The run outlives this page: the runner closes the page as the run starts.
    auto running = controller_.execute(TestController::Execution{current->steps, current->name, current->suiteName,
                                                                 nullptr, true, false, current->version});
    (void)running;
}
