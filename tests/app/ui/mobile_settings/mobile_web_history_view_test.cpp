/*
 * Checks the web history page, from the text of a single visit up to the live table and the detail
 * of a visit. The first tests call static helpers for the path, the mark and the page count and
 * need no window. The page tests open MobileWebHistoryView with fixed lists of avatars, modes and
 * devices and a fake history source that records the requested range and keeps the row callback. A
 * test then calls deliver() with visits, which waits for the table to settle before cells are
 * read. Copied texts, opened addresses and the cancelled stream are recorded in the fixture.
 */
#include "app/ui/mobile_settings/mobile_web_history_view.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/table/advanced_table_model.h"
#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// Builds the expected text from the same localized string, so the checks do not depend on the
// wording of one language.
QString webHistoryPagesText(int count) {
    return StringExtensions::inject(locText(u"web_history"_s, u"pages_count"_s), QString::number(count));
}

// ---- Texts of a visit --------------------------------------------------------------------

struct WebHistoryPathCase {
    const char16_t* url;
    const char16_t* shown;
    bool openable;
};

// Shows the address in a failure message, which identifies the row of the table that failed.
void PrintTo(const WebHistoryPathCase& c, std::ostream* os) { *os << QString::fromUtf16(c.url).toStdString(); }

class WebHistoryPagePath : public ::testing::TestWithParam<WebHistoryPathCase> {};

// An address with an authority is listed by its path and query; only http and https are
// handed to the browser.
TEST_P(WebHistoryPagePath, ListsThePathAndOpensOnlyWebAddresses) {
    const WebHistoryPathCase& c = GetParam();
    EXPECT_EQ(MobileWebHistoryView::pagePath(QString::fromUtf16(c.url)), QString::fromUtf16(c.shown));
    EXPECT_EQ(MobileWebHistoryView::isOpenable(QString::fromUtf16(c.url)), c.openable);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebHistoryPagePath,
    ::testing::Values(WebHistoryPathCase{u"https://example.com/watch?v=1&t=2", u"/watch?v=1&t=2", true},
                      WebHistoryPathCase{u"https://example.com", u"/", true},
                      WebHistoryPathCase{u"http://example.com/", u"/", true},
                      WebHistoryPathCase{u"HTTPS://Example.com/a/b", u"/a/b", true},
                      WebHistoryPathCase{u"https://example.com?q=1", u"?q=1", true},
                      WebHistoryPathCase{u"ftp://files.example.com/x", u"/x", false},
                      WebHistoryPathCase{u"file:///etc/passwd", u"file:///etc/passwd", false},
                      WebHistoryPathCase{u"javascript:alert(1)", u"javascript:alert(1)", false},
                      WebHistoryPathCase{u"chrome://settings", u"/", false},
                      WebHistoryPathCase{u"not a url", u"not a url", false},
                      WebHistoryPathCase{u"", u"", false}));

// Page times are offsets in milliseconds from startMs. The avatar, mode and device ids match the
// records the page fixture adds, so a visit resolves to known names unless a test changes them.
WebHistoryRecord webHistoryVisit(const QString& domain, qint64 startMs, std::vector<std::pair<qint64, qint64>> pages,
                                 bool blocked = false, std::optional<QString> category = std::nullopt) {
    WebHistoryRecord record;
    record.domain = domain;
    record.userId = u"user"_s;
    record.avatarId = u"kid"_s;
    record.modeId = u"school"_s;
    record.deviceId = u"mac"_s;
    record.sessionId = u"s1"_s;
    record.blocked = blocked;
    record.category = std::move(category);
    record.start = startMs;
    record.end = startMs;
    for (const auto& [from, to] : pages) {
        record.pages.push_back({.start = startMs + from, .end = startMs + to,
                                .url = u"https://"_s + domain + u"/p"_s + QString::number(from), .title = u"Page"_s});
        // The visit ends with its latest page, whatever the order of the pages; with no pages it
        // ends where it starts.
        record.end = std::max(record.end, startMs + to);
    }
    return record;
}

