/*
 * Checks the web tab of a mode, the editor for its domain lists, and the rule that turns typed
 * text into a domain. The tab works against fakes in the ModeWebTabTest fixture, which read the
 * fixture's fields when the tab calls them and record what it sends out. A test therefore sets
 * those fields before the step that reads them, calls tab() to hand over the mode and drain the
 * events, and then clicks and reads the records. The editor tests open the real view instead and
 * wait for the answer its coroutine brings back.
 */
#include "app/extensions/string_extensions.h"
#include "app/model/device_parts.h"
#include "app/ui/mobile_modes/manage_web_domains_view.h"
#include "app/ui/mobile_modes/mobile_mode_web_tab.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

// The id and name are set after the caller's fields and so replace whatever those held. The id has
// to stay m1, since tab() builds the widget for that id.
Profile webTabMode(ProfileFields fields = {}) {
    fields.id = u"m1"_s;
    fields.name = u"School"_s;
    return Profile(std::move(fields));
}

// Puts vantorelInstalled where the platform keeps it: android and ios get mobile data, and any
// other platform text, "null" included, gets desktop data. An empty optional leaves the state
// unknown, which the tab counts as missing.
Device webTabDevice(const QString& id, const QString& platform, std::optional<bool> vantorel,
                    DeviceUsageType usage = DeviceUsageType::ONLY_CHILD) {
    DeviceFields fields;
    fields.id = id;
    fields.name = id;
    fields.platform = platform;
    fields.deviceUsageType = usage;
    if (platform == u"android"_s || platform == u"ios"_s) {
        MobileData data;
        data.vantorelInstalled = vantorel;
        fields.mobileData = data;
    } else {
        DesktopData data;
        data.vantorelInstalled = vantorel;
        fields.desktopData = data;
    }
    return Device(std::move(fields));
}

// Gives an empty result for a value that is no list and skips items that are no text, so a test
// that expects an empty list also checks how many keys were written.
QStringList webTabTexts(const platform::Value& value) {
    QStringList texts;
    if (const platform::ValueList* list = value.asList())
        for (const platform::Value& item : *list)
            if (const QString* text = item.asText()) texts.append(*text);
    return texts;
}

class ModeWebTabTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // The lambdas capture the fixture and look at its fields on each call, so a field may still
    // change between tab() and the action that uses it. The fakes for writing, installing and
    // editing record the call before they return, and none of them suspends.
    MobileModeWebTab::Dependencies dependencies() {
        return {
            .devices =
                [this](std::function<void(const std::optional<std::vector<Device>>&)> listener) {
                    // The listener gets the current list during the subscribe call itself, so the
                    // tab has its devices before it holds the subscription. Ending the
                    // subscription clears devicesListener, which would otherwise keep a callback
                    // into a tab that is gone.
                    listener(devices);
                    devicesListener = listener;
                    return platform::Subscription([this] { devicesListener = {}; });
                },
            .loadCachedCatalogue = [this]() { return catalogueWhen(cachedGate, cached); },
            .loadCatalogue = [this]() { return catalogueWhen(fetchedGate, fetched); },
            .writeMode = [this](QString modeId, platform::ValueMap fields) -> QCoro::Task<bool> {
                writes.push_back({modeId, fields});
                co_return storeAccepts;
            },
            .isCurrentDevice = [](const Device& device) { return device.id == u"here"_s; },
            .installOrShowGuide = [this](QWidget*, Device device) -> QCoro::Task<void> {
                installs.append(device.id);
                co_return;
            },
            .showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); },
            .editDomains = [this](QWidget*, WebDomainsViewType type,
                                  QStringList given) -> QCoro::Task<std::optional<QStringList>> {
                edited.push_back({type, given});
                co_return editorAnswer;
            },
        };
    }
    // A load that answers at once, or once its gate's name is set.
    static QCoro::Task<MobileModeWebTab::Catalogue> catalogueWhen(QObject* gate, MobileModeWebTab::Catalogue answer) {
        // Setting an object name emits the signal only when the name changes, so a gate starts
        // unnamed. The answer is a by-value parameter, copied at the call: changing `cached` or
        // `fetched` later does not reach a load that is already waiting.
        if (gate) co_await qCoro(gate, &QObject::objectNameChanged);
        co_return answer;
    }
    // Catalogues, gates and devices must be set before this call, because the tab may ask for them
    // as soon as it exists. Draining the events lets loads without a gate finish, so the caller
    // sees the settled tab.
    MobileModeWebTab* tab(const Profile& mode) {
        tab_ = onPage(new MobileModeWebTab(dependencies(), u"m1"_s));
        tab_->setMode(mode);
        testing_support::drainEvents();
        return tab_;
    }
    QString labelText(const QString& tid) { return visible<QLabel>(tid)->text(); }
    // Goes through all widgets of that name, as a hidden one may come before the visible one. A
    // widget inside a collapsed or hidden parent counts as not shown.
    bool shown(const QString& tid) {
        for (QWidget* w : window().findChildren<QWidget*>(tid))
            if (w->isVisible()) return true;
        return false;
    }
    // The device rows drawn, top to bottom.
    QStringList deviceRows() {
        // The order is that of the widget tree, not of positions on the screen. The prefix ends in
        // an underscore and is 20 characters long, so mid(20) leaves the device id, and
        // tid_vantorel_devices_toggle does not match.
        QStringList ids;
        for (QWidget* w : window().findChildren<QWidget*>())
            if (w->objectName().startsWith(u"tid_vantorel_device_"_s) && w->isVisible())
                ids.append(w->objectName().mid(20));
        return ids;
    }
    // Works like deviceRows(): this prefix is 20 characters long as well, so
    // tid_category_switch_adult gives "adult".
    QStringList switchIds() {
        QStringList ids;
        for (SwitchField* s : window().findChildren<SwitchField*>())
            if (s->objectName().startsWith(u"tid_category_switch_"_s) && s->isVisible())
                ids.append(s->objectName().mid(20));
        return ids;
    }

    struct Write {
        QString modeId;
        platform::ValueMap fields;
    };
    std::vector<Device> devices;
    std::function<void(const std::optional<std::vector<Device>>&)> devicesListener;
    MobileModeWebTab::Catalogue cached;
    MobileModeWebTab::Catalogue fetched;
    QObject* cachedGate = nullptr;
    QObject* fetchedGate = nullptr;
    // What writeMode answers; false makes the tab treat the write as refused, though the attempt
    // is still recorded in `writes`.
    bool storeAccepts = true;
    std::vector<Write> writes;
    QStringList installs;
    std::vector<std::pair<QString, ToastType>> toasts;
    std::vector<std::pair<WebDomainsViewType, QStringList>> edited;
    // Empty stands for an editor closed without an answer, which differs from an answer holding an
    // empty list.
    std::optional<QStringList> editorAnswer;
    MobileModeWebTab* tab_ = nullptr;
};

// Both catalogues are empty here, so the adult switch can only come from the mode's own blocked
// categories.
TEST_F(ModeWebTabTest, ANewModeBlocksSomeSitesWithAdultContentOnEvenWithoutACatalogue) {
    tab(webTabMode());
    auto* blockPanel = visible<StyledExpandablePanel>(u"tid_block_some_websites_expandable_panel"_s);
    auto* allowPanel = visible<StyledExpandablePanel>(u"tid_allow_only_websites_expandable_panel"_s);
    ASSERT_TRUE(blockPanel && allowPanel);
    EXPECT_TRUE(blockPanel->isExpanded());
    EXPECT_FALSE(allowPanel->isExpanded());
    auto* adult = visible<SwitchField>(u"tid_category_switch_adult"_s);
    ASSERT_NE(adult, nullptr);
    EXPECT_TRUE(adult->value());
    EXPECT_EQ(adult->accessibleName(), StringExtensions::inject(locText(u"mode_web"_s, u"block_category"_s), u"adult content"_s));
}

