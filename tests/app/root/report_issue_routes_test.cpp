/*
 * Checks the vote chip of a report preview against a running back end. The fixture signs in,
 * starts a server over the same back end and fills the openers. The test then stores a report,
 * opens it through the opener and taps the chip. Taps go in through the window and results are
 * read back from the server's store, so a passing test covers the way from the widget to the count
 * and back.
 */
#include "app/root/report_issue_routes.h"

#include "app/main/globals_provider.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/selected_dependencies_service.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/known_computer.h"

#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ValueMap;

namespace {

// The preview as the opener builds it, over the store of the signed-in family "fam" with
// the back end's rules and reactions running.
class ReportIssueRoutesTest : public DialogTestWindow {
protected:
    void SetUp() override {
        // The options go in before the base set-up and the sign-in, so both run with them.
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        DialogTestWindow::SetUp();
        ASSERT_TRUE(testing_support::signInOnKnownComputer(backend()).has_value());
        server_ = std::make_unique<server::Server>(backend());
        container().globalDataHolder().accountId.add(u"fam"_s);
        ReportIssueRoutes::fillOpeners(Openers::current(), container());
    }
    void TearDown() override {
        testing_support::drainEvents();
        DialogTestWindow::TearDown();
        // Released after the base tear-down, so the server still stands while that runs.
        server_.reset();
    }
    // A failed assertion here returns from this helper only; the test is marked as failed but its
    // body runs on.
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    std::optional<ValueMap> stored(const QString& path) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    // A missing report gives nullopt, which equals neither 0 nor 1, so a wait on the count simply
    // goes on.
    std::optional<qint64> votesOf(const QString& report) {
        const auto data = stored(u"report_issue/"_s + report);
        return data ? data->value(u"votes").asInteger() : std::nullopt;
    }

    std::unique_ptr<server::Server> server_;
};

// A vote from the preview is the family's vote document; the back end counts it and the
// chip follows; a second tap withdraws it.
TEST_F(ReportIssueRoutesTest, AVoteFromThePreviewIsCountedByTheBackEnd) {
    // The report belongs to another family and starts at 0 votes. The test never writes the count
    // itself, so a 1 has to come from the back end.
    store(u"report_issue/r1"_s, {{u"title"_s, u"Dark mode"_s},
                                 {u"accountId"_s, u"other"_s},
                                 {u"status"_s, u"OPEN_FOR_VOTING"_s},
                                 {u"votes"_s, qint64(0)}});
    ASSERT_TRUE(Openers::current().reportIssuePreview);
    Openers::current().reportIssuePreview(opener(), u"r1"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        auto* chip = find<QToolButton>(u"tid_report_issue_votes"_s);
        return chip && chip->isVisible() && chip->isEnabled();
    }));
    click(get(u"tid_report_issue_votes"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return votesOf(u"r1"_s) == 1; }));
    EXPECT_TRUE(stored(u"report_votes/r1_fam"_s).has_value());
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return find<QToolButton>(u"tid_report_issue_votes"_s)->text().contains(u'1'); }));
    // The wait above makes sure the chip already shows the vote, so this tap starts from the voted
    // state.
    click(get(u"tid_report_issue_votes"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return votesOf(u"r1"_s) == 0; }));
    EXPECT_FALSE(stored(u"report_votes/r1_fam"_s).has_value());
}

}  // namespace
