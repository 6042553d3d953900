/*
 * Drives a bridge that turns a map of web rules into a JSON document, puts it in a shared folder
 * and announces it on the session bus. One parameterized suite calls the static document()
 * directly and pins what each kind of argument becomes. The others go through setWebRules(), read
 * the file back from disk and, where signals matter, compare the number a recorder has received
 * with the number of good writes. The fixture supplies the manual clock, temporary folder, private
 * bus and recorder. A last test covers looking up an installed application by its desktop entry.
 */
#include "host/web_rules/vantorel_bridge.h"
#include "tests/host/private_session_bus.h"
#include "tests/support/full_disk.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The 700 ms are there to show that the stamp is cut to whole seconds: the expected updatedAt is
// 08:15:00Z, where rounding would give 08:15:01Z.
const QDateTime kWebRulesMoment = QDateTime(QDate(2025, 3, 1), QTime(8, 15, 0, 700), QTimeZone::utc());

// The document with every default, and the given entries changed or added.
Value webRulesDocument(std::initializer_list<ValueMap::Entry> changes = {}) {
    // Ids such as accountId have no default entry, so a case that expects an id to be dropped
    // compares with a document that lacks the key altogether.
    ValueMap document{{u"version"_s, 2},
                      {u"updatedAt"_s, u"2025-03-01T08:15:00Z"_s},
                      {u"manageMode"_s, u"ALL_WEBSITES_ALLOWED"_s},
                      {u"blockedDomains"_s, ValueList{}},
                      {u"allowedDomains"_s, ValueList{}},
                      {u"blockedCategories"_s, ValueList{}},
                      {u"allowedCategories"_s, ValueList{}}};
    for (const auto& [key, value] : changes) document.insert(key, value);
    return document;
}

// One row of the table: the label becomes the end of the test's name, so it must be unique and
// hold just letters, digits and underscores.
struct WebRulesDocumentCase {
    const char* label;
    Value arguments;
    Value document;
};

class WebRulesDocumentTest : public testing::TestWithParam<WebRulesDocumentCase> {};

// document() reports no error: whatever it cannot use gives way to the default for that entry
// alone. The JSON text is printed when the comparison fails.
TEST_P(WebRulesDocumentTest, FallsBackToTheDefaultForEveryMalformedArgument) {
    const Value written = VantorelBridge::document(GetParam().arguments, kWebRulesMoment);
    EXPECT_TRUE(written.identicalTo(GetParam().document)) << platform::toJson(written).toStdString();
}

// A list with one bad element is dropped whole: ["a.com", 3] becomes [], not ["a.com"]. Good lists
// are kept as given, with the duplicate "b.com" and the leading space of " A.com", while the
// unknown key somethingElse is left out. An empty id counts as absent, but an empty manageMode is
// still text and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WebRulesDocumentTest,
    testing::Values(
        WebRulesDocumentCase{"empty_map", ValueMap{}, webRulesDocument()},
        WebRulesDocumentCase{"null", Value(), webRulesDocument()},
        WebRulesDocumentCase{"not_a_map", Value(ValueList{u"a"_s}), webRulesDocument()},
        WebRulesDocumentCase{"complete",
                             ValueMap{{u"manageMode"_s, u"BLOCKED_WEBSITES"_s},
                                      {u"blockedDomains"_s, ValueList{u"b.com"_s, u"b.com"_s, u" A.com"_s}},
                                      {u"allowedCategories"_s, ValueList{u"news"_s}},
                                      {u"accountId"_s, u"acc"_s},
                                      {u"sessionId"_s, u"s1"_s},
                                      {u"somethingElse"_s, u"ignored"_s}},
                             webRulesDocument({{u"manageMode"_s, u"BLOCKED_WEBSITES"_s},
                                               {u"blockedDomains"_s, ValueList{u"b.com"_s, u"b.com"_s, u" A.com"_s}},
                                               {u"allowedCategories"_s, ValueList{u"news"_s}},
                                               {u"accountId"_s, u"acc"_s},
                                               {u"sessionId"_s, u"s1"_s}})},
        WebRulesDocumentCase{"ids_empty_or_not_text",
                             ValueMap{{u"accountId"_s, u""_s}, {u"userId"_s, 7}, {u"deviceId"_s, Value()}},
                             webRulesDocument()},
        WebRulesDocumentCase{"list_with_one_non_text_element",
                             ValueMap{{u"blockedDomains"_s, ValueList{u"a.com"_s, 3}}}, webRulesDocument()},
        WebRulesDocumentCase{"list_that_is_text", ValueMap{{u"allowedDomains"_s, u"a.com"_s}}, webRulesDocument()},
        WebRulesDocumentCase{"mode_not_text", ValueMap{{u"manageMode"_s, 1}}, webRulesDocument()},
        WebRulesDocumentCase{"mode_empty_text", ValueMap{{u"manageMode"_s, u""_s}},
                             webRulesDocument({{u"manageMode"_s, u""_s}})}),
    [](const testing::TestParamInfo<WebRulesDocumentCase>& info) { return std::string(info.param.label); });

