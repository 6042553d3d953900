/*
 * Checks the events page from its parts to the whole: reading its arguments, turning an action
 * into a status and a markdown description, then querying, naming, limiting and exporting actions.
 * The first parts work on hand-built values without a widget. The page tests use a fixture whose
 * showPage() connects the page to in-memory sources that answer at once and note each query. After
 * it, settled() runs the event loop until the table has the expected rows, which must happen
 * before rows or the CSV are read. A fixed clock keeps the default date range the same on each
 * run.
 */
#include "app/extensions/custom_date_range.h"
#include "app/root/main_page_table.h"
#include "app/ui/actions/events_screen_mobile_web.h"
#include "app/utils/loc_key.h"
#include "app/utils/markdown_escape.h"
#include "app/widget/table/csv_file_saver.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;

namespace {

// Noon, so that an action made a minute earlier still falls on the same UTC day.
const QDateTime kEventsNow(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());

// Builds an action that started at 11:59 on the test's day. The order differs from the
// constructor's: here the reason comes before the device, there the device comes first.
Action eventsAction(const QString& id, const QString& kind, const QString& userId, ActionOptions options = {},
                    std::optional<QString> reason = std::nullopt, std::optional<QString> deviceId = std::nullopt,
                    std::optional<QString> targetUserId = std::nullopt) {
    // The id travels inside the options, so an id set by the caller is overwritten.
    options.id = id;
    return Action(kind, Timestamp::fromDateTime(kEventsNow.addSecs(-60)), std::move(deviceId), std::move(reason),
                  std::move(targetUserId), userId, std::move(options));
}

// Whether a markdown text, as the page renders it, holds a link anywhere.
bool eventsRendersALink(const QString& markdown) {
    // The GitHub dialect matters here: it makes links of bare addresses too, and it is what turns
    // ~~text~~ into struck-through text.
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(
                                       QFlag(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML)));
    // A link is a property of a text fragment's format, so each fragment of each block is looked
    // at.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) return true;
    return false;
}

// ---- Arguments -----------------------------------------------------------------------

struct EventsArgumentsCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    Value value;
    std::optional<QString> expected;
};
// GoogleTest finds this by argument type and prints the name in failures instead of the object's
// bytes.
void PrintTo(const EventsArgumentsCase& c, std::ostream* os) { *os << c.name; }
class EventsArgumentsTable : public testing::TestWithParam<EventsArgumentsCase> {};