// The catalogue gives gambling, adult, social; the mode adds custom, which the catalogue lacks, so
// it comes last. Switching custom off removes the one reason for its row, and the row goes. A
// catalogue id such as social keeps its row whether on or off.
TEST_F(ModeWebTabTest, SwitchesFollowTheCatalogueOrderThenTheModesOtherIdsAndAnUnknownIdGoesWhenSwitchedOff) {
    fetched = {{.id = u"gambling"_s}, {.id = u"adult"_s}, {.id = u"social"_s}};
    tab(webTabMode({.webBlockedCategories = {u"custom"_s, u"adult"_s}}));
    EXPECT_EQ(switchIds(), (QStringList{u"gambling"_s, u"adult"_s, u"social"_s, u"custom"_s}));

    visible<SwitchField>(u"tid_category_switch_custom"_s)->toggleByUser();
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].fields.size(), 1u);
    EXPECT_EQ(webTabTexts(writes[0].fields.value(u"webBlockedCategories"_s)), QStringList{u"adult"_s});
    EXPECT_EQ(switchIds(), (QStringList{u"gambling"_s, u"adult"_s, u"social"_s}));

    // No setMode() call comes between the two writes. The second list is adult and social, without
    // custom, so the tab must go on from its own accepted write rather than from the mode it was
    // first given.
    visible<SwitchField>(u"tid_category_switch_social"_s)->toggleByUser();
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(webTabTexts(writes[1].fields.value(u"webBlockedCategories"_s)),
              (QStringList{u"adult"_s, u"social"_s}));
}

// A write carries just the changed key, so settings the tab did not touch are not sent along. The
// panels follow the choice without a new setMode(), as the tab applies an accepted write to its
// own mode.
TEST_F(ModeWebTabTest, EachChoiceWritesOneKeyAndExpandsItsSection) {
    tab(webTabMode());
    click(get(u"tid_web_allow_only_radio"_s));
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].modeId, u"m1"_s);
    EXPECT_EQ(writes[0].fields.size(), 1u);
    EXPECT_EQ(writes[0].fields.value(u"webManageMode"_s), platform::Value(u"ALLOW_SOME_WEBSITES"_s));
    EXPECT_TRUE(visible<StyledExpandablePanel>(u"tid_allow_only_websites_expandable_panel"_s)->isExpanded());
    EXPECT_FALSE(visible<StyledExpandablePanel>(u"tid_block_some_websites_expandable_panel"_s)->isExpanded());

    click(get(u"tid_web_all_allowed"_s));
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].fields.value(u"webManageMode"_s), platform::Value(u"ALL_WEBSITES_ALLOWED"_s));
}

// The fake records the write and answers false. The tab then has to drop the choice: its mode goes
// back to RESTRICT_SOME_WEBSITES and the block panel is expanded again, so the screen does not
// show a setting that was not stored.
TEST_F(ModeWebTabTest, ARefusedWriteShowsAnErrorAndTheStoredModeAgain) {
    storeAccepts = false;
    tab(webTabMode());
    click(get(u"tid_web_allow_only_radio"_s));
    testing_support::drainEvents();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
    ASSERT_TRUE(tab_->mode());
    EXPECT_EQ(tab_->mode()->webManageMode, WebManageMode::RESTRICT_SOME_WEBSITES);
    EXPECT_TRUE(visible<StyledExpandablePanel>(u"tid_block_some_websites_expandable_panel"_s)->isExpanded());
}

// The fetched catalogue has no gate and is in place when tab() returns; naming the gate then
// releases the cached one. Had the late answer won, the switches would start with "old" instead of
// "new".
TEST_F(ModeWebTabTest, ACachedCatalogueArrivingAfterTheFetchedOneDoesNotReplaceIt) {
    QObject gate;
    cachedGate = &gate;
    cached = {{.id = u"old"_s}};
    fetched = {{.id = u"new"_s}, {.id = u"adult"_s}};
    tab(webTabMode());
    gate.setObjectName(u"go"_s);
    testing_support::drainEvents();
    EXPECT_EQ(switchIds(), (QStringList{u"new"_s, u"adult"_s}));
}

// The blocked categories are emptied because a new mode has adult on, and that id would be added
// after the catalogue's. This way the switches show the catalogue alone, before and after the gate
// opens.
TEST_F(ModeWebTabTest, ACachedCatalogueShowsUntilTheFetchedOneArrives) {
    QObject gate;
    fetchedGate = &gate;
    cached = {{.id = u"old"_s}};
    fetched = {{.id = u"new"_s}};
    tab(webTabMode({.webBlockedCategories = {}}));
    EXPECT_EQ(switchIds(), QStringList{u"old"_s});
    gate.setObjectName(u"go"_s);
    testing_support::drainEvents();
    EXPECT_EQ(switchIds(), QStringList{u"new"_s});
}

