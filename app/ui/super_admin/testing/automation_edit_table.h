#pragma once

#include "app/enum/automation_test_status.h"
#include "app/model/automation/automation_test.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The staff table of one collection of stored UI tests: suite, name, creation time,
// version, status drop-down, CI box, edit and delete, with the three footer sentences
// over the rows shown; "Upload" opens the file chooser for ".json" (the import reads
// nothing yet) and "Create" the edit dialog for a new test.
class AutomationEditTable : public QWidget {
    Q_OBJECT
public:
    using TestsCallback = std::function<void(const platform::Expected<std::vector<AutomationTest>>&)>;

    struct Dependencies {
        QString collectionName;
        std::function<std::optional<platform::Subscription>(TestsCallback)> automationStream;
        std::function<QCoro::Task<platform::Expected<QString>>(platform::ValueMap fields)> add;
        std::function<QCoro::Task<void>(QString id, platform::ValueMap fields)> update;
        std::function<QCoro::Task<void>(QString id)> remove;
        std::function<void(std::optional<AutomationTestStatus> status, const QString& id)> changeStatus;
        std::function<void(bool value, const QString& id)> toggleRunOnCi;
        // The import: opens the file chooser; `onFailure` when it fails. True at once.
        std::function<bool(std::function<void()> onFailure, std::function<void()> onSuccess)> uploadToDb;
        // Milliseconds since the epoch of the corrected clock.
        std::function<qint64()> nowMillis;
        // Opens the edit dialog over `from`: true when it closed with Save.
        std::function<QCoro::Task<bool>(QWidget* from, QWidget* dialog)> showDialog;
        AdvancedTableWidget::Dependencies table;
    };

    explicit AutomationEditTable(Dependencies dependencies, QWidget* parent = nullptr);
    ~AutomationEditTable() override;

    AdvancedTableWidget* table() const { return table_; }

    // "Total for … suites and … tests. Statuses: … Marked to run on CI … tests."
    static QString footerText(const std::vector<const AutomationTest*>& shown);

    // The edit dialog: a new test with `test` none. Writes only when it closes with Save.
    void showEditDialog(std::optional<AutomationTest> test);
    void confirmDelete(const QString& id);
    void upload();

private:
    AdvancedTableWidget::Settings tableSettings();
    QWidget* makeHeaderActions(QWidget* parent);

    Dependencies dependencies_;
    AdvancedTableWidget* table_ = nullptr;
};
