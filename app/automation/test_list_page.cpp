/*
 * Shows the stored tests in a list that can be narrowed to one suite, and starts or exports them
 * through the controller. Loading fills the vector of tests and the suite box, then builds the
 * rows from both. Each row carries the position of its test in that vector, which is how ticks and
 * the current row lead back to a test. Changing the suite rebuilds the rows, and running reads the
 * ticks from the rows then present.
 */
#include "app/automation/test_list_page.h"

#include "app/automation/automation_app_bar.h"
#include "app/automation/test_controller.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Item data role for a test's position in tests_. The row number cannot serve, because a suite
// filter leaves tests out: the test at position 4 may sit in row 0.
constexpr int kTestListIndexRole = Qt::UserRole + 1;

}  // namespace

// Loading comes last because its callback writes to the suite box, the list, the status label and
// both buttons, which must exist by then.
TestListPage::TestListPage(TestController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(u"tid_test_list_page"_s);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    setPalette(colours);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new AutomationAppBar(u"Tests"_s, this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 16, 16, 16);
    column->addLayout(body, 1);
    suites_ = new QComboBox(this);
    suites_->setObjectName(u"tid_test_list_suite"_s);
    body->addWidget(suites_);
    list_ = new QListWidget(this);
    list_->setObjectName(u"tid_test_list"_s);
    body->addWidget(list_, 1);
    status_ = new QLabel(u"Loading…"_s, this);
    status_->setObjectName(u"tid_test_list_status"_s);
    body->addWidget(status_);
    auto* buttons = new QHBoxLayout();
    export_ = new QPushButton(u"Export"_s, this);
    export_->setObjectName(u"tid_test_list_export"_s);
    run_ = new QPushButton(u"Run"_s, this);
    run_->setObjectName(u"tid_test_list_run"_s);
    // Both buttons stay disabled until showTests has put at least one row in the list, so a failed
    // first load leaves them disabled.
    run_->setEnabled(false);
    export_->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(export_);
    buttons->addWidget(run_);
    body->addLayout(buttons);
    connect(suites_, &QComboBox::currentIndexChanged, this, [this] { showTests(); });
    connect(run_, &QPushButton::clicked, this, [this] { runSelected(); });
    // Export works on the highlighted row and ignores the ticks. With no current row it does
    // nothing.
    connect(export_, &QPushButton::clicked, this, [this] {
        const QListWidgetItem* item = list_->currentItem();
        if (!item) return;
        const auto index = std::size_t(item->data(kTestListIndexRole).toULongLong());
        if (index >= tests_.size()) return;
        guarded(this, controller_.exportTest(tests_[index]), [this](const platform::Expected<void>& done) {
            if (!done) status_->setText(u"Export failed: "_s + done.error().message);
        });
    });
    load();
}

void TestListPage::load() {
    guarded(this, controller_.loadTests(), [this](const platform::Expected<std::vector<PendingTest>>& loaded) {
        if (!loaded) {
            status_->setText(u"The tests could not be loaded: "_s + loaded.error().message);
            return;
        }
        tests_ = *loaded;
        // The set sorts the names and drops duplicates: tests in suites B, A, none and B give the
        // entries "All suites", "A" and "B". Tests without a suite go in as an empty name, which
        // gets no entry of its own.
        std::set<QString> suites;
        for (const PendingTest& test : tests_) suites.insert(test.suiteName.value_or(QString()));
        // Clearing and refilling the box changes its current index, which would call showTests for
        // a half-filled box. With the signals blocked, the explicit call at the end builds the
        // rows once.
        const QSignalBlocker quiet(suites_);
        suites_->clear();
        // The invalid variant marks the entry that filters nothing, since showTests compares
        // suites only when the data is valid.
        suites_->addItem(u"All suites"_s, QVariant());
        for (const QString& suite : suites)
            if (!suite.isEmpty()) suites_->addItem(suite, suite);
        showTests();
    });
}

// Builds the rows afresh, so each tick returns to the test's stored active flag and ticks changed
// by hand do not survive a change of suite. A test "Login" of suite "Smoke" at version 2 reads
// "Smoke: Login (2)".
void TestListPage::showTests() {
    list_->clear();
    const QVariant suite = suites_->currentData();
    for (std::size_t i = 0; i < tests_.size(); ++i) {
        const PendingTest& test = tests_[i];
        if (suite.isValid() && test.suiteName.value_or(QString()) != suite.toString()) continue;
        const QString label = (test.suiteName && !test.suiteName->isEmpty() ? *test.suiteName + u": "_s : QString()) +
                              test.name + u" ("_s + QString::number(test.version) + u')';
        auto* item = new QListWidgetItem(label, list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(test.active ? Qt::Checked : Qt::Unchecked);
        item->setData(kTestListIndexRole, qulonglong(i));
    }
    status_->setText(u"%1 tests"_s.arg(list_->count()));
    run_->setEnabled(list_->count() > 0);
    export_->setEnabled(list_->count() > 0);
}

// Goes through the rows and not tests_, so a test hidden by the suite filter is left out even if
// it is active. The result holds copies.
std::vector<PendingTest> TestListPage::selectedTests() const {
    std::vector<PendingTest> selected;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        if (item->checkState() != Qt::Checked) continue;
        const auto index = std::size_t(item->data(kTestListIndexRole).toULongLong());
        if (index < tests_.size()) selected.push_back(tests_[index]);
    }
    return selected;
}

// With nothing ticked no run starts. A QCoro task starts when it is called, so the run proceeds
// without being awaited here.
void TestListPage::runSelected() {
    std::vector<PendingTest> selected = selectedTests();
    if (selected.empty()) return;
    // The run outlives this page: the runner closes it as the first test starts.
    auto running = controller_.runTests(std::move(selected));
    (void)running;
}