// The mark and badge colour follow `blocked`; the count and duration follow the pages.
TEST(WebHistoryVisitMarks, FollowBlockedAndThePages) {
    const struct {
        bool blocked;
        char16_t glyph;
        QColor colour;
    } marks[] = {{true, 0xe14b, QColor(0xF8, 0x29, 0x0D)}, {false, 0xe86c, QColor(0x19, 0xB2, 0x4A)}};
    for (const auto& m : marks) {
        const WebHistoryRecord record = webHistoryVisit(u"a.com"_s, 0, {{0, 1500}}, m.blocked);
        EXPECT_EQ(MobileWebHistoryView::markGlyph(record), m.glyph) << m.blocked;
        EXPECT_EQ(MobileWebHistoryView::markColor(record), m.colour) << m.blocked;
    }
    // Three pages of 1.5 s, 2.9 s and 10 s: whole seconds each, summed.
    const WebHistoryRecord three = webHistoryVisit(u"a.com"_s, 0, {{0, 1500}, {2000, 4900}, {5000, 15000}});
    EXPECT_EQ(MobileWebHistoryView::pagesCountText(three), webHistoryPagesText(3));
    // The milliseconds are dropped page by page before adding, giving 13. Adding first would give
    // 14.4 s and so 14.
    EXPECT_EQ(three.durationInSeconds(), 1 + 2 + 10);
}

// ---- The page ----------------------------------------------------------------------------

// The fixture's clock: 2024-03-01 12:00 UTC; the app zone is UTC.
constexpr qint64 kWebHistoryNoonMs = 1'709'294'400'000;

class WebHistoryPageTest : public testing_support::ScreenTest {
protected:
    // The base class is set up first. After that each source gets its value before open(), so
    // names can be resolved as soon as rows arrive.
    void SetUp() override {
        ScreenTest::SetUp();
        Profile school;
        school.id = u"school"_s;
        school.name = u"School"_s;
        modes.add(std::vector<Profile>{school});
        Device mac;
        mac.id = u"mac"_s;
        mac.name = u"Mac"_s;
        devices.add(std::vector<Device>{mac});
        avatars.add(std::vector<Avatar>{Avatar().copyWith({.id = u"kid"_s, .name = u"Kid"_s})});
        isManager.add(true);
        isStaff.add(false);
    }