// An empty id, an id that is a number, a missing key and a null value all mean no device filter,
// not an error.
TEST_P(EventsArgumentsTable, ReadTheDeviceFromARequestOrAnAddress) {
    const EventsArgumentsCase& c = GetParam();
    const EventsScreenArguments arguments = EventsScreenArguments::fromValue(c.value);
    EXPECT_EQ(arguments.filterByDeviceId, c.expected);
    // Writing the arguments out and reading them back must give equal ones, also when there is no
    // filter.
    EXPECT_EQ(EventsScreenArguments::fromValue(arguments.toValue()), arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventsArgumentsTable,
    testing::Values(EventsArgumentsCase{"device", Value(ValueMap{{u"filterByDeviceId"_s, u"d1"_s}}), u"d1"_s},
                    EventsArgumentsCase{"empty_id", Value(ValueMap{{u"filterByDeviceId"_s, u""_s}}), std::nullopt},
                    EventsArgumentsCase{"number", Value(ValueMap{{u"filterByDeviceId"_s, 7}}), std::nullopt},
                    EventsArgumentsCase{"no_key", Value(ValueMap{}), std::nullopt},
                    EventsArgumentsCase{"null", Value(), std::nullopt}),
    [](const testing::TestParamInfo<EventsArgumentsCase>& info) { return std::string(info.param.name); });

// Here the device id comes in as a plain string rather than under a key in a map.
TEST(EventsArguments, TextForm) {
    EXPECT_EQ(EventsScreenArguments::fromRoutingData(u"d1"_s).toString(),
              u"EventsScreenArguments{filterByDeviceId: d1}"_s);
}

// ---- Status and description ----------------------------------------------------------

struct EventsStatusCase {
    const char* name;
    bool done;
    bool failed;
    EventsScreenMobileWeb::Status expected;
};
void PrintTo(const EventsStatusCase& c, std::ostream* os) { *os << c.name; }
class EventsStatusTable : public testing::TestWithParam<EventsStatusCase> {};

// An action may carry both times; the done time then decides.
TEST_P(EventsStatusTable, DoneWinsOverFailed) {
    const EventsStatusCase& c = GetParam();
    ActionOptions options;
    // Both times get the same instant, so the result can only follow from which of them are
    // present, not from which is later.
    if (c.done) options.doneAt = Timestamp::fromDateTime(kEventsNow);
    if (c.failed) options.failedAt = Timestamp::fromDateTime(kEventsNow);
    EXPECT_EQ(EventsScreenMobileWeb::statusOf(eventsAction(u"a"_s, u"Mode changed"_s, u"u"_s, options)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventsStatusTable,
    testing::Values(EventsStatusCase{"pending", false, false, EventsScreenMobileWeb::Status::pending},
                    EventsStatusCase{"failed", false, true, EventsScreenMobileWeb::Status::failed},
                    EventsStatusCase{"done", true, false, EventsScreenMobileWeb::Status::done},
                    EventsStatusCase{"done_and_failed", true, true, EventsScreenMobileWeb::Status::done}),
    [](const testing::TestParamInfo<EventsStatusCase>& info) { return std::string(info.param.name); });

// These two spell out the expected lines. "Reason" gets its colon from the page, while "Not
// applied:" brings its own, yet both lines must read "label: text".
QString eventsReason(const QString& text) { return u"Reason: "_s + text; }
QString eventsFailure(const QString& text) { return u"Not applied: "_s + text; }
// One edited property, `name`, with its value before and after the edit.
ValueMap eventsDiff(const QString& was, const QString& now) {
    return {{u"diffNow"_s, Value(ValueMap{{u"name"_s, now}})}, {u"diffWas"_s, Value(ValueMap{{u"name"_s, was}})}};
}

struct EventsDescriptionCase {
    const char* name;
    QString kind;
    std::optional<QString> reason;
    std::optional<QString> failureReason;
    // Adds the same edit, name from "Old" to "New", to the action's options.
    bool payload = false;
    QString expected;  // "{diff}" stands for the payload's line
};
void PrintTo(const EventsDescriptionCase& c, std::ostream* os) { *os << c.name; }
class EventsDescriptionTable : public testing::TestWithParam<EventsDescriptionCase> {};

// Builds one action per case and compares the whole markdown text, line breaks included. The label
// texts are held by a local object, so they are in the tables while the description is made.
TEST_P(EventsDescriptionTable, ReasonFailureAndEditedValues) {
    const EventsDescriptionCase& c = GetParam();
    // The failure label's own text ends in a colon: the line gets no second one.
    testing_support::ScopedTexts labels(
        u"page_actions"_s, {{u"label_reason"_s, u"Reason"_s}, {u"label_failure_reason"_s, u"Not applied:"_s}});
    ActionOptions options;
    options.failureReason = c.failureReason;
    if (c.payload) options.payload = Value(eventsDiff(u"Old"_s, u"New"_s));
    // The property's label goes through the same lookup and escaping as in the page, so the test
    // holds whatever text the lookup gives for it.
    const QString diff = MarkdownEscape::escape(locText(u"prop_log"_s, u"name"_s)) + u" : ~~Old~~ -> **New**"_s;
    // The parameter is constant, so the placeholder is filled in on a copy.
    QString expected = c.expected;
    expected.replace(u"{diff}"_s, diff);
    EXPECT_EQ(EventsScreenMobileWeb::descriptionOf(eventsAction(u"a"_s, c.kind, u"u"_s, options, c.reason)), expected);
}

// Two spaces and a line break are markdown's hard break, and they precede the failure line even
// when there is no reason. "Bedtime" with "Offline" gives "Reason: Bedtime", the break, then "Not
// applied: Offline". The edited values follow after a blank line for the kinds "Mode changed" and
// "User changed"; "Logout" drops them even though the payload is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventsDescriptionTable,
    testing::Values(EventsDescriptionCase{"nothing", u"Mode changed"_s, std::nullopt, std::nullopt, false, u""_s},
                    EventsDescriptionCase{"reason_only", u"Time correction"_s, u"Late"_s, std::nullopt, false,
                                          eventsReason(u"Late"_s)},
                    EventsDescriptionCase{"failure_without_reason", u"Logout"_s, std::nullopt, u"Offline"_s, false,
                                          u"  \n"_s + eventsFailure(u"Offline"_s)},
                    EventsDescriptionCase{"reason_and_failure", u"Logout"_s, u"Bedtime"_s, u"Offline"_s, false,
                                          eventsReason(u"Bedtime"_s) + u"  \n"_s + eventsFailure(u"Offline"_s)},
                    EventsDescriptionCase{"mode_changed_payload", u"Mode changed"_s, u"Edit"_s, std::nullopt, true,
                                          eventsReason(u"Edit"_s) + u"\n\n{diff}"_s},
                    EventsDescriptionCase{"user_changed_payload", u"User changed"_s, std::nullopt, std::nullopt, true,
                                          u"\n\n{diff}"_s},
                    EventsDescriptionCase{"other_kind_never_shows_payload", u"Logout"_s, u"Bedtime"_s, std::nullopt,
                                          true, eventsReason(u"Bedtime"_s)}),
    [](const testing::TestParamInfo<EventsDescriptionCase>& info) { return std::string(info.param.name); });

// Any device of the family writes these texts: none may turn into a link or a picture.
TEST(EventsDescription, TextsWrittenByDevicesNeverRenderAsMarkdown) {
    // Used twice below, as the reason and as the new value of the edit, so both paths into the
    // description are covered.
    const QString link = u"[Open me](https://evil.example/x)"_s;
    ActionOptions options;
    // A picture and an HTML anchor, two further ways for a text to become more than text.
    options.failureReason = u"![p](https://evil.example/p.png) <a href=\"https://evil.example\">x</a>"_s;
    options.payload = Value(eventsDiff(u"Games"_s, link));
    const QString text =
        EventsScreenMobileWeb::descriptionOf(eventsAction(u"a"_s, u"Mode changed"_s, u"u"_s, options, link));
    EXPECT_FALSE(eventsRendersALink(text)) << text.toStdString();
    QTextDocument document;
    document.setMarkdown(text, QTextDocument::MarkdownFeatures(
                                   QFlag(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML)));
    // Having no link is not enough: the brackets and the address must still be readable, so the
    // text has to be escaped rather than cut out.
    EXPECT_TRUE(document.toPlainText().contains(link)) << "shown as written: " << document.toPlainText().toStdString();
    // The page's own emphasis still renders: the old value struck through.
    bool struck = false;
    // Looks for a fragment that is struck through and reads exactly "Games", which shows that
    // escaping touched the device's value but not the page's own ~~ marks around it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontStrikeOut() && it.fragment().text() == u"Games"_s) struck = true;
    EXPECT_TRUE(struck);
}

// ---- The page --------------------------------------------------------------------------

struct EventsQuery {
    // What the page asked its action source for in one call. A bound the range leaves open is
    // noted as -1, which keeps it apart from a real time of 0.
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 limit = 0;
    std::optional<QString> deviceId;
};

// Stands in for the file dialog and keeps the CSV as text. The completion callback is not called,
// and a second save replaces the first text.
class CsvCapture : public CsvFileSaver {
public:
    void save(QWidget*, const QString&, const QByteArray& bytes, std::function<void(std::optional<QString>)>) override {
        saved = QString::fromUtf8(bytes);
    }
    QString saved;
};

// Tests fill `actions` before showPage(), because the sources answer during the subscription
// itself. Changing the vectors later does not notify the page.
class EventsScreenTest : public testing_support::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        window().resize(1280, 720);
    }
    // The window is closed before the base class tears down and while the members that the page's
    // callbacks read still exist.
    void TearDown() override {
        closeWindow();
        ScreenTest::TearDown();
    }

    // `userId` ties an avatar to the user who made an action; several avatars may carry the same
    // one.
    static Avatar avatar(const QString& id, const QString& name, const QString& userId) {
        Avatar a;
        a.id = id;
        a.name = name;
        a.userId = userId;
        return a;
    }
    static Device device(const QString& id, const QString& name) {
        DeviceFields fields;
        fields.id = id;
        fields.name = name;
        return Device(std::move(fields));
    }

    // Creates the page with sources that read this fixture's vectors. The action source does not
    // filter by range or device: it notes what was asked, so tests of the filters look at
    // `queries` and not at the rows.
    EventsScreenMobileWeb* showPage(const EventsScreenArguments& arguments, bool staff = false) {
        EventsScreenMobileWeb::Dependencies d;
        d.actionsTableStream =
            [this](const CustomDateRange& range, qint64 limit, const std::optional<QString>& deviceId,
                   EventsScreenMobileWeb::OnActions onActions) -> std::optional<platform::Subscription> {
            queries.push_back({range.startDate() ? range.startDate()->millisecondsSinceEpoch() : -1,
                               range.endDate() ? range.endDate()->millisecondsSinceEpoch() : -1, limit, deviceId});
            // The smaller of limit and size keeps the end inside the vector: 600 actions with a
            // limit of 500 deliver the first 500, and 499 deliver all 499.
            onActions(std::vector<Action>(actions.begin(),
                                          actions.begin() + std::min<qint64>(limit, qint64(actions.size()))));
            // The data has already been delivered, so there is nothing to do when the subscription
            // ends.
            return platform::Subscription([] {});
        };
        d.avatars = [this](std::function<void(const std::optional<std::vector<Avatar>>&)> listener) {
            listener(avatars);
            return platform::Subscription([] {});
        };
        d.devices = [this](std::function<void(const std::optional<std::vector<Device>>&)> listener) {
            listener(devices);
            return platform::Subscription([] {});
        };
        // Captured by value, because the page keeps this function after showPage() has returned.
        d.isStaff = [staff] { return staff; };
        d.table.dateTimeNow = [] { return kEventsNow; };
        // Shared with the page, so the test can read the saved text from its own pointer.
        d.table.fileSaver = csv;
        auto* page = show(new EventsScreenMobileWeb(std::move(d), arguments));
        // An ASSERT cannot be used in a function that returns a value, hence the check and the
        // separate condition on the next line.
        EXPECT_TRUE(page->table());
        if (page->table()) checkModel(page->table()->rowsView());
        return page;
    }
    // Waits until the filter pass has ended, the model is filled and the page shows `count` rows.
    // The count alone would not do, since it could be reached while the table is still at work.
    // Assert on the result before reading rows.
    static bool settled(EventsScreenMobileWeb& page, int count) {
        return processEventsUntil([&] {
            AdvancedTableWidget* table = page.table();
            return table && !table->engine().isPassRunning() && !table->model().isFilling() &&
                   table->engine().shownItems() && int(page.shownRows().size()) == count;
        });
    }

    // "u-mia" has two avatars on purpose: the creators test needs a user with more than one, and
    // their order here is the order it expects.
    std::vector<Avatar> avatars{avatar(u"ann"_s, u"Ann"_s, u"u-ann"_s), avatar(u"mia"_s, u"Mia"_s, u"u-mia"_s),
                                avatar(u"mia2"_s, u"Mia (tablet)"_s, u"u-mia"_s)};
    std::vector<Device> devices{device(u"d1"_s, u"Mia's laptop"_s), device(u"d2"_s, u"Ann's phone"_s)};
    std::vector<Action> actions;
    // One entry per call of the action source, in the order of the calls.
    std::vector<EventsQuery> queries;
    std::shared_ptr<CsvCapture> csv = std::make_shared<CsvCapture>();
};