// Each test gets its own folder, clock and bus, so files and signal counts start from nothing.
class VantorelBridgeTest : public testing::Test {
protected:
    // The fixture does not create this folder; the first successful write shows that the bridge
    // does.
    QString folder() const { return dir.filePath(u"shared"_s); }
    QString file() const { return folder() + u"/web_rules.json"_s; }
    // Gives a null Value both when the file cannot be opened and when it does not parse, so either
    // case shows up as a failed comparison.
    Value onDisk() const {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly)) return Value();
        return platform::parseJson(f.readAll()).value_or(Value());
    }
    // The clock passed here is the fixture's own, so advancing it later changes the stamps of a
    // bridge that already exists.
    VantorelBridge bridge(const QString& folder, QDBusConnection connection) const {
        return VantorelBridge(clock, folder, connection, u"prod"_s, {dir.filePath(u"applications"_s)});
    }

    QTemporaryDir dir;
    testing_support::ManualClock clock{kWebRulesMoment};
    host_testing::PrivateSessionBus bus;
    // Declared after the bus because its initializer opens a connection on it; members are built
    // in order of declaration. It is in place before a test body can write anything.
    host_testing::SignalRecorder listener{bus.connect(u"listener"_s), VantorelBridge::kSignalPath,
                                          VantorelBridge::kSignalInterface, VantorelBridge::kSignalName};
};