// The summary names the first two domains and the badge counts the rest, 3 - 2 = 1. The summary
// text ends in a space, which is part of the expected value. After clearing, the label falls back
// to the counting text with 0 and the clear button goes.
TEST_F(ModeWebTabTest, ThreeDomainsShowTwoAndABadgeAndClearEmptiesTheListInOneWrite) {
    tab(webTabMode({.webBlockedDomains = {u"a.com"_s, u"b.com"_s, u"c.com"_s}}));
    EXPECT_EQ(labelText(u"tid_domains_summary_BLOCKED"_s), u"a.com, b.com "_s);
    auto* badge = visible<StatusBadge>(u"tid_domains_more_BLOCKED"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->accessibleName(), StringExtensions::inject(locText(u"page_app_categories"_s, u"plus_more"_s), u"1"_s));
    EXPECT_FALSE(shown(u"tid_clear_domains_ALLOWED"_s));

    click(get(u"tid_clear_domains_BLOCKED"_s));
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].fields.size(), 1u);
    EXPECT_TRUE(webTabTexts(writes[0].fields.value(u"webBlockedDomains"_s)).isEmpty());
    EXPECT_FALSE(shown(u"tid_clear_domains_BLOCKED"_s));
    EXPECT_EQ(labelText(u"tid_domains_summary_BLOCKED"_s), StringExtensions::inject(locText(u"page_app_categories"_s, u"ios_domains_label"_s), u"0"_s));
}

// The first round leaves editorAnswer empty, so the editor is asked with the stored list and
// nothing is written. The second answers with the same list: an answer counts as a decision to
// save, so the tab writes without comparing it to what it had.
TEST_F(ModeWebTabTest, TheDomainsEditorsAnswerIsWrittenEvenUnchangedAndClosingWritesNothing) {
    tab(webTabMode({.webAllowedDomains = {u"school.org"_s}, .webManageMode = WebManageMode::ALLOW_SOME_WEBSITES}));
    tab_->manageDomains(WebDomainsViewType::ALLOWED);
    testing_support::drainEvents();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].second, QStringList{u"school.org"_s});
    EXPECT_TRUE(writes.empty());

    editorAnswer = QStringList{u"school.org"_s};
    tab_->manageDomains(WebDomainsViewType::ALLOWED);
    testing_support::drainEvents();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(webTabTexts(writes[0].fields.value(u"webAllowedDomains"_s)), QStringList{u"school.org"_s});
}

struct WebDevicesCase {
    const char* name;
    std::vector<Device> devices;
    // Expected ids in drawing order while the list is collapsed.
    QStringList rows;
    bool toggle;
    // Expected when there are devices to list and none of them has vantorelInstalled set to true.
    bool banner;
    bool noDevices;
};

class ModeWebTabDevices : public ModeWebTabTest, public ::testing::WithParamInterface<WebDevicesCase> {};

TEST_P(ModeWebTabDevices, ListsChildDevicesWithoutTheExtensionFirstAndThreeAtMost) {
    devices = GetParam().devices;
    tab(webTabMode());
    EXPECT_EQ(deviceRows(), GetParam().rows);
    EXPECT_EQ(shown(u"tid_vantorel_devices_toggle"_s), GetParam().toggle);
    EXPECT_EQ(shown(u"tid_vantorel_missing_banner"_s), GetParam().banner);
    EXPECT_EQ(shown(u"tid_vantorel_no_devices"_s), GetParam().noDevices);
}