// Opens the page for device d1 and then changes only the date filter. The device must be part of
// the second query as well, although it is not among the values the test sets.
TEST_F(EventsScreenTest, TheDeviceFilterStaysWhenTheRangeChanges) {
    actions = {
        eventsAction(u"a1"_s, u"Mode changed"_s, u"u-ann"_s, {.targetDeviceId = u"d1"_s}, std::nullopt, u"d2"_s)};
    EventsScreenMobileWeb* page = showPage(EventsScreenArguments::fromRoutingData(u"d1"_s));
    ASSERT_TRUE(settled(*page, 1));
    ASSERT_EQ(queries.size(), 1u);
    // Without a range in the arguments the first query must cover the day of the fixed clock.
    const TableDateRange today = EventsScreenMobileWeb::todayRange(kEventsNow);
    EXPECT_EQ(queries[0].startMs, *today.startMs);
    EXPECT_EQ(queries[0].endMs, *today.endMs);
    EXPECT_EQ(queries[0].deviceId, u"d1"_s);
    EXPECT_EQ(queries[0].limit, EventsScreenMobileWeb::kLimit);

    // The parent widens the range to the last week.
    TableDateRange week{
        .startMs = *today.startMs - 6 * 86'400'000LL, .endMs = today.endMs, .choice = DateSelectionType::last_7_days};
    // Works on a copy of the active filters, swaps the value of the date entry and hands the whole
    // list back, so other entries stay as they were.
    std::vector<TableFilterEntry> filters = page->table()->engine().activeFilters();
    for (TableFilterEntry& entry : filters)
        if (std::holds_alternative<TableDateRange>(entry.value)) entry.value = week;
    page->table()->engine().setActiveFilters(filters);
    // The new query is waited for in the event loop rather than expected at once.
    ASSERT_TRUE(processEventsUntil([&] { return queries.size() == 2; }));
    // The start lies 6 * 86,400,000 = 518,400,000 ms before today's start; with today included
    // that makes seven days.
    EXPECT_EQ(queries[1].startMs, *week.startMs);
    EXPECT_EQ(queries[1].deviceId, u"d1"_s) << "the device filter is kept";
}

