/*
 * Checks the daily summaries page, the grouping of a day's sessions, and the preview of one day.
 * Both fixtures start from the dependencies the routes make, then replace the data sources with
 * their own and log each request, so tests can check what is shown and also how often and with
 * what arguments data was asked for. Set the fixture's data before showing a widget, since the
 * page asks for it on opening. The amount texts, the rows and the session groups are also tested
 * as plain functions, without showing a widget.
 */
#include "app/root/daily_summaries_routes.h"
#include "app/root/main_page_table.h"
#include "app/ui/daily_summaries/daily_summaries_screen_mobile_web.h"
#include "app/ui/daily_summary/daily_summary_preview.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/typed_rows.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using testing_support::ScreenTest;

namespace {

DailySummary dailySummaryOf(const QString& id, const QString& avatarId, const QDateTime& date) {
    DailySummary summary;
    summary.id = id;
    // The summary belongs to this one child, whose id is both key and value. All other fields keep
    // their defaults, so a test sets just the totals it needs.
    summary.avatarMap = platform::ValueMap{{avatarId, platform::Value(avatarId)}};
    summary.date = Timestamp::fromDateTime(date);
    return summary;
}

// ---- The cells ---------------------------------------------------------------------

struct DailySummaryAmountCase {
    const char* name;
    double amount;
    bool money;
    // Decides how a zero looks: 0 tokens give "0" on the start line and a dash on the others, and
    // 0 money gives "$0.00" or the same dash.
    bool startLine;
    // This is UTF-8, so the test has to convert it with fromUtf8 for the dash to compare equal.
    const char* expected;
};

void PrintTo(const DailySummaryAmountCase& c, std::ostream* os) { *os << c.name; }

class DailySummaryAmountTest : public testing::TestWithParam<DailySummaryAmountCase> {};

TEST_P(DailySummaryAmountTest, AZeroIsShownOnTheStartLineAndADashOnTheOthers) {
    const DailySummaryAmountCase& c = GetParam();
    EXPECT_EQ(DailySummariesScreenMobileWeb::amountText(c.amount, c.money, c.startLine, CurrencyEnum::USD),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, DailySummaryAmountTest,
                         testing::Values(DailySummaryAmountCase{"start_zero_tokens", 0, false, true, "0"},
                                         DailySummaryAmountCase{"start_zero_money", 0, true, true, "$0.00"},
                                         DailySummaryAmountCase{"earned_zero", 0, false, false, "—"},
                                         DailySummaryAmountCase{"spent_zero_money", 0, true, false, "—"},
                                         DailySummaryAmountCase{"earned_tokens", 12, false, false, "12"},
                                         DailySummaryAmountCase{"spent_money", 2.5, true, false, "$2.50"}),
                         [](const testing::TestParamInfo<DailySummaryAmountCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The page -----------------------------------------------------------------------

class DailySummariesScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The size is set before a page is shown, so the page is laid out at this width from the
        // start.
        window().resize(1280, 800);
    }

    // Just the data sources and the preview callback are replaced; whatever else the route wires
    // up stays in use and is tested along with the page.
    DailySummariesScreenMobileWeb* showPage() {
        DailySummariesScreenMobileWeb::Dependencies d = DailySummariesRoutes::dailySummariesPage(container());
        d.facts.isSuperAdmin = liveSourceOf(isStaff);
        d.account = liveSourceOf(account);
        d.avatars = liveSourceOf(avatars);
        // Answers within the call, before the page has the subscription in hand, so the page must
        // cope with data that arrives that early. Each request adds one entry to both ranges and
        // limits, which is how the tests count requests. Nothing is delivered afterwards, so
        // changing summaries later has no effect until the page asks again.
        d.summaries =
            [this](const CustomDateRange& range, qint64 limit,
                   DailySummariesScreenMobileWeb::OnSummaries onSummaries) -> std::optional<platform::Subscription> {
            ranges.emplace_back(range.startDate(), range.endDate());
            limits.push_back(limit);
            onSummaries(summaries);
            return platform::Subscription();
        };
        d.openPreview = [this](QWidget*, const DailySummary& summary) { previews << summary.id; };
        page = show(new DailySummariesScreenMobileWeb(std::move(d)));
        // This has to be an EXPECT: an ASSERT contains a bare return, which does not compile in a
        // function that returns a value. After a timeout the test therefore goes on with the page
        // as it is.
        EXPECT_TRUE(waitUntil([&] {
            return page->table() && page->table()->engine().shownItems() && !page->table()->engine().isPassRunning();
        }));
        return page;
    }

    // These streams start with a value, so the page can load without the test having to deliver
    // anything first.
    ValueStreamController<bool> isStaff{false};
    ValueStreamController<Account> account{
        Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, platform::Value(u"F"_s)}})};
    ValueStreamController<std::vector<Avatar>> avatars{
        std::vector<Avatar>{Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s})}};
    std::vector<DailySummary> summaries;
    std::vector<std::pair<std::optional<Timestamp>, std::optional<Timestamp>>> ranges;
    std::vector<qint64> limits;
    QStringList previews;
    DailySummariesScreenMobileWeb* page = nullptr;
};

