/*
 * Checks where VantorelInstall sends the user for each kind of device, with a local HTTP server in
 * place of the feed storage and a launcher that records addresses instead of opening them. Desktop
 * platforms first ask a feed for the download address and fall back to a configured one; phones go
 * straight to their store address. SetUp() points the configuration at the server before a test
 * builds its action with install(). The selected-device stream decides whether a device is treated
 * as this computer, which gets the download, or as another one, which gets a written guide.
 */
#include "app/dialogs/vantorel_install.h"
#include "app/constants/generated_environment.h"
#include "app/dialogs/how_to_fix_dialog.h"
#include "app/widget/markdown/markdown_text.h"
#include "tests/support/fake_http_server.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// The slashes inside the stored name are escaped as %2F, so the server sees the name as one path
// segment. The path has to match the request exactly, as both answers and hit counts are looked up
// by it.
const QString kVantorelWindowsFeed = u"/distribution%2Fvantorel%2Fdevelopment%2Fwindows%2Fappcast.json"_s;
const QString kVantorelMacosFeed = u"/distribution%2Fvantorel%2Fdevelopment%2Fmacos%2Fappcast.xml"_s;

Device vantorelDevice(const QString& id, const QString& platform, const QString& name = u"Ann's laptop"_s) {
    Device device;
    device.id = id;
    device.platform = platform;
    device.name = name;
    return device;
}

class VantorelInstallTest : public DialogTestWindow {
protected:
    // The base class is set up first. Each configured address is different, so the recorded launch
    // shows which one was chosen.
    void SetUp() override {
        DialogTestWindow::SetUp();
        GeneratedEnvironment::set(platform::ValueMap{
            {u"storageUrl"_s, server.base()},
            {u"vantorelDesktopDownloadUrl"_s, u"https://example.org/vantorel/desktop"_s},
            {u"vantorelAppStoreUrl"_s, u"https://apps.example.org/vantorel"_s},
            {u"vantorelWebSiteUrl"_s, u"https://example.org/vantorel"_s},
            {u"vantorelGooglePlayUrl"_s, u"https://play.example.org/vantorel"_s},
        });
    }

    // The action follows `selected` through a read-only view, so a device added later still
    // reaches an action that was built earlier.
    VantorelInstall install() {
        return VantorelInstall(
            {.selectedDevice = ReadOnlyStream<Device>(selected), .launcher = [this](const QUrl& url) {
                 // Records the address and reports success, so openStore() can return true without
                 // opening anything.
                 launched.push_back(url);
                 return true;
             }});
    }

    FakeHttpServer server;
    // Carries no device until a test adds one, which is the state before any selection.
    ValueStreamController<Device> selected;
    std::vector<QUrl> launched;
    // Replaces the texts for the lifetime of the fixture, so the expected sentences do not depend
    // on the shipped translations.
    testing_support::ScopedTexts texts{u"page_device_view"_s,
                                       {{u"vantorel_fix_guide"_s, u"On {} ({}) get Vantorel from {}."_s},
                                        {u"vantorel_store_website"_s, u"the web site"_s}}};
};

TEST_F(VantorelInstallTest, ThisComputerGetsTheDownloadAndAnotherDeviceTheGuide) {
    VantorelInstall action = install();
    const Device here = vantorelDevice(u"here"_s, u"darwin"_s);
    const Device other = vantorelDevice(u"other"_s, u"darwin"_s, u"Bob's laptop"_s);
    // No device selected yet: every device gets the guide.
    EXPECT_FALSE(action.isCurrentDevice(here));
    // The same device now counts as the current one; a device with another id does not, although
    // its platform is the same.
    selected.add(here);
    EXPECT_TRUE(action.isCurrentDevice(here));
    EXPECT_FALSE(action.isCurrentDevice(other));

    // No feed answer is set up here, so the address launched is the configured desktop download.
    EXPECT_TRUE(run(action.installOrShowGuide(opener(), here)));
    EXPECT_EQ(launched, std::vector<QUrl>{QUrl(u"https://example.org/vantorel/desktop"_s)});

    bool done = false;
    // The guide's task ends only when its dialog is closed, so it runs as a coroutine while the
    // test goes on to press the button. The lambda captures by reference, and its closure is a
    // local variable that outlives the wait.
    auto guiding = [&]() -> QCoro::Task<void> {
        auto task = action.installOrShowGuide(opener(), other);
        co_await std::move(task);
        done = true;
    };
    auto running = guiding();
    testing_support::drainEvents();
    auto* guide = window().popupOverlay()->findChild<HowToFixDialog*>();
    ASSERT_NE(guide, nullptr);
    // The placeholders are filled in order with the device name, the name again and the place to
    // get the program.
    EXPECT_EQ(guide->findChild<MarkdownText*>()->text(),
              u"On Bob's laptop (Bob's laptop) get Vantorel from the web site."_s);
    EXPECT_FALSE(done);
    click(*guide->findChild<QWidget*>(u"global::close"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return done; }));
    // Still the one launch from the first half: showing and closing the guide opens nothing.
    EXPECT_EQ(launched.size(), 1u);
}