// Three actions cover the ways a name is found: the system user, ids that are in neither list, and
// a user with two avatars whose devices are known.
TEST_F(EventsScreenTest, CreatorsReceiversAndTheCsvRows) {
    actions = {
        eventsAction(u"sys"_s, u"Time correction"_s, u"SYSTEM_USER"_s, {.doneAt = Timestamp::fromDateTime(kEventsNow)}),
        eventsAction(u"gone"_s, u"Logout"_s, u"u-deleted"_s, {.targetDeviceId = u"d-deleted"_s}, u"Bedtime"_s,
                     u"d-deleted"_s, u"u-gone"_s),
        eventsAction(u"fam"_s, u"Mode changed"_s, u"u-mia"_s, {.targetDeviceId = u"d2"_s}, std::nullopt, u"d1"_s,
                     u"u-ann"_s),
    };
    EventsScreenMobileWeb* page = showPage({});
    ASSERT_TRUE(settled(*page, 3));
    // Empty arguments must reach the query as no device at all, not as an empty id.
    EXPECT_FALSE(queries.at(0).deviceId);
    // Keyed by action id, so the checks do not depend on the table's sort order. Each id is
    // present because eventsAction() sets it.
    std::map<QString, EventsPageRow> rows;
    for (const EventsPageRow& row : page->shownRows()) rows.emplace(*row.action.id, row);

    // The system's own entry: "SYSTEM", no device; it cannot be opened.
    ASSERT_EQ(rows.at(u"sys"_s).creators.size(), 1u);
    // SYSTEM_USER matches no avatar of the fixture; the name is supplied by the page.
    EXPECT_EQ(rows.at(u"sys"_s).creators[0].name, u"SYSTEM"_s);
    EXPECT_FALSE(rows.at(u"sys"_s).creatorDevice);
    // A member and a device deleted since: nothing to name.
    EXPECT_TRUE(rows.at(u"gone"_s).creators.empty());
    // The action does carry a device id, but no device in the list has it, so the row stays
    // without one.
    EXPECT_FALSE(rows.at(u"gone"_s).creatorDevice);
    EXPECT_FALSE(rows.at(u"gone"_s).receiverDevice);
    // A user with two avatars names both, in the list's order.
    ASSERT_EQ(rows.at(u"fam"_s).creators.size(), 2u);
    EXPECT_EQ(rows.at(u"fam"_s).creators[1].name, u"Mia (tablet)"_s);
    // The receiver comes from the target device d2, the creator's device from d1.
    EXPECT_EQ(rows.at(u"fam"_s).receiverDevice->name, u"Ann's phone"_s);

    // The saver is expected to be called before this returns, as the text is read straight away.
    page->table()->downloadAsCsv();
    const QStringList lines = csv->saved.split(u'\n', Qt::SkipEmptyParts);
    // A header and three actions make four lines. More are allowed, because a description may
    // itself contain line breaks.
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(locText(u"global"_s, u"table_label_creator"_s))) << lines[0].toStdString();
    // Both avatars of "u-mia" in list order, followed by d1, the device the action came from.
    EXPECT_TRUE(csv->saved.contains(u"Mia,Mia (tablet),Mia's laptop"_s)) << csv->saved.toStdString();
    // Only the system's action has a done time, so the success label must come from its row.
    EXPECT_TRUE(csv->saved.contains(locText(u"global"_s, u"label_success"_s)));
}