// In OnlyParentsAndWeb the parent's device and the one on platform "null" are both left out, which
// leaves no devices at all. ThreeNoneInstalled shows that an unknown state counts as missing and
// that a MIXED device is listed; three rows fit, so there is no toggle. FourMissingFirst sorts b
// and d before a and c, each pair in its given order, and cuts after three: b, d, a. One installed
// device is enough to hide the banner. The names go into the test names, so they hold letters
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeWebTabDevices,
    ::testing::Values(
        WebDevicesCase{"None", {}, {}, false, false, true},
        WebDevicesCase{"OnlyParentsAndWeb",
                       {webTabDevice(u"p"_s, u"darwin"_s, false, DeviceUsageType::ONLY_PARENT),
                        webTabDevice(u"w"_s, u"null"_s, false)},
                       {},
                       false,
                       false,
                       true},
        WebDevicesCase{"ThreeNoneInstalled",
                       {webTabDevice(u"a"_s, u"darwin"_s, false), webTabDevice(u"b"_s, u"win32"_s, std::nullopt),
                        webTabDevice(u"c"_s, u"android"_s, false, DeviceUsageType::MIXED)},
                       {u"a"_s, u"b"_s, u"c"_s},
                       false,
                       true,
                       false},
        WebDevicesCase{"FourMissingFirst",
                       {webTabDevice(u"a"_s, u"darwin"_s, true), webTabDevice(u"b"_s, u"win32"_s, false),
                        webTabDevice(u"c"_s, u"ios"_s, true), webTabDevice(u"d"_s, u"android"_s, false)},
                       {u"b"_s, u"d"_s, u"a"_s},
                       true,
                       false,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// Collapsed, the list would be here, d, b; the toggle's text counts all four devices, not the
// hidden one. Expanding adds c at the end and leaves the order alone.
TEST_F(ModeWebTabTest, FourDevicesToggleBetweenThreeAndAllAndEachMissingOneOffersInstallOrTheGuide) {
    devices = {webTabDevice(u"here"_s, u"darwin"_s, false), webTabDevice(u"b"_s, u"win32"_s, true),
               webTabDevice(u"c"_s, u"ios"_s, true), webTabDevice(u"d"_s, u"android"_s, false)};
    tab(webTabMode());
    auto* toggle = visible<QAbstractButton>(u"tid_vantorel_devices_toggle"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), StringExtensions::inject(locText(u"mode_web"_s, u"show_all_devices"_s), u"4"_s));
    click(*toggle);
    testing_support::drainEvents();
    EXPECT_EQ(deviceRows(), (QStringList{u"here"_s, u"d"_s, u"b"_s, u"c"_s}));
    // Looked up again by name instead of through the earlier pointer, so the check holds even if
    // expanding rebuilds the button.
    EXPECT_EQ(visible<QAbstractButton>(u"tid_vantorel_devices_toggle"_s)->text(), locText(u"mode_web"_s, u"show_less"_s));

    // isCurrentDevice is true for the id "here" alone, so that row offers the install itself and d
    // offers the guide. Both buttons lead to the same installOrShowGuide call, which gets the
    // row's device.
    EXPECT_EQ(visible<ProgressButton>(u"tid_vantorel_install_here"_s)->shownText(), locText(u"page_device_view"_s, u"btn_install"_s));
    EXPECT_EQ(visible<ProgressButton>(u"tid_vantorel_install_d"_s)->shownText(), locText(u"page_device_view"_s, u"btn_fix_guide"_s));
    click(get(u"tid_vantorel_install_d"_s));
    testing_support::drainEvents();
    EXPECT_EQ(installs, QStringList{u"d"_s});
    EXPECT_FALSE(shown(u"tid_vantorel_install_b"_s));
}

// The domains editor.

struct WebDomainCase {
    const char* name;
    QString typed;
    // The domain expected in the list, or empty when the text must be refused.
    std::optional<QString> added;
};

class WebDomainNormalising : public ::testing::TestWithParam<WebDomainCase> {};

// addTo() changes the list it is given and reports the outcome: a domain on success, an error key
// on refusal. A refused text leaves the list as it was. Blank text is refused here too, although
// applying the editor with an empty field simply answers the list.
TEST_P(WebDomainNormalising, AddsTheBareLowerCaseDomainOrRefusesIt) {
    QStringList domains;
    const ManageWebDomainsView::Added added = ManageWebDomainsView::addTo(domains, GetParam().typed);
    EXPECT_EQ(added.domain, GetParam().added);
    EXPECT_EQ(domains, GetParam().added ? QStringList{*GetParam().added} : QStringList{});
    if (!GetParam().added) EXPECT_EQ(added.errorKey, u"invalid_domain_error"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebDomainNormalising,
    ::testing::Values(WebDomainCase{"Scheme", u"https://example.com"_s, u"example.com"_s},
                      WebDomainCase{"Www", u"www.example.com"_s, u"example.com"_s},
                      WebDomainCase{"Path", u"example.com/games/today"_s, u"example.com"_s},
                      WebDomainCase{"Query", u"example.com?x=1"_s, u"example.com"_s},
                      WebDomainCase{"Fragment", u"example.com#top"_s, u"example.com"_s},
                      WebDomainCase{"Port", u"example.com:8080"_s, u"example.com"_s},
                      WebDomainCase{"Capitals", u"  Games.EXAMPLE.com "_s, u"games.example.com"_s},
                      WebDomainCase{"All", u"HTTP://WWW.Example.COM:443/a?b=c#d"_s, u"example.com"_s},
                      WebDomainCase{"NoDot", u"localhost"_s, std::nullopt},
                      WebDomainCase{"ShortEnding", u"example.c"_s, std::nullopt},
                      WebDomainCase{"DigitsEnding", u"example.123"_s, std::nullopt},
                      WebDomainCase{"Empty", u"   "_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebDomainList, ADuplicateFoundAfterNormalisingIsRefusedAndAnAddSortsByCharacterCodes) {
    QStringList domains{u"b.com"_s, u"Z.com"_s, u"a.com"_s};
    const ManageWebDomainsView::Added duplicate = ManageWebDomainsView::addTo(domains, u"https://www.A.com/x"_s);
    EXPECT_FALSE(duplicate.domain);
    EXPECT_EQ(duplicate.errorKey, u"domain_exists_error"_s);
    EXPECT_EQ(domains, (QStringList{u"b.com"_s, u"Z.com"_s, u"a.com"_s}));
    ManageWebDomainsView::addTo(domains, u"c.com"_s);
    EXPECT_EQ(domains, (QStringList{u"Z.com"_s, u"a.com"_s, u"b.com"_s, u"c.com"_s}));
    ManageWebDomainsView::addTo(domains, u"ab.com"_s);
    EXPECT_EQ(domains, (QStringList{u"Z.com"_s, u"a.com"_s, u"ab.com"_s, u"b.com"_s, u"c.com"_s}));
}

class ManageWebDomainsTest : public mode_time_test::ModeTimeScreenTest {
protected:
    ManageWebDomainsView* open(QStringList domains, WebDomainsViewType type = WebDomainsViewType::BLOCKED) {
        // The fixture, type and list are passed as parameters, not captured: the closure is a
        // temporary that is gone after this statement, while parameters live in the coroutine's
        // frame until it ends. The coroutine goes on waiting for the editor after open() has
        // returned.
        auto running = [](ManageWebDomainsTest* self, WebDomainsViewType t, QStringList given) -> QCoro::Task<void> {
            auto task = ManageWebDomainsView::open(&self->page(), t, std::move(given));
            self->answer = co_await std::move(task);
            // Set after `answer`, so a test that waits for `answered` can read the result straight
            // away.
            self->answered = true;
        }(this, type, std::move(domains));
        (void)running;
        return openLayer<ManageWebDomainsView>();
    }
    QLineEdit* field(ManageWebDomainsView* view) {
        return view->findChild<QLineEdit*>(u"tid_web_domain_input"_s);
    }
    // Clears first because refused text stays in the field. The text goes in as key presses, so
    // the view sees it as it would a user's typing.
    void typeIn(ManageWebDomainsView* view, const QString& text) {
        QLineEdit* edit = field(view);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QStringList rows(ManageWebDomainsView* view) {
        QStringList shownRows;
        // Reads the list from the remove buttons, whose 18-character prefix is cut off.
        // isVisibleTo() asks about visibility inside the view, whether or not the view itself is
        // on the screen.
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->objectName().startsWith(u"tid_remove_domain_"_s) && w->isVisibleTo(view))
                shownRows.append(w->objectName().mid(18));
        return shownRows;
    }
    void press(ManageWebDomainsView* view, const QString& tid) {
        for (QWidget* w : view->findChildren<QWidget*>(tid))
            if (w->isVisible()) {
                click(*w);
                // Equal domains share a button name, so one press must mean one click. Stopping
                // here also avoids the remaining pointers, which were collected before the click
                // and may belong to rows it removed.
                break;
            }
        testing_support::drainEvents();
    }

    bool answered = false;
    // Empty both before an answer and after a cancel; `answered` tells the two apart.
    std::optional<QStringList> answer;
};

// Opening does not sort, so the stored order b, a stays until the first add. Return in the field
// must add the text and not reach the apply button: `answered` stays false and the field is
// emptied for the next domain.
TEST_F(ManageWebDomainsTest, ShowsTheStoredOrderSortsAfterAnAddAndEnterInTheFieldAdds) {
    ManageWebDomainsView* view = open({u"b.com"_s, u"a.com"_s});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(rows(view), (QStringList{u"b.com"_s, u"a.com"_s}));
    typeIn(view, u"https://www.C.com/path"_s);
    QTest::keyClick(field(view), Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(rows(view), (QStringList{u"a.com"_s, u"b.com"_s, u"c.com"_s}));
    EXPECT_TRUE(field(view)->text().isEmpty());
    EXPECT_EQ(view->findChild<QWidget*>(u"tid_remove_domain_c.com"_s)->accessibleName(), locText(u"global"_s, u"delete"_s) + u": c.com"_s);
}

TEST_F(ManageWebDomainsTest, ApplyTakesPendingTextAndRefusedTextKeepsTheEditorOpen) {
    ManageWebDomainsView* view = open({u"a.com"_s});
    typeIn(view, u"nodot"_s);
    press(view, u"tid_apply_web_domains"_s);
    EXPECT_FALSE(answered);
    EXPECT_EQ(view->errorText(), locText(u"mode_web"_s, u"invalid_domain_error"_s));
    typeIn(view, u"WWW.A.com"_s);
    press(view, u"tid_apply_web_domains"_s);
    EXPECT_FALSE(answered);
    EXPECT_EQ(view->errorText(), locText(u"mode_web"_s, u"domain_exists_error"_s));
    typeIn(view, u"b.com"_s);
    press(view, u"tid_apply_web_domains"_s);
    testing_support::processEventsUntil([this] { return answered; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (QStringList{u"a.com"_s, u"b.com"_s}));
}

// A stored list may hold the same domain twice. Removing takes one of them, and applying with
// nothing typed answers the list as it stands, without an error for the empty field.
TEST_F(ManageWebDomainsTest, ApplyWithAnEmptyFieldAnswersTheListAndRemoveTakesOneOccurrence) {
    ManageWebDomainsView* view = open({u"a.com"_s, u"a.com"_s, u"b.com"_s});
    press(view, u"tid_remove_domain_a.com"_s);
    EXPECT_EQ(view->domains(), (QStringList{u"a.com"_s, u"b.com"_s}));
    press(view, u"tid_apply_web_domains"_s);
    testing_support::processEventsUntil([this] { return answered; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (QStringList{u"a.com"_s, u"b.com"_s}));
}

TEST_F(ManageWebDomainsTest, CancelAndCloseDiscardEveryChange) {
    for (const QString& how : {u"tid_cancel_web_domains"_s, u"manage_web_domains_close"_s}) {
        // The fixture serves both rounds, so the flag has to be reset, or the wait below would end
        // at once on the first round's value.
        answered = false;
        ManageWebDomainsView* view = open({u"a.com"_s}, WebDomainsViewType::ALLOWED);
        ASSERT_NE(view, nullptr);
        typeIn(view, u"b.com"_s);
        QTest::keyClick(field(view), Qt::Key_Return);
        press(view, u"tid_remove_domain_a.com"_s);
        EXPECT_EQ(view->domains(), QStringList{u"b.com"_s});
        press(view, how);
        testing_support::processEventsUntil([this] { return answered; });
        EXPECT_TRUE(answered) << how.toStdString();
        EXPECT_FALSE(answer) << how.toStdString();
    }
}

TEST_F(ManageWebDomainsTest, AnEmptyListShowsItsMessage) {
    ManageWebDomainsView* view = open({});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->findChild<QWidget*>(u"tid_no_domains_message"_s)->isVisibleTo(view));
}

}  // namespace