struct VantorelGuideCase {
    const char* name;
    QString platform;
    QString deviceName;
    // The text template for this case, with {} as placeholder.
    QString guide;
    QString expected;
};

class VantorelGuideTest : public VantorelInstallTest, public testing::WithParamInterface<VantorelGuideCase> {};

TEST_P(VantorelGuideTest, NamesThePlaceForThePlatform) {
    const VantorelGuideCase& c = GetParam();
    // Overrides the fixture's guide text until the end of this test; the name of the web site
    // still comes from the fixture.
    testing_support::ScopedTexts guide(u"page_device_view"_s, {{u"vantorel_fix_guide"_s, c.guide}});
    EXPECT_EQ(VantorelInstall::fixGuide(vantorelDevice(u"d"_s, c.platform, c.deviceName)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, VantorelGuideTest,
    testing::Values(VantorelGuideCase{"Android", u"android"_s, u"Tab"_s, u"{} {} {}"_s, u"Tab Tab Google Play"_s},
                    VantorelGuideCase{"Ios", u"ios"_s, u"Pad"_s, u"{} {} {}"_s, u"Pad Pad App Store"_s},
                    VantorelGuideCase{"Windows", u"win32"_s, u"PC"_s, u"{} {} {}"_s, u"PC PC the web site"_s},
                    VantorelGuideCase{"Mac", u"darwin"_s, u"Mac"_s, u"{} {} {}"_s, u"Mac Mac the web site"_s},
                    VantorelGuideCase{"NoName", u"android"_s, QString(), u"{} {} {}"_s, u"????? ????? Google Play"_s},
                    VantorelGuideCase{"FewerPlaceholders", u"ios"_s, u"Pad"_s, u"Install on {}."_s,
                                      u"Install on Pad."_s}),
    [](const testing::TestParamInfo<VantorelGuideCase>& info) { return std::string(info.param.name); });

// What the feed answers, and where the download then goes.
struct VantorelFeedCase {
    const char* name;
    QString platform;
    int status;
    QByteArray body;
    // The address expected at the launcher: the feed's own, or the fallback for the platform.
    QString opened;
};

class VantorelFeedTest : public VantorelInstallTest, public testing::WithParamInterface<VantorelFeedCase> {};

TEST_P(VantorelFeedTest, GivesTheFeedsSecureAddressElseTheFallback) {
    const VantorelFeedCase& c = GetParam();
    // macOS reads an XML feed and Windows a JSON one, so the answer must be placed under the
    // matching path.
    const QString path = c.platform == u"darwin"_s ? kVantorelMacosFeed : kVantorelWindowsFeed;
    server.answer(path, {c.status, c.body});
    VantorelInstall action = install();
    EXPECT_TRUE(run(action.openStore(vantorelDevice(u"d"_s, c.platform))));
    EXPECT_EQ(launched, std::vector<QUrl>{QUrl(c.opened)});
    // Exactly one request, so even a 404 or a broken body is not asked for again.
    EXPECT_EQ(server.hits(path), 1);
}

// The fallback depends on the platform: Windows rows end at the web site, macOS rows at the
// desktop download. A feed address is used only if it is https, so the http, file and javascript
// rows fall back just like a missing address. With several enclosures the first one counts.
INSTANTIATE_TEST_SUITE_P(
    Feeds, VantorelFeedTest,
    testing::Values(
        VantorelFeedCase{"WindowsFeed", u"win32"_s, 200, R"({"url":"https://cdn.example.org/v.exe"})",
                         u"https://cdn.example.org/v.exe"_s},
        VantorelFeedCase{"WindowsMissing", u"win32"_s, 404, "missing", u"https://example.org/vantorel"_s},
        VantorelFeedCase{"WindowsWithoutUrl", u"win32"_s, 200, R"({"version":"2"})", u"https://example.org/vantorel"_s},
        VantorelFeedCase{"WindowsUrlNotText", u"win32"_s, 200, R"({"url":3})", u"https://example.org/vantorel"_s},
        VantorelFeedCase{"WindowsBroken", u"win32"_s, 200, "{url", u"https://example.org/vantorel"_s},
        // An address the desktop would run or open as a file never leaves the program.
        VantorelFeedCase{"WindowsFileAddress", u"win32"_s, 200, R"({"url":"file:///tmp/x.sh"})",
                         u"https://example.org/vantorel"_s},
        VantorelFeedCase{"WindowsPlainHttp", u"win32"_s, 200, R"({"url":"http://cdn.example.org/v.exe"})",
                         u"https://example.org/vantorel"_s},
        VantorelFeedCase{"MacFirstEnclosure", u"darwin"_s, 200,
                         R"(<rss><channel><item><enclosure url="https://cdn.example.org/1.dmg"/></item>)"
                         R"(<item><enclosure url="https://cdn.example.org/2.dmg"/></item></channel></rss>)",
                         u"https://cdn.example.org/1.dmg"_s},
        VantorelFeedCase{"MacNoEnclosure", u"darwin"_s, 200, "<rss><channel/></rss>",
                         u"https://example.org/vantorel/desktop"_s},
        VantorelFeedCase{"MacScriptAddress", u"darwin"_s, 200, R"x(<rss><enclosure url="javascript:alert(1)"/></rss>)x",
                         u"https://example.org/vantorel/desktop"_s}),
    [](const testing::TestParamInfo<VantorelFeedCase>& info) { return std::string(info.param.name); });

TEST_F(VantorelInstallTest, PhonesGoToTheirStoresAndAnOversizedFeedIsRefused) {
    VantorelInstall action = install();
    EXPECT_TRUE(run(action.openStore(vantorelDevice(u"p"_s, u"ios"_s))));
    EXPECT_TRUE(run(action.openStore(vantorelDevice(u"a"_s, u"android"_s))));
    QByteArray huge = R"({"url":"https://cdn.example.org/v.exe","pad":")";
    // The padding alone is kFeedMaxBytes long, so the whole body is over the limit by the length
    // of the JSON around it. The JSON is well formed and its address is https, so size is the only
    // reason left to refuse it.
    huge += QByteArray(VantorelInstall::kFeedMaxBytes, 'x') + R"("})";
    server.answer(kVantorelWindowsFeed, {200, huge});
    EXPECT_TRUE(run(action.openStore(vantorelDevice(u"w"_s, u"win32"_s))));
    // Launches in call order: App Store, Google Play, then the web site in place of the oversized
    // feed's address.
    EXPECT_EQ(launched, (std::vector<QUrl>{QUrl(u"https://apps.example.org/vantorel"_s),
                                           QUrl(u"https://play.example.org/vantorel"_s),
                                           QUrl(u"https://example.org/vantorel"_s)}));
    // A fallback that is not a secure address is not opened.
    GeneratedEnvironment::set(platform::ValueMap{{u"vantorelGooglePlayUrl"_s, u"http://play.example.org"_s}});
    // With only an http address configured, openStore() reports false, and the count below
    // confirms that the launcher was not called.
    EXPECT_FALSE(run(action.openStore(vantorelDevice(u"a"_s, u"android"_s))));
    EXPECT_EQ(launched.size(), 3u);
    // The same word stands in the feed paths at the top, so the feeds are chosen by environment.
    EXPECT_EQ(VantorelInstall::environmentName(), u"development"_s);
}

}  // namespace