TEST_F(VantorelBridgeTest, ReplacesTheFileAndSignalsEveryChange) {
    VantorelBridge writer = bridge(folder(), bus.connection());
    ASSERT_TRUE(writer.setWebRules(ValueMap{{u"blockedDomains"_s, ValueList{u"a.com"_s}}}));
    // 08:15:00.7 plus 61 seconds is 08:16:01.7, which is written as 08:16:01Z.
    clock.advance(std::chrono::seconds(61));
    ASSERT_TRUE(writer.setWebRules(ValueMap{{u"manageMode"_s, u"ALLOWED_WEBSITES"_s}}));

    // The second call named no domains, and a.com is gone: each call writes a full document and
    // merges nothing from the one before.
    EXPECT_TRUE(onDisk().identicalTo(
        webRulesDocument({{u"updatedAt"_s, u"2025-03-01T08:16:01Z"_s}, {u"manageMode"_s, u"ALLOWED_WEBSITES"_s}})));
    EXPECT_TRUE(listener.waitFor(2));
    // The rules are private to their owner, so the read bits for group and others must both be
    // clear.
    EXPECT_EQ(QFile::permissions(file()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Only the document is left: no temporary file beside it.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{u"web_rules.json"_s});
}

TEST_F(VantorelBridgeTest, ReportsAMissingFolderOrAFailedWriteAndSignalsNothing) {
    // An empty folder name stands for a container that could not be found.
    const auto noFolder = bridge(u""_s, bus.connection()).setWebRules(ValueMap{});
    ASSERT_FALSE(noFolder);
    EXPECT_EQ(noFolder.error(), (platform::Error{u"NO_APP_GROUP"_s, u"app-group container unavailable"_s}));

    // A plain file at the folder's path means that no directory can be made or used there, which
    // gives the same code as having no folder.
    QFile blocker(dir.filePath(u"a-file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const auto folderIsAFile = bridge(blocker.fileName(), bus.connection()).setWebRules(ValueMap{});
    ASSERT_FALSE(folderIsAFile);
    EXPECT_EQ(folderIsAFile.error().code, u"NO_APP_GROUP");

    VantorelBridge writer = bridge(folder(), bus.connection());
    ASSERT_TRUE(writer.setWebRules(ValueMap{{u"accountId"_s, u"first"_s}}));
    // Declared outside the block so that the result can be examined after the disk has room again.
    // It starts as an error without the expected code, so it cannot satisfy the check below by
    // itself.
    platform::Expected<void> full = platform::Error{};
    {
        testing_support::FullDisk disk;
        full = writer.setWebRules(ValueMap{{u"accountId"_s, u"second"_s}});
    }
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, u"WRITE_FAILED");
    // The failed write left the earlier document whole instead of truncating it.
    EXPECT_EQ(onDisk()[u"accountId"], Value(u"first"_s));

    // Signals keep their order: once the signal of a later good write is in, any signal a
    // failed call had sent would be in too.
    ASSERT_TRUE(writer.setWebRules(ValueMap{}));
    EXPECT_TRUE(listener.waitFor(2));
    // Of the five calls in this test two succeeded, the one with "first" and the last, so exactly
    // two signals are due.
    EXPECT_EQ(listener.received.size(), 2u);
}

TEST_F(VantorelBridgeTest, SaysSoWhenNoListenerCanBeTold) {
    // The file is written before the signal is sent. NOTIFY_FAILED therefore means that the new
    // rules are on disk but nobody was told, unlike the other errors, which leave the file as it
    // was.
    const auto result = bridge(folder(), QDBusConnection(u"never-connected"_s)).setWebRules(ValueMap{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, u"NOTIFY_FAILED");
    EXPECT_EQ(onDisk()[u"version"], Value(2));
}

TEST_F(VantorelBridgeTest, AReaderWatchingTheFolderOnlyEverSeesWholeDocuments) {
    VantorelBridge writer = bridge(folder(), bus.connection());
    // Written before the reader starts, so there is a file to open from its first pass.
    ASSERT_TRUE(writer.setWebRules(ValueMap{}));
    ValueList manyDomains;
    // Each name has at least 18 characters, so the long document holds over 36,000 bytes and takes
    // far longer to write than the short one.
    for (int i = 0; i < 2000; ++i) manyDomains.emplace_back(u"site-%1.example.com"_s.arg(i));

    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0, broken = 0;
    std::thread reader([&] {
        while (writing) {
            QFile f(file());
            // A failed open counts neither as a read nor as a broken document.
            if (!f.open(QIODevice::ReadOnly)) continue;
            const auto document = platform::parseJson(f.readAll());
            ++reads;
            if (!document || !(*document)[u"version"].asInteger()) ++broken;
        }
    });
    for (int i = 0; i < 100; ++i) {
        // Long and short documents in turn, so a torn read could not parse.
        const ValueMap arguments{{u"blockedDomains"_s, i % 2 ? manyDomains : ValueList{}}};
        ASSERT_TRUE(writer.setWebRules(arguments));
    }
    // The flag must be cleared before join(), or the reader would loop for ever.
    writing = false;
    reader.join();
    // Without this a reader that never opened the file would pass the next check with nothing
    // examined.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
}

struct RefusedWebRulesCase {
    const char* label;
    Value arguments;
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const RefusedWebRulesCase& refused, std::ostream* os) { *os << refused.label; }

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the fixture's.
class RefusedWebRulesTest : public VantorelBridgeTest, public testing::WithParamInterface<RefusedWebRulesCase> {};

// setWebRules() is stricter than document(): a null or a mixed list, which document() turns into
// defaults, is refused here before anything is written.
TEST_P(RefusedWebRulesTest, KeepsTheLastGoodFileAndSignalsNothing) {
    VantorelBridge writer = bridge(folder(), bus.connection());
    // These rules differ from the defaults, so a refused call that wrote the default document
    // would be noticed.
    const ValueMap good{{u"manageMode"_s, u"BLOCKED_WEBSITES"_s}, {u"blockedDomains"_s, ValueList{u"a.com"_s}}};
    ASSERT_TRUE(writer.setWebRules(good));
    const Value before = onDisk();

    const auto refused = writer.setWebRules(GetParam().arguments);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"INVALID_ARGS");
    EXPECT_TRUE(onDisk().identicalTo(before)) << platform::toJson(onDisk()).toStdString();
    // A later good write's signal is the second one: the refused call sent none.
    ASSERT_TRUE(writer.setWebRules(good));
    EXPECT_TRUE(listener.waitFor(2));
    EXPECT_EQ(listener.received.size(), 2u);
}

// An argument that is not a map is refused outright, and so is a map in which one list has the
// wrong kind or a wrong element. An empty map is not among these cases: it is valid and writes the
// defaults.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedWebRulesTest,
    testing::Values(RefusedWebRulesCase{"null", Value()}, RefusedWebRulesCase{"text", Value(u"rules"_s)},
                    RefusedWebRulesCase{"list", Value(ValueList{u"a.com"_s})},
                    RefusedWebRulesCase{"list_with_a_number",
                                        ValueMap{{u"blockedDomains"_s, ValueList{u"a.com"_s, 3}}}},
                    RefusedWebRulesCase{"list_with_a_map", ValueMap{{u"allowedCategories"_s, ValueList{ValueMap{}}}}},
                    RefusedWebRulesCase{"text_for_a_list", ValueMap{{u"allowedDomains"_s, u"a.com"_s}}}),
    [](const testing::TestParamInfo<RefusedWebRulesCase>& info) { return std::string(info.param.label); });

TEST_F(VantorelBridgeTest, FindsTheExtensionOnceItsApplicationIsInstalled) {
    VantorelBridge shipped = bridge(folder(), bus.connection());
    // Looks in the same applications folder but for another channel, so the entry made below must
    // not count for it.
    VantorelBridge stage(clock, folder(), bus.connection(), u"stage"_s, {dir.filePath(u"applications"_s)});
    EXPECT_FALSE(shipped.isVantorelInstalled());

    QDir().mkpath(dir.filePath(u"applications"_s));
    QFile entry(dir.filePath(u"applications/com.tessaline.browser.desktop"_s));
    // The entry stays empty: its name in the folder is enough to be found.
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    // The same bridge answered false a moment ago, so the folder is looked at again on each of
    // these calls.
    EXPECT_TRUE(shipped.isVantorelInstalled());
    EXPECT_FALSE(stage.isVantorelInstalled());
}

}  // namespace
