// The ideas and issues board at 1k, 10k and 100k reports, a tenth of them under review.
//
// IdeasBoardFirstPaint: the board made in a 1280×800 window over lists already at hand
// (the reports and the family's votes arrive as the page subscribes), until its first
// rows are painted: the table's pass published, the view filled and the window grabbed.
// Target: under 50 ms at 10k.
// IdeasBoardVoteRepublish: with the board shown, a list arrives in which one report's
// count moved by one (a vote); the time until the table's pass has published it and the
// view holds it. Target: within one pass of the table, as any other new list.
//
//   kestrova_bench --benchmark_filter='IdeasBoard'
//
// Debug build (program libraries unoptimised), offscreen, shared 8-core machine at load
// 15 to 18; wall-clock ms (processor ms):
//
//   ms                  1000          10000           100000
//   first paint    23.4 (20.5)    85.4 (53.6)    1062 (801)
//   vote, new list 17.9 (13.1)    98.5 (36.7)     927 (577)

#include "app/ui/mobile_settings/ideas_and_issues_screen_mobile_web.h"
#include "bench/bench_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPixmap>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

std::vector<ReportIssue> issuesBenchReports(int count) {
    static const IssueStatus kOpenStatuses[] = {IssueStatus::RELEASED, IssueStatus::SCHEDULED,
                                                IssueStatus::OPEN_FOR_VOTING};
    std::vector<ReportIssue> reports;
    reports.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ReportIssue report;
        report.id = u"r%1"_s.arg(i, 7, 10, QChar(u'0'));
        report.category = IssueType(i % 3);
        report.status = i % 10 == 0 ? IssueStatus::UNDER_REVIEW : kOpenStatuses[i % 3];
        report.votes = (i * 7919) % 250;
        report.title = u"Report %1 about the timer"_s.arg(i);
        report.description =
            u"What happened on the family's laptop, when, and what was expected instead (%1)."_s.arg(i);
        if (i % 4 == 0) report.tags = {u"timer"_s, u"family"_s};
        report.accountId = u"acc%1"_s.arg(i % 500);
        report.createdAt = platform::Timestamp{1'700'000'000 + i, 0};
        reports.push_back(std::move(report));
    }
    return reports;
}

// The board in its window over a feed the benchmark pushes lists into.
struct IssuesBenchBoard {
    QWidget window;
    IdeasAndIssuesScreenMobileWeb* board = nullptr;
    IdeasAndIssuesScreenMobileWeb::IssuesCallback push;
    int published = 0;

    explicit IssuesBenchBoard(const std::vector<ReportIssue>& first) {
        IdeasAndIssuesScreenMobileWeb::Dependencies d;
        d.issues =
            [this,
             &first](IdeasAndIssuesScreenMobileWeb::IssuesCallback onIssues) -> std::optional<platform::Subscription> {
            push = std::move(onIssues);
            push(first);
            return platform::Subscription();
        };
        d.accountVotes = [](std::function<void(const std::vector<ReportVote>&)> onVotes) {
            onVotes({ReportVote{.issueId = u"r0000002"_s, .accountId = u"acc2"_s}});
            return platform::Subscription();
        };
        d.friendlyDate = [](const platform::Timestamp&) { return u"Dec 6"_s; };
        d.table.dateTimeNow = [] { return QDateTime::currentDateTimeUtc(); };
        window.resize(1280, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        board = new IdeasAndIssuesScreenMobileWeb(std::move(d), &window);
        layout->addWidget(board);
        QObject::connect(&board->table()->engine(), &TableEngine::published, &window, [this] { ++published; });
        window.show();
    }

    bool settled() const {
        AdvancedTableWidget* table = board->table();
        return table->engine().shownItems().has_value() && !table->engine().isPassRunning() &&
               !table->model().isFilling() && table->model().rowCount() > 0;
    }
    void runUntil(const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
};

void IdeasBoardFirstPaint(benchmark::State& state) {
    bench::application();
    const std::vector<ReportIssue> reports = issuesBenchReports(int(state.range(0)));
    {
        // The process's first window pays for fonts and styles once.
        const std::vector<ReportIssue> few = issuesBenchReports(50);
        IssuesBenchBoard warm(few);
        warm.runUntil([&] { return warm.settled(); });
        benchmark::DoNotOptimize(warm.window.grab());
    }
    for (auto _ : state) {
        auto w = std::make_unique<IssuesBenchBoard>(reports);
        w->runUntil([&] { return w->settled(); });
        QPixmap picture = w->window.grab();
        benchmark::DoNotOptimize(picture);
        state.PauseTiming();
        w.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["reports"] = double(reports.size());
}
BENCHMARK(IdeasBoardFirstPaint)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdeasBoardVoteRepublish(benchmark::State& state) {
    bench::application();
    const std::vector<ReportIssue> before = issuesBenchReports(int(state.range(0)));
    // A vote on an open report: its count moves by one.
    std::vector<ReportIssue> after = before;
    after[2].votes += 1;
    IssuesBenchBoard w(before);
    w.runUntil([&] { return w.settled(); });
    bool voted = false;
    for (auto _ : state) {
        const int published = w.published;
        w.push(voted ? before : after);
        voted = !voted;
        w.runUntil([&] { return w.published > published && w.settled(); });
    }
    state.counters["reports"] = double(before.size());
}
BENCHMARK(IdeasBoardVoteRepublish)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