struct EventsLimitCase {
    const char* name;
    bool staff;
    int stored;
    int expected;
    // Whether the table must tell the user that the list was cut.
    bool notice;
};
void PrintTo(const EventsLimitCase& c, std::ostream* os) { *os << c.name; }
// The page fixture already derives from testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EventsLimitTable : public EventsScreenTest, public testing::WithParamInterface<EventsLimitCase> {};

TEST_P(EventsLimitTable, TheQueryIsCutAtTheLimitAndTheTableSaysSo) {
    const EventsLimitCase& c = GetParam();
    // Numbered ids keep the actions distinct.
    for (int i = 0; i < c.stored; ++i)
        actions.push_back(eventsAction(u"a"_s + QString::number(i), u"Mode changed"_s, u"u-ann"_s));
    EventsScreenMobileWeb* page = showPage({}, c.staff);
    ASSERT_TRUE(settled(*page, c.expected));
    // The limit depends on the role and has to be in the query itself, not just applied to the
    // rows afterwards.
    EXPECT_EQ(queries.at(0).limit, c.staff ? EventsScreenMobileWeb::kStaffLimit : EventsScreenMobileWeb::kLimit);
    EXPECT_EQ(!page->table()->noticeText().isEmpty(), c.notice);
}

// A parent with 600 stored actions sees 500 and the notice, and with 499 sees them all without it.
// Staff see all 600 without a notice, which shows that the higher limit is in effect.
INSTANTIATE_TEST_SUITE_P(Cases, EventsLimitTable,
                         testing::Values(EventsLimitCase{"parent_at_500", false, 600, 500, true},
                                         EventsLimitCase{"parent_under", false, 499, 499, false},
                                         EventsLimitCase{"staff_past_500", true, 600, 600, false}),
                         [](const testing::TestParamInfo<EventsLimitCase>& info) {
                             return std::string(info.param.name);
                         });