TEST_F(DailySummariesScreenTest, ListsTheLastSevenDaysNewestFirstAndEnterOpensTheDay) {
    // The older day is given first, so the page has to do the sorting. Both days, three and one
    // back, fall inside the seven.
    summaries = {dailySummaryOf(u"older"_s, u"kid"_s, now().addDays(-3)),
                 dailySummaryOf(u"newer"_s, u"kid"_s, now().addDays(-1))};
    showPage();
    checkModel(page->table()->rowsView());
    // The expected range is worked out from the same now() as the test data, so both of its ends
    // can be compared exactly.
    const auto expected =
        CustomDateRange::fromSelectionType(DateSelectionType::last_7_days, Timestamp::fromDateTime(now()));
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back().first, expected->startDate());
    EXPECT_EQ(ranges.back().second, expected->endDate());
    EXPECT_EQ(limits.back(), DailySummariesScreenMobileWeb::kRowLimit);
    const auto& shown = page->table()->engine().shownItems();
    ASSERT_TRUE(shown && shown->size() == 2);

    QAbstractItemView& view = page->table()->rowsView();
    view.setCurrentIndex(page->table()->model().index(0, 0));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    // The key was sent with row 0 current, so getting "newer" proves the order of the rows as well
    // as the key.
    EXPECT_EQ(previews, QStringList{u"newer"_s});

    // The page is already open when the user turns out to be staff, so it has to ask again, and
    // the last entry in limits must then be the staff limit.
    isStaff.add(true);
    ASSERT_TRUE(waitUntil([&] { return limits.back() == DailySummariesScreenMobileWeb::kStaffRowLimit; }));
}

TEST_F(DailySummariesScreenTest, NewNamesRebuildTheRowsWithoutAskingAgain) {
    // The starting avatars hold only "kid", so the child "ann" has no name yet and the row shows a
    // dash.
    summaries = {dailySummaryOf(u"s"_s, u"ann"_s, now().addDays(-1))};
    showPage();
    const std::size_t asked = ranges.size();
    // Reads the first row's data from the engine and not from a drawn cell. The items are fetched
    // afresh on each call, because a rebuild may put a new list in place of the old one.
    const auto users = [&] {
        const TableRows& rows = *page->table()->engine().allItems();
        return typed_table::rowAt<DailySummariesPageRow>(rows, 0).users;
    };
    EXPECT_EQ(users(), u"—"_s);
    avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"ann"_s, .name = u"Ann"_s})});
    ASSERT_TRUE(waitUntil([&] { return users() == u"Ann"_s; }));
    // An unchanged count means that the new name was joined to summaries the page already held.
    EXPECT_EQ(ranges.size(), asked);
}

