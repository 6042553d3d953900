/*
 * Builds the page that sums up a finished suite and prints the same outcome to the console. The
 * constructor lays out a fixed app bar over a scrolling column with the ring, the creation time
 * and one row per result, all read from the stored report. The printing is put off to the next
 * event loop turn, so the page is complete by then and does not wait for it. The static functions
 * make the texts and need no page.
 */
#include "app/automation/test_suite_report_page_custom.h"

#include "app/automation/automation_app_bar.h"
#include "app/automation/automation_console.h"
#include "app/automation/test_result_ring.h"
#include "app/automation/test_suite_result_widget_custom.h"
#include "app/extensions/int_extensions.h"
#include "app/utils/secure_platform.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "platform/value/value_json.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The first result that has a build number decides: for none, 42, 43 the title ends in "(42)".
// Without any it ends in "(null)".
QString TestSuiteReportPageCustom::title(const TestSuiteReport& report) {
    QString build = u"null"_s;
    for (const TestSuiteResult& result : report.results)
        if (result.buildNumber) {
            build = *result.buildNumber;
            break;
        }
    return u"Test Suite Results"_s + u" ("_s + build + u')';
}

QString TestSuiteReportPageCustom::createdText(const QDateTime& created) {
    // The fixed English locale keeps the text the same in every system language. 14:05 on 3 July
    // becomes "7/3 @ 2:05PM".
    return QLocale(QLocale::English).toString(created, u"M/d '@' h:mmAP"_s);
}

QString TestSuiteReportPageCustom::spentTimeOnTest(const std::vector<TestStepReport>& steps) {
    qint64 millis = 0;
    for (const TestStepReport& step : steps) millis += step.durationMillis();
    // Rounded down after summing, so fractions of steps add up: three steps of 400 ms give 1200
    // ms, 1 s, plus 6 s for the steps, 7 s in all.
    const qint64 seconds = millis / 1000 + 2 * qint64(steps.size());
    return u"[~"_s + IntExtensions::formatSecondsToHrsMin(seconds) + u']';
}

QStringList TestSuiteReportPageCustom::ciLogs(const TestSuiteReport& report, const std::optional<QString>& suiteName) {
    QStringList printed;
    try {
        std::vector<const TestSuiteResult*> passed;
        std::vector<const TestSuiteResult*> failed;
        // The groups hold pointers into `report.results`, which stays unchanged during the call.
        // Each group keeps the order of the report.
        for (const TestSuiteResult& result : report.results) (result.passed() ? passed : failed).push_back(&result);
        // Everything that is not mobile is reported as "Web", desktop systems included.
        const QString platformWord = SecurePlatform::isAnyMobile() ? (SecurePlatform::isIOS() ? u"iOS"_s : u"Android"_s)
                                                                   : u"Web"_s;
        QStringList lines;
        lines.push_back(platformWord + u" suite: "_s + suiteName.value_or(u"null"_s) + u" .Tests passed: "_s +
                        QString::number(passed.size()) + u". Tests failed: "_s + QString::number(failed.size()));
        for (const TestSuiteResult* result : passed)
            lines.push_back(u"OK -> "_s + result->name + u' ' + spentTimeOnTest(result->steps));
        for (const TestSuiteResult* result : failed)
            lines.push_back(u"FAILED -> "_s + result->name + u' ' + spentTimeOnTest(result->steps));
        // Copied before the short counts line is added, so that line is printed but is not part of
        // the JSON text, which is built from `lines`.
        printed = lines;
        printed.push_back(u"Tests passed: "_s + QString::number(passed.size()) + u". Tests failed: "_s +
                          QString::number(failed.size()));
        printed.push_back(
            platform::toJsonText(platform::Value(platform::ValueMap{{u"text"_s, platform::Value(lines.join(u'\n'))}})));
    } catch (const std::exception& error) {
        // If the exception came before `printed` was filled, this is the only line; otherwise it
        // follows the lines already there. Either way the loop below prints them.
        printed.push_back(u"Error "_s + QString::fromUtf8(error.what()));
    }
    for (const QString& line : printed) AutomationConsole::print(line);
    return printed;
}

// The arguments are moved into the members first, so the body must read `report_` and `created_`,
// not the emptied `report`.
TestSuiteReportPageCustom::TestSuiteReportPageCustom(QDateTime created, TestSuiteReport report, QWidget* parent)
    : QWidget(parent), created_(std::move(created)), report_(std::move(report)) {
    setObjectName(u"tid_test_suite_report_page"_s);
    // Without this a plain child widget does not paint the palette's window colour, and the page
    // below could show through.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    setPalette(colours);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AutomationAppBar(title(report_), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(16, 16, 16, 16);
    items->setSpacing(12);
    items->addWidget(new TestResultRing(report_.testsPassed(), int(report_.results.size()), report_.success(), body),
                     0, Qt::AlignHCenter);
    auto* card = new QLabel(createdText(created_), body);
    card->setObjectName(u"tid_test_suite_created"_s);
    card->setAlignment(Qt::AlignCenter);
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    QPalette cardColours = card->palette();
    cardColours.setColor(QPalette::Window, KitColors::kSurface);
    card->setPalette(cardColours);
    card->setMargin(12);
    items->addWidget(card);
    for (const TestSuiteResult& result : report_.results) items->addWidget(new TestSuiteResultWidgetCustom(result, body));
    items->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Once per page, a turn after it opens.
    QTimer::singleShot(0, this, [this] {
        // The name is taken from the first result. An empty report has none, and `ciLogs` then
        // prints "null" with both counts at 0.
        const std::optional<QString> suite =
            report_.results.empty() ? std::nullopt : std::optional<QString>(report_.results.front().suiteName);
        ciLogs(report_, suite);
    });
}