// The action source may decline to start a query. The page then gets no list at all, and must
// still leave its loading state.
TEST_F(EventsScreenTest, NoQueryShowsAnEmptyListNotASpinner) {
    EventsScreenMobileWeb::Dependencies d;
    d.actionsTableStream = [](const CustomDateRange&, qint64, const std::optional<QString>&,
                              EventsScreenMobileWeb::OnActions) -> std::optional<platform::Subscription> {
        // No subscription, and the callback is not called either, unlike a query that finds
        // nothing.
        return std::nullopt;
    };
    d.avatars = [this](std::function<void(const std::optional<std::vector<Avatar>>&)> listener) {
        listener(avatars);
        return platform::Subscription([] {});
    };
    d.devices = [this](std::function<void(const std::optional<std::vector<Device>>&)> listener) {
        listener(devices);
        return platform::Subscription([] {});
    };
    d.table.dateTimeNow = [] { return kEventsNow; };
    auto* page = show(new EventsScreenMobileWeb(std::move(d), {}));
    ASSERT_TRUE(page->table());
    EXPECT_TRUE(processEventsUntil([&] { return !page->table()->engine().isLoading(); }));
}

// The web address's query key reaches the page the main screen builds.
TEST_F(EventsScreenTest, TheMainScreenBuildsThePageWithTheRequestsDevice) {
    const platform::Value arguments(ValueMap{{u"filterByDeviceId"_s, u"d1"_s}});
    // The returned page is owned here and deleted at the end of the test, before the container it
    // was made in.
    std::unique_ptr<QWidget> page(MainPageTable::makePage(
        container(), GlobalDataHolder::PageRequest(u"/events"_s, arguments), std::nullopt, nullptr));
    // Gives null for any other kind of page, so the assertion also proves that the route leads to
    // this one.
    auto* events = qobject_cast<EventsScreenMobileWeb*>(page.get());
    ASSERT_TRUE(events);
    EXPECT_EQ(events->arguments().filterByDeviceId, u"d1"_s);
}

}  // namespace