TEST_F(DailySummariesScreenTest, AnOldDateShowsItsYearAndAMissingChildADash) {
    const std::vector<Avatar> family{Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s})};
    // 28 February exists in every year, so this date is valid whenever the test runs.
    const QDateTime thisYear(QDate(now().date().year(), 2, 28), QTime(0, 0), QTimeZone::utc());
    // The last day of the year before is the nearest date that must show its year.
    const QDateTime lastYear(QDate(now().date().year() - 1, 12, 31), QTime(0, 0), QTimeZone::utc());
    const auto rows = DailySummariesScreenMobileWeb::rowsOf(
        {dailySummaryOf(u"a"_s, u"kid"_s, thisYear), dailySummaryOf(u"b"_s, u"gone"_s, lastYear)}, family);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].users, u"Kid"_s);
    EXPECT_EQ(rows[0].firstAvatar, u"kid"_s);
    EXPECT_FALSE(rows[0].date.contains(QString::number(thisYear.date().year()))) << rows[0].date.toStdString();
    EXPECT_EQ(rows[1].users, u"—"_s);
    EXPECT_TRUE(rows[1].date.contains(QString::number(lastYear.date().year()))) << rows[1].date.toStdString();
}

// The route shows the preview in a sheet that Esc and the close button both close.
TEST_F(DailySummariesScreenTest, TheRoutesPreviewClosesWithEscapeOrItsCloseButton) {
    // The preview opens as a popup over the page, so the window gets its popup layer first.
    addPopupLayer();
    showPage();
    // Each round opens a preview of its own, closed first with Esc and then with the button.
    for (const bool escape : {true, false}) {
        DailySummariesRoutes::openPreview(container(), page, dailySummaryOf(u"s"_s, u"kid"_s, now()));
        QPointer<DailySummaryPreview> preview;
        ASSERT_TRUE(waitUntil([&] {
            for (auto* shown : window().findChildren<DailySummaryPreview*>()) {
                BlurredPopup* layer = BlurredPopup::containing(shown);
                // The preview from the round before may still be among the window's children while
                // it closes. Skipping finished layers keeps the second round from picking it up.
                if (layer && !layer->finished()) preview = shown;
            }
            return bool(preview);
        }));
        // A QPointer turns null when its object is deleted, so the check below can accept both
        // outcomes of a close: a layer already gone, or one that is finished but still exists.
        QPointer<BlurredPopup> layer = BlurredPopup::containing(preview);
        if (escape)
            QTest::keyClick(layer, Qt::Key_Escape);
        else
            click(*preview->findChild<QWidget*>(u"activity_preview_close"_s));
        EXPECT_TRUE(!layer || layer->finished()) << (escape ? "Esc" : "close button");
        // Lets the work that the close left in the event queue run before the next round opens its
        // sheet.
        testing_support::drainEvents();
    }
}

TEST_F(DailySummariesScreenTest, ThePageTableServesTheSummariesPage) {
    std::unique_ptr<QWidget> made(
        MainPageTable::makePage(container(), {u"/daily_summaries"_s, platform::Value()}, std::nullopt, nullptr));
    // The page table returns a plain QWidget, so the cast is what tells which page the path led
    // to.
    EXPECT_TRUE(qobject_cast<DailySummariesScreenMobileWeb*>(made.get()));
}

// ---- The preview of one day ------------------------------------------------------------

Session dailySessionOf(const QString& device, const QString& mode, qint64 createdSeconds, double online,
                       double offline = 0) {
    Session session;
    session.deviceId = device;
    session.profileId = mode;
    // The grouping orders by this time alone, so small numbers such as 100 and 400 are enough to
    // set the order.
    session.createdAt = Timestamp{createdSeconds, 0};
    session.secondsOnline = online;
    session.secondsOffline = offline;
    return session;
}