    MobileWebHistoryView* open() {
        MobileWebHistoryView::Dependencies d;
        d.facts = {.isSuperAdmin = liveSourceOf(isStaff),
                   .isManager = liveSourceOf(isManager),
                   .accountId = {},
                   .logError = {}};
        d.avatars = liveSourceOf(avatars);
        d.modes = liveSourceOf(modes);
        d.devices = liveSourceOf(devices);
        // The test clock counts in microseconds and Timestamp is built from milliseconds, hence
        // the division by 1000.
        d.now = [this] { return Timestamp::fromMillisecondsSinceEpoch(clock().micros() / 1000); };
        d.history = [this](const TableDateRange& range,
                           MobileWebHistoryView::OnRows onRows) -> std::optional<platform::Subscription> {
            ranges.push_back(range);
            // Keeps the callback of the latest request only; deliver() sends its rows through it.
            deliverTo = std::move(onRows);
            // The callback counts how often the stream is ended, which lets a test prove that it
            // happens exactly once.
            return platform::Subscription([this] { ++cancelled; });
        };
        d.openUrl = [this](const QUrl& url) {
            opened.append(url.toString());
            return true;
        };
        d.copyText = [this](const QString& text) { copied.append(text); };
        d.table.dateTimeNow = [this] { return now(); };
        screen = show(new MobileWebHistoryView(std::move(d)));
        // Both the table and the first history request must exist before a test can deliver rows
        // or read ranges[0].
        EXPECT_TRUE(waitUntil([&] { return screen->table() != nullptr && !ranges.empty(); }));
        return screen;
    }
    // The row count alone is not enough: the engine may still be running a pass or the model still
    // filling. All four conditions together mean that the cells can be read.
    bool settled(int rows) {
        AdvancedTableWidget* table = screen->table();
        return !table->engine().isPassRunning() && !table->model().isFilling() &&
               table->engine().shownItems().has_value() && table->model().rowCount() == rows;
    }
    // Takes the complete list, not just the new visits. The ASSERT macros require a void function,
    // and a failure here returns from deliver() only, so the calling test goes on.
    void deliver(const std::vector<WebHistoryRecord>& records) {
        ASSERT_TRUE(deliverTo);
        deliverTo(records);
        ASSERT_TRUE(waitUntil([&] { return settled(int(records.size())); }));
    }
    QString cell(int row, int column) const {
        return screen->table()->model().index(row, column).data(Qt::DisplayRole).toString();
    }
    // The first cell holds the domain and the page count on two lines; only the part before the
    // line break is kept.
    QStringList domains() const {
        QStringList shown;
        for (int row = 0; row < screen->table()->model().rowCount(); ++row) shown.append(cell(row, 0).section(u'\n', 0, 0));
        return shown;
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<bool> isManager;
    ValueStreamController<bool> isStaff;
    std::vector<TableDateRange> ranges;
    MobileWebHistoryView::OnRows deliverTo;
    int cancelled = 0;
    QStringList opened;
    QStringList copied;
    MobileWebHistoryView* screen = nullptr;
};

// The page asks at once for today's visits, in the stream's order (newest end first);
// the cells name the family's records and show "—" for one that is not known.
TEST_F(WebHistoryPageTest, AsksForTodayAndNamesWhatIsKnown) {
    open();
    checkModel(screen->table()->rowsView());
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_TRUE(ranges[0].startMs && ranges[0].endMs);
    // Twelve hours before noon is midnight, the start of the day in UTC.
    EXPECT_EQ(*ranges[0].startMs, kWebHistoryNoonMs - 12 * 3'600'000);
    // A lower bound of 23:00, so the test does not fix how the page expresses the end of the day.
    EXPECT_GE(*ranges[0].endMs, kWebHistoryNoonMs + 11 * 3'600'000);

    // Its three ids match no record in the fixture, so each of the name cells must fall back to
    // the dash. It also ended earlier than the other visit and belongs in the second row.
    WebHistoryRecord stranger = webHistoryVisit(u"b.org"_s, kWebHistoryNoonMs - 7'200'000, {{0, 60'000}});
    stranger.avatarId = u"gone"_s;
    stranger.modeId = u"gone"_s;
    stranger.deviceId = u"gone"_s;
    deliver({webHistoryVisit(u"a.com"_s, kWebHistoryNoonMs - 3'600'000, {{0, 1500}, {2000, 4900}, {5000, 15000}}, true,
                             u"Games"_s),
             stranger});
    EXPECT_EQ(domains(), (QStringList{u"a.com"_s, u"b.org"_s}));
    EXPECT_EQ(cell(0, 0), u"a.com\n"_s + webHistoryPagesText(3));
    // 13 is the sum of whole seconds per page: 1 + 2 + 10.
    EXPECT_EQ(cell(0, 2), IntExtensions::formatSecondsToHm(13));
    const QStringList known{cell(0, 3), cell(0, 4), cell(0, 5)};
    EXPECT_EQ(known, (QStringList{u"Kid"_s, u"School"_s, u"Mac"_s}));
    const QStringList unknown{cell(1, 3), cell(1, 4), cell(1, 5)};
    EXPECT_EQ(unknown, (QStringList{u"\u2014"_s, u"\u2014"_s, u"\u2014"_s}));
    grab(*screen, u"web_history_page"_s);
}

// Chunks arriving make the list grow in place: no reset, the current row stays on its
// visit, whatever came above it.
TEST_F(WebHistoryPageTest, RowsGrowAsChunksArriveKeepingTheCurrentRow) {
    open();
    checkModel(screen->table()->rowsView());
    std::vector<WebHistoryRecord> visits;
    // Each visit starts a minute before the previous one, so the list is already newest first and
    // row i holds site i.
    for (int i = 0; i < 30; ++i)
        visits.push_back(webHistoryVisit(u"site"_s + QString::number(i) + u".com"_s,
                                         kWebHistoryNoonMs - 3'600'000 - i * 60'000, {{0, 30'000}}));
    deliver(visits);
    QAbstractItemView& view = screen->table()->rowsView();
    view.setCurrentIndex(screen->table()->model().index(20, 0));
    // Created after the first delivery, so only resets caused by the second one are counted.
    QSignalSpy resets(&screen->table()->model(), &QAbstractItemModel::modelReset);
    // A newer chunk: visits above and below the current one.
    std::vector<WebHistoryRecord> grown = visits;
    // One row goes in above the current one, which must move it from 20 to 21. The row added at
    // the end lies at 01:00, still within today, and must not move it.
    grown.insert(grown.begin(), webHistoryVisit(u"newer.com"_s, kWebHistoryNoonMs - 60'000, {{0, 30'000}}));
    grown.push_back(webHistoryVisit(u"older.com"_s, kWebHistoryNoonMs - 11 * 3'600'000, {{0, 30'000}}));
    deliver(grown);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(domains().front(), u"newer.com"_s);
    EXPECT_EQ(view.currentIndex().row(), 21);
    // The row number alone could point at another visit; the address proves that the selection
    // moved along with its own.
    EXPECT_EQ(screen->currentAddress(), u"site20.com"_s);
}

// Ctrl+C and the row's menu copy the current row's address.
TEST_F(WebHistoryPageTest, CopiesTheCurrentAddressByKeyAndMenu) {
    open();
    deliver({webHistoryVisit(u"a.com"_s, kWebHistoryNoonMs - 3'600'000, {{0, 1000}})});
    QAbstractItemView& view = screen->table()->rowsView();
    view.setFocus();
    view.setCurrentIndex(screen->table()->model().index(0, 0));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copied, QStringList{u"a.com"_s});
    // visualRect() gives viewport coordinates, so the event is sent to the viewport and the global
    // position is mapped from there too.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, view.visualRect(view.currentIndex()).center(),
                                view.viewport()->mapToGlobal(view.visualRect(view.currentIndex()).center()));
    QApplication::sendEvent(view.viewport(), &menuEvent);
    auto* menu = screen->findChild<QMenu*>(u"tid_web_history_row_menu"_s);
    ASSERT_TRUE(menu);
    menu->actions().front()->trigger();
    // Two entries: the first from the key, the second from the menu.
    EXPECT_EQ(copied, (QStringList{u"a.com"_s, u"a.com"_s}));
    menu->close();
}

// The detail lists each page as plain text ("—" for no title), its path, and opens
// only web addresses; a page's menu copies its whole address.
TEST_F(WebHistoryPageTest, TheDetailListsPagesAsPlainTextAndOpensOnlyWebAddresses) {
    open();
    // The three pages cover one case each after the changes below: no title, a title with markup
    // in it, and an address that is not a web address.
    WebHistoryRecord record = webHistoryVisit(u"a.com"_s, kWebHistoryNoonMs - 3'600'000, {{0, 1000}, {2000, 3000}, {4000, 5000}},
                                              false, u"<b>News</b>"_s);
    record.pages[0].title = QString();
    record.pages[1].title = u"<img src=x>Bold"_s;
    record.pages[2].url = u"javascript:alert(1)"_s;
    // The detail is built without going through a table row, and the test owns the returned
    // widget.
    std::unique_ptr<QWidget> detail(screen->makeDetail(record));
    const QList<QLabel*> titles = detail->findChildren<QLabel*>(u"tid_web_history_page_title"_s);
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->text(), u"\u2014"_s);
    EXPECT_EQ(titles[1]->text(), u"<img src=x>Bold"_s);
    // With the format fixed to plain text, Qt shows tags in a page title as characters instead of
    // rendering them.
    for (QLabel* title : titles) EXPECT_EQ(title->textFormat(), Qt::PlainText);
    const QList<QLabel*> addresses = detail->findChildren<QLabel*>(u"tid_web_history_page_address"_s);
    ASSERT_EQ(addresses.size(), 3);
    EXPECT_EQ(addresses[0]->text(), u"/p0"_s);
    EXPECT_EQ(addresses[2]->text(), u"javascript:alert(1)"_s);
    // Every page gets a button; for an address that cannot be opened it is disabled, not left out,
    // so the indexes match the pages.
    const QList<QToolButton*> opens = detail->findChildren<QToolButton*>(u"tid_web_history_open"_s);
    ASSERT_EQ(opens.size(), 3);
    EXPECT_TRUE(opens[0]->isEnabled());
    EXPECT_FALSE(opens[2]->isEnabled());
    opens[0]->click();
    // openAddress() makes the same check on its own, so a caller that does not go through the
    // button cannot reach openUrl either.
    EXPECT_FALSE(screen->openAddress(record.pages[2].url));
    EXPECT_EQ(opened, QStringList{u"https://a.com/p0"_s});
    // Emitting the signal takes the place of a right click. The label shows only the path, yet the
    // copied text must include scheme and domain.
    Q_EMIT addresses[1]->customContextMenuRequested(QPoint(2, 2));
    auto* menu = addresses[1]->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    menu->actions().front()->trigger();
    EXPECT_EQ(copied, QStringList{u"https://a.com/p2000"_s});
    menu->close();
}

// Closing the page ends the history's stream.
TEST_F(WebHistoryPageTest, ClosingThePageEndsTheStream) {
    open();
    // Rows are delivered first, so the stream is ended while in use and not just after being
    // requested.
    deliver({webHistoryVisit(u"a.com"_s, kWebHistoryNoonMs - 3'600'000, {{0, 1000}})});
    closeWindow();
    EXPECT_EQ(cancelled, 1);
}

}  // namespace
