#pragma once

#include "app/automation/test_controller.h"

#include <QString>

#include <optional>

class ImageUploadUtils;
class ScreenshotController;

// The harness's controller: it names the suite in progress (what the next reset asks
// the back end to reset), prints a banner before each test, and leaves a screenshot in
// storage for every failing step.
class TestControllerCustom : public TestController {
    Q_OBJECT
public:
    TestControllerCustom(ScreenshotController& screenshots, ImageUploadUtils& uploads, Settings settings,
                         QObject* parent = nullptr);

    const std::optional<QString>& suiteName() const { return suiteName_; }

    [[nodiscard]] QCoro::Task<TestReport> execute(Execution execution) override;
    [[nodiscard]] QCoro::Task<TestSuiteReport> runTests(std::vector<PendingTest> tests) override;
    [[nodiscard]] QCoro::Task<platform::Expected<bool>> executeStep(std::shared_ptr<CancelToken> cancel,
                                                                   TestReport& report, TestStep step) override;

    // "automation/<dd-MM-yyyy>/<suite>:<test> Step: #<kind>.png"; a missing name is
    // "null", and a "/", "\" or control character in a name becomes "_", so a stored
    // name cannot move the file out of the day's folder.
    static QString screenshotPath(const QDate& day, const std::optional<QString>& suiteName,
                                  const std::optional<QString>& testName, const QString& stepKind);

private:
    void printBanner(const std::optional<QString>& suiteName, const QString& testName) const;
    QCoro::Task<void> uploadScreenshot(QString path);

    ScreenshotController& screenshots_;
    ImageUploadUtils& uploads_;
    std::optional<QString> suiteName_;
};