// The laptop's school sessions are from 100 and 400, and the newer one puts that group ahead of
// the tablet at 300 and the laptop's games at 200. Each session is cut to whole seconds before
// adding: 100.6 becomes 100 and 60.9 becomes 60, so the sum is 160, where cutting only the total
// of 161.5 would give 161. Online and offline time count together, so 10 and 5.5 give 15.
TEST(DailySummaryGroupsTest, GroupsByDeviceAndModeInTheOrderOfTheirNewestSession) {
    // Read in no particular order; shown newest first.
    const auto rows = DailySummaryPreview::groupSessions({
        dailySessionOf(u"laptop"_s, u"school"_s, 100, 60.9),
        dailySessionOf(u"tablet"_s, u"school"_s, 300, 30),
        dailySessionOf(u"laptop"_s, u"games"_s, 200, 10, 5.5),
        dailySessionOf(u"laptop"_s, u"school"_s, 400, 100, 0.6),
    });
    const std::vector<DailySummaryDeviceModeRow> expected{
        {.deviceId = u"laptop"_s, .profileId = u"school"_s, .sessions = 2, .seconds = 160},  // 100 + 60, each cut
        {.deviceId = u"tablet"_s, .profileId = u"school"_s, .sessions = 1, .seconds = 30},
        {.deviceId = u"laptop"_s, .profileId = u"games"_s, .sessions = 1, .seconds = 15},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(DailySummaryPreview::groupSessions({}).empty());
}

class DailySummaryPreviewTest : public ScreenTest {
protected:
    DailySummaryPreview* showPreview(DailySummary summary) {
        DailySummaryPreview::Dependencies d = DailySummariesRoutes::preview(container());
        // The preview has to manage without an account. Below, one child and one device have names
        // and no mode has, so a test gets an unknown item by using any other id.
        d.account = [] { return std::optional<Account>(); };
        d.avatars = [] { return std::vector<Avatar>{Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s})}; };
        d.devices = [] { return std::vector<Device>{Device().copyWith({.id = u"laptop"_s, .name = u"Laptop"_s})}; };
        d.modes = [] { return std::vector<Profile>(); };
        // Logs whose day was read, such as "kid@" and the day's seconds, so tests can check the
        // arguments and count the reads. The parameters are taken by value and so live in the
        // coroutine's own frame; a reference could dangle if the coroutine were resumed after its
        // caller had moved on.
        d.sessionsOfDay = [this](QString avatarId, Timestamp day) -> QCoro::Task<std::vector<Session>> {
            sessionReads << avatarId + u'@' + QString::number(day.seconds);
            co_return sessions;
        };
        d.approvedOfDay = [this](QString avatarId, Timestamp) -> QCoro::Task<std::vector<Activity>> {
            activityReads << avatarId;
            co_return activities;
        };
        d.close = [this](QWidget*) { ++closes; };
        return show(new DailySummaryPreview(std::move(d), std::move(summary)));
    }
    QString textOf(const QString& id) {
        auto* label = find<QLabel>(id);
        return label ? label->text() : u"<none>"_s;
    }

    std::vector<Session> sessions;
    std::vector<Activity> activities;
    QStringList sessionReads;
    QStringList activityReads;
    int closes = 0;
};

