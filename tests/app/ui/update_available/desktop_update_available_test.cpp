/*
 * Follows a desktop update from the published versions page to the banner. The first tests compare
 * version strings and read the platform's entry and link out of the page; the next ones fetch that
 * page from a local fake server and check that failures end in the empty status. The banner tests
 * inject a ready status instead of using the network, and record checks, agent stops, opened links
 * and warnings in the fixture. Those counters are not reset when a test opens a second banner, so
 * their values cover the whole test.
 */
#include "app/ui/update_available/desktop_update_available.h"

#include "app/root/update_available_routes.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- Comparing versions ------------------------------------------------------------------

struct DesktopVersionCase {
    // A null pointer leaves the status without a version, which is a different case from an empty
    // version text.
    const char16_t* published;  // none: nothing published
    const char16_t* installed;
    bool newer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would show raw bytes. The null check keeps "none" apart from an
// empty version.
void PrintTo(const DesktopVersionCase& c, std::ostream* os) {
    *os << (c.published ? QString::fromUtf16(c.published).toStdString() : "none") << " over "
        << QString::fromUtf16(c.installed).toStdString();
}

class DesktopVersionCompare : public ::testing::TestWithParam<DesktopVersionCase> {};

TEST_P(DesktopVersionCompare, IsNewerPieceByPiece) {
    const DesktopVersionCase& c = GetParam();
    DesktopVersionStatus status;
    if (c.published) status.version = QString::fromUtf16(c.published);
    EXPECT_EQ(status.canUpdate(QString::fromUtf16(c.installed)), c.newer);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DesktopVersionCompare,
    ::testing::Values(DesktopVersionCase{u"1.40.10", u"1.40.2 + 410", true},
                      DesktopVersionCase{u"1.40.2", u"1.40.2 + 410", false},
                      DesktopVersionCase{u"1.39.9", u"1.40.2 + 410", false},
                      DesktopVersionCase{u"1.41", u"1.40.2", true},
                      DesktopVersionCase{u"1.40", u"1.40.2", false},
                      DesktopVersionCase{u"2.0.0", u"1.99.99", true},
                      DesktopVersionCase{u"1.40.2.1", u"1.40.2", true},
                      DesktopVersionCase{u"1.40.2.0", u"1.40.2", false},
                      DesktopVersionCase{u"1.40.x", u"1.40.2", false},
                      DesktopVersionCase{u"1.41", u"1.beta", false},
                      DesktopVersionCase{u"", u"1.40.2", false},
                      DesktopVersionCase{nullptr, u"1.40.2", false}));

// ---- The versions page -------------------------------------------------------------------

const QByteArray kDesktopVersionsPage =
    "<html><body><ul>"
    "<li platform=\"Windows\" version=\"9.9.9\" href=\"https://example.com/win\">Windows</li>"
    "<li platform=\"MacOS-staging\" version=\"1.41.0\" href=\"https://example.com/stage.dmg\">Staging</li>"
    "<li><a platform=\"MacOS\" version=\"1.40.10\" href=\"https://example.com/mac.dmg\">Mac</a></li>"
    "<li platform=\"MacOS\" version=\"0.1\" href=\"https://example.com/old.dmg\">Old</li>"
    "</ul></body></html>";

// The first element of this build's platform gives version and link, however the page is
// nested or broken; production and staging read their own entries.
TEST(DesktopVersionsPage, TakesTheFirstElementOfThePlatform) {
    // The platform has to match as a whole: the staging entry stands earlier in the page and
    // begins with the same letters, yet is passed over. The link sits in a nested element, and the
    // later entry with 0.1 is ignored.
    EXPECT_EQ(DesktopVersionStatus::fromVersionsPage(kDesktopVersionsPage, u"MacOS"_s),
              (DesktopVersionStatus{u"1.40.10"_s, u"https://example.com/mac.dmg"_s}));
    EXPECT_EQ(DesktopVersionStatus::fromVersionsPage(kDesktopVersionsPage, u"MacOS-staging"_s),
              (DesktopVersionStatus{u"1.41.0"_s, u"https://example.com/stage.dmg"_s}));
    // A page without a matching element gives the same default status as an empty page.
    EXPECT_EQ(DesktopVersionStatus::fromVersionsPage("<p>nothing here</p>", u"MacOS"_s), DesktopVersionStatus());
    EXPECT_EQ(DesktopVersionStatus::fromVersionsPage("", u"MacOS"_s), DesktopVersionStatus());
    // The tag is never closed and has no link: the version still counts, and the link stays absent
    // instead of becoming an empty text.
    EXPECT_EQ(DesktopVersionStatus::fromVersionsPage("<div platform=\"MacOS\" version=\"1.2\"><<<&&", u"MacOS"_s),
              (DesktopVersionStatus{u"1.2"_s, std::nullopt}));
    EXPECT_EQ(DesktopVersionStatus::platformValue(true), u"MacOS"_s);
    EXPECT_EQ(DesktopVersionStatus::platformValue(false), u"MacOS-staging"_s);
}

// Only an http or https link is a download address.
TEST(DesktopVersionsPage, DownloadsOnlyFromWebAddresses) {
    const struct {
        std::optional<QString> href;
        bool usable;
    } links[] = {{u"https://example.com/mac.dmg"_s, true}, {u"http://example.com/a"_s, true},
                 {u"javascript:alert(1)"_s, false},     {u"file:///Applications"_s, false},
                 {u""_s, false},                        {std::nullopt, false}};
    for (const auto& link : links) {
        // The version is the same for all rows, so the link alone decides the result.
        DesktopVersionStatus status{u"2.0"_s, link.href};
        EXPECT_EQ(status.downloadUrl().has_value(), link.usable) << link.href.value_or(u"none"_s).toStdString();
    }
}

// A free coroutine: a lambda's captures would go with its closure while it waits.
QCoro::Task<void> desktopVersionsFetchInto(QString site, QStringList* logged, std::optional<DesktopVersionStatus>* got) {
    // The site is taken by value and so lives in the coroutine's own frame while it waits; logged
    // and got are pointers and must outlive it. Passing true selects the production entry,
    // "MacOS".
    auto fetching = UpdateAvailableRoutes::fetchVersionStatus(QUrl(site), true,
                                                              [logged](const QString& m) { logged->append(m); });
    *got = co_await std::move(fetching);
}

class DesktopVersionsFetch : public testing_support::ScreenTest {
protected:
    // Turns the asynchronous fetch into a plain call: the coroutine starts here, and waitUntil
    // runs the event loop until it has written got, which stays in scope meanwhile.
    DesktopVersionStatus fetch(const QString& site) {
        std::optional<DesktopVersionStatus> got;
        auto task = desktopVersionsFetchInto(site, &logged, &got);
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        // "unanswered" matches none of the expected statuses, so a fetch that times out cannot
        // pass for the empty status.
        return got.value_or(DesktopVersionStatus{u"unanswered"_s, std::nullopt});
    }
    FakeHttpServer server;
    // Collects the messages of all fetches in a test; the first and last entries are read, so the
    // order of the fetches matters.
    QStringList logged;
};

// The page's answer, a missing page, a broken one and one over the size cap.
TEST_F(DesktopVersionsFetch, ReadsThePageOrGivesTheEmptyStatus) {
    server.answer(u"/versions/"_s, {200, kDesktopVersionsPage});
    EXPECT_EQ(fetch(server.base()), (DesktopVersionStatus{u"1.40.10"_s, u"https://example.com/mac.dmg"_s}));
    // A base address with a trailing slash must lead to the same page as one without.
    EXPECT_EQ(fetch(server.base() + u"/"_s).version, u"1.40.10"_s);
    // Checked before the failing answers below, because a successful fetch should log nothing.
    EXPECT_TRUE(logged.isEmpty());

    server.answer(u"/versions/"_s, {404, "missing"});
    EXPECT_EQ(fetch(server.base()), DesktopVersionStatus());
    EXPECT_EQ(logged.value(0), u"HTTP request failed with status 404"_s);

    server.answer(u"/versions/"_s, {200, "\x01\x02<<<not html"});
    EXPECT_EQ(fetch(server.base()), DesktopVersionStatus());

    // Ten bytes over the cap. A page of plain letters holds no entry anyway, so the log message is
    // checked along with the empty status.
    server.answer(u"/versions/"_s, {200, QByteArray(UpdateAvailableRoutes::kVersionsMaxBytes + 10, 'a')});
    EXPECT_EQ(fetch(server.base()), DesktopVersionStatus());
    EXPECT_TRUE(logged.last().startsWith(u"Error parsing HTML to get app version for platform MacOS: "_s));

    EXPECT_EQ(fetch(u"file:///etc"_s), DesktopVersionStatus());
}

// ---- The banner --------------------------------------------------------------------------

class DesktopUpdateBanner : public testing_support::ScreenTest {
protected:
    // Adds the user's role before the banner is built and returns once the first check has
    // delivered a status, so the tests can look at the card at once.
    DesktopUpdateAvailable* open(bool manager, DesktopVersionStatus published, bool isProd = true) {
        isManager.add(manager);
        isStaff.add(false);
        DesktopUpdateAvailable::Dependencies d;
        d.facts = {.isSuperAdmin = liveSourceOf(isStaff), .isManager = liveSourceOf(isManager), .accountId = {},
                   .logError = {}};
        // Against this version a published 1.40.10 is an update and 1.40.2 is not.
        d.installedVersion = u"1.40.2 + 410"_s;
        d.isProd = isProd;
        d.buildType = u"staging"_s;
        // Contains no co_await, so it finishes within the call and its captures need not outlast a
        // wait. The counter goes up as soon as a check asks for the status.
        d.fetchStatus = [this, published]() -> QCoro::Task<DesktopVersionStatus> {
            ++checks;
            co_return published;
        };
        d.stopRelaunchAgent = [this] { ++agentStops; };
        // Records the address and reports success without opening a browser.
        d.openUrl = [this](const QUrl& url) {
            opened.append(url.toString());
            return true;
        };
        d.showWarning = [this](const QString& text) { warnings.append(text); };
        banner = show(new DesktopUpdateAvailable(std::move(d)));
        EXPECT_TRUE(waitUntil([&] { return banner->status().has_value(); }));
        return banner;
    }
    ValueStreamController<bool> isManager;
    ValueStreamController<bool> isStaff;
    DesktopUpdateAvailable* banner = nullptr;
    int checks = 0;
    int agentStops = 0;
    QStringList opened;
    QStringList warnings;
};

// A parent's Update removes the relaunch agent and opens the download; the check runs
// again each hour.
TEST_F(DesktopUpdateBanner, AParentUpdatesThroughTheDownloadLink) {
    open(true, {u"1.40.10"_s, u"https://example.com/mac.dmg"_s});
    EXPECT_TRUE(banner->isCardShown());
    EXPECT_EQ(banner->checkTimer().interval(), DesktopUpdateAvailable::kCheckIntervalMs);
    EXPECT_TRUE(banner->checkTimer().isActive());
    grab(*banner, u"update_available_card"_s);
    click(get(u"update_available::update_btn"_s));
    EXPECT_EQ(agentStops, 1);
    EXPECT_EQ(opened, QStringList{u"https://example.com/mac.dmg"_s});
    // Pressing Update does not start another check; the count is still that of the first one.
    EXPECT_EQ(checks, 1);
    // Calls the check directly instead of waiting for the timer. The count is already 2 when the
    // call returns, and the task is kept in a variable until the test ends.
    auto checking = banner->check();
    EXPECT_EQ(checks, 2);
}

// A child gets the warning only; a published entry without a web link removes nothing
// and opens nothing.
TEST_F(DesktopUpdateBanner, AChildOrAMissingLinkChangesNothing) {
    open(false, {u"1.40.10"_s, u"https://example.com/mac.dmg"_s});
    click(get(u"update_available::update_btn"_s));
    EXPECT_EQ(warnings, QStringList{locText(u"update_available"_s, u"parents_only_message"_s)});
    EXPECT_EQ(agentStops, 0);
    EXPECT_TRUE(opened.isEmpty());
    // The second banner uses the same object names, so the first window goes before the button is
    // looked up again.
    closeWindow();

    // Now the user is a parent and the version is newer, so the unusable link is the one thing
    // that stops the update.
    open(true, {u"1.40.10"_s, u"javascript:alert(1)"_s});
    click(get(u"update_available::update_btn"_s));
    EXPECT_EQ(agentStops, 0);
    EXPECT_TRUE(opened.isEmpty());
}

// Closing the card shows the caption with the warning mark; without an update the
// caption has none; a test build names its build type; the caption lets clicks through.
TEST_F(DesktopUpdateBanner, TheCaptionShowsTheVersionAndTheWarningOnceClosed) {
    // The last argument makes this a test build, which is why the build type appears in the
    // caption below.
    open(true, {u"1.40.10"_s, u"https://example.com/mac.dmg"_s}, false);
    click(get(u"tid_update_close"_s));
    EXPECT_FALSE(banner->isCardShown());
    EXPECT_TRUE(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(find<QLabel>(u"tid_update_warning"_s));
    EXPECT_EQ(find<QLabel>(u"tid_app_version"_s)->text(), u"1.40.2 + 410"_s);
    EXPECT_EQ(find<QLabel>(u"tid_build_type"_s)->text(), u"staging"_s);
    grab(*banner, u"update_available_caption"_s);
    closeWindow();

    // Published and installed are both 1.40.2, so the caption shows from the start, without a card
    // to close. isProd keeps its default of true, and the build type is therefore absent.
    open(true, {u"1.40.2"_s, u"https://example.com/mac.dmg"_s});
    EXPECT_FALSE(banner->isCardShown());
    EXPECT_FALSE(find<QLabel>(u"tid_update_warning"_s));
    EXPECT_FALSE(find<QLabel>(u"tid_build_type"_s));
}

}  // namespace