TEST_F(DailySummaryPreviewTest, ReadsTheChildsDayOnceAndListsItsDevicesModesAndActivities) {
    DailySummary summary = dailySummaryOf(u"s"_s, u"kid"_s, now());
    summary.spentSeconds = 3600;
    summary.secondsOnPoints = 600;
    summary.activities.opening = 2;
    summary.activities.forApproval = 1;
    // The session on "old-pc" is the newer one, at 20 against 10, so it takes row 0. That device
    // is not in the list of devices, and "gone-mode" is not in the list of modes, so both come out
    // as dashes.
    sessions = {dailySessionOf(u"laptop"_s, u"gone-mode"_s, 10, 120),
                dailySessionOf(u"old-pc"_s, u"gone-mode"_s, 20, 60)};
    Activity chore;
    chore.id = u"chore"_s;
    chore.instance.name = u"Dishes"_s;
    activities = {chore};
    // The words around {} hold no digits, so a year found in the title must come from what was
    // filled in.
    const testing_support::ScopedTexts title(u"page_daily_summary"_s, {{u"preview_title"_s, u"Summary of {}"_s}});
    DailySummaryPreview* preview = showPreview(summary);
    ASSERT_TRUE(waitUntil([&] { return !preview->sessionsLoading() && !preview->activitiesLoading(); }));
    // The day is asked for by the summary's own date, exact to the second.
    EXPECT_EQ(sessionReads, QStringList{u"kid@"_s + QString::number(summary.date.seconds)});
    EXPECT_EQ(activityReads, QStringList{u"kid"_s});
    EXPECT_EQ(textOf(u"tid_daily_summary_name"_s), u"Kid"_s);
    EXPECT_EQ(textOf(u"tid_activities_todo_count"_s), u"2"_s);
    EXPECT_EQ(textOf(u"tid_activities_for_approval_count"_s), u"1"_s);
    // The newest session's device first; unknown devices and modes show a dash.
    EXPECT_EQ(textOf(u"tid_daily_summary_row_0_device"_s), u"—"_s);
    EXPECT_EQ(textOf(u"tid_daily_summary_row_1_device"_s), u"Laptop"_s);
    EXPECT_EQ(textOf(u"tid_daily_summary_row_1_mode"_s), u"—"_s);
    EXPECT_TRUE(find(u"tid_daily_summary_activity_chore"_s));
    // The title always carries the year.
    EXPECT_TRUE(textOf(u"tid_daily_summary_title"_s).contains(QString::number(now().date().year())))
        << textOf(u"tid_daily_summary_title"_s).toStdString();

    // Repainting and resizing read nothing again.
    preview->resize(500, 700);
    preview->repaint();
    testing_support::drainEvents();
    EXPECT_EQ(sessionReads.size(), 1);
    EXPECT_EQ(activityReads.size(), 1);

    click(get(u"activity_preview_close"_s));
    EXPECT_EQ(closes, 1);
}

TEST_F(DailySummaryPreviewTest, WithoutAChildNothingIsReadAndNoSessionsAreListed) {
    DailySummary summary = dailySummaryOf(u"s"_s, u"gone"_s, now());
    DailySummaryPreview* preview = showPreview(summary);
    // There is no event to wait for when nothing should happen; draining the queue gives a read
    // started by mistake the chance to show up in the logs.
    testing_support::drainEvents();
    EXPECT_FALSE(preview->sessionsLoading());
    EXPECT_TRUE(sessionReads.isEmpty()) << "never the whole family's sessions";
    EXPECT_TRUE(activityReads.isEmpty());
    EXPECT_TRUE(find(u"tid_daily_summary_no_sessions"_s));
    // Without a child the whole activities section is left out. A child who has no activities
    // still gets the section's empty note, as the next test shows.
    EXPECT_FALSE(find(u"tid_daily_summary_activities"_s));
    EXPECT_EQ(textOf(u"tid_daily_summary_name"_s), u"—"_s);
    EXPECT_EQ(textOf(u"tid_daily_summary_user_type"_s), u"—"_s);
}

TEST_F(DailySummaryPreviewTest, AZeroTotalShowsDashesForBothParts) {
    // The summary keeps its default totals, so the spent time is zero and both parts of the
    // breakdown become dashes.
    DailySummaryPreview* preview = showPreview(dailySummaryOf(u"s"_s, u"kid"_s, now()));
    ASSERT_TRUE(waitUntil([&] { return !preview->sessionsLoading() && !preview->activitiesLoading(); }));
    const QString breakdown = textOf(u"tid_daily_summary_time_breakdown"_s);
    EXPECT_EQ(breakdown.count(u"—"_s), 2) << breakdown.toStdString();
    EXPECT_TRUE(find(u"tid_daily_summary_no_sessions"_s));
    EXPECT_TRUE(find(u"tid_daily_summary_no_activities"_s));
    // The start line keeps its "0" even here, by the same rule that amountText follows.
    EXPECT_EQ(textOf(u"tid_start_tokens"_s), u"0"_s);
}

}  // namespace
