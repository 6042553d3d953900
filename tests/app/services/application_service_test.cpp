/*
 * Checks how the applications found on a computer are uploaded in batches, how refused writes wait
 * for the next upload, and how the catalogue of Android apps is queried and cached. SetUp installs
 * a policy on the document store that the test keeps hold of. Through it a test makes chosen
 * writes fail and counts catalogue queries, which shows what the service sent and not only what it
 * returned. The helpers build numbered applications, so a test can tell from a number which
 * document and which batch is meant.
 */
#include "app/services/application_service.h"
#include "app/model/device.h"
#include "tests/app/services/family_services_fixture.h"

#include <QMutex>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using platform::firestore::AccessRequest;
using testing_support::run;

namespace {

// Counts the catalogue's queries and refuses writes under chosen paths.
class WatchingPolicy : public platform::firestore::AccessPolicy {
public:
    bool allows(const AccessRequest& request) const override {
        // Counting happens while the store asks for permission, so the totals below rest on one
        // such question for each list query.
        if (request.operation == AccessRequest::Operation::List && request.path == u"android_apps") ++catalogueQueries;
        // Reads pass whatever path is refused, so a test can still look at the store while writes
        // to it fail.
        if (request.operation == AccessRequest::Operation::Get || request.operation == AccessRequest::Operation::List)
            return true;
        // The match is by prefix: "app-495" would also refuse "app-4950". With no path set, every
        // write is allowed.
        return !refusedPath || !request.path.startsWith(*refusedPath);
    }
    // Mutable because allows() is const and still has to count.
    mutable int catalogueQueries = 0;
    std::optional<QString> refusedPath;
};

DesktopApplication app(int number) {
    DesktopApplication application;
    application.id = u"app-%1"_s.arg(number);
    application.macInstalled = MacInstalledApp{u"/Applications/App %1.app"_s.arg(number), u"App %1"_s.arg(number)};
    return application;
}

// `first` shifts the numbers, so apps(3, 1000) gives app-1000 to app-1002 and cannot collide with
// an earlier list.
std::vector<DesktopApplication> apps(int count, int first = 0) {
    std::vector<DesktopApplication> list;
    for (int i = 0; i < count; ++i) list.push_back(app(first + i));
    return list;
}

Device mac() {
    DeviceFields fields;
    // This id is part of the path that storedApplications() counts under; the two must stay the
    // same.
    fields.id = u"mac-1"_s;
    fields.name = u"Study Mac"_s;
    fields.platform = u"darwin"_s;
    return Device(fields);
}

class ApplicationServiceTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        // The store and the test share one policy object, so a change to its fields in mid-test
        // applies from the next request.
        documents().setAccessPolicy(policy);
    }
    ApplicationService& applications() { return provider->applicationService(); }
    int storedApplications() {
        auto snapshot = run(documents().collection(u"devices/mac-1/applications"_s).get());
        // A failed read gives -1, which no expected count can equal; 0 would look like an empty
        // collection.
        return snapshot ? int(snapshot->size()) : -1;
    }

    std::shared_ptr<WatchingPolicy> policy = std::make_shared<WatchingPolicy>();
};

struct BatchCase {
    int applications;
    int batches;
};

class UploadBatches : public ApplicationServiceTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(UploadBatches, HoldAtMost490Writes) {
    const auto report = run(applications().uploadDesktopApplications(apps(GetParam().applications), mac(), u"acc"_s));
    EXPECT_EQ(report.batches, GetParam().batches);
    EXPECT_EQ(report.written, GetParam().applications);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(storedApplications(), GetParam().applications);
}

// The sizes sit on both sides of each limit: 490 fills one batch, 491 needs a second for a single
// write, and 981 is 490 + 490 + 1. With no applications no batch is sent at all.
INSTANTIATE_TEST_SUITE_P(Sizes, UploadBatches,
                         ::testing::Values(BatchCase{0, 0}, BatchCase{1, 1}, BatchCase{490, 1}, BatchCase{491, 2},
                                           BatchCase{980, 2}, BatchCase{981, 3}));

TEST_F(ApplicationServiceTest, AnUploadedApplicationIsTheHostsRecordForTheAccount) {
    run(applications().uploadDesktopApplications({app(7)}, mac(), u"acc"_s));
    const auto stored = read(u"devices/mac-1/applications/app-7"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, app(7).toMap(u"acc"_s, mac()));

    const auto listed = run(applications().desktopApplicationsFuture(u"mac-1"_s));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().displayName, u"App 7"_s);
}

TEST_F(ApplicationServiceTest, AFailedBatchIsReportedAndWrittenByTheNextUpload) {
    // The second batch holds app-490 … app-499; one refused write fails all of it.
    policy->refusedPath = u"devices/mac-1/applications/app-495"_s;
    // 500 splits into 490 and 10. A batch is written whole or not at all, so one refusal costs its
    // nine neighbours too: 490 written, 10 failed and 10 pending.
    const auto first = run(applications().uploadDesktopApplications(apps(500), mac(), u"acc"_s));
    EXPECT_EQ(first.batches, 2);
    EXPECT_EQ(first.written, 490);
    EXPECT_EQ(first.failed, 10);
    EXPECT_TRUE(loggedFrom(u"ApplicationService"_s, u"uploadDesktopApplications"_s));
    EXPECT_EQ(applications().pendingWrites(), 10);
    EXPECT_EQ(storedApplications(), 490);

    // The next pass lists other applications; the failed ones are written too.
    policy->refusedPath.reset();
    // Ids from 1000 on make sure the ten are written because they were kept, not because they were
    // listed again. The store then holds 490 + 10 + 3 = 503.
    const auto next = run(applications().uploadDesktopApplications(apps(3, 1000), mac(), u"acc"_s));
    EXPECT_EQ(next.retried, 10);
    EXPECT_EQ(next.failed, 0);
    EXPECT_EQ(applications().pendingWrites(), 0);
    EXPECT_EQ(storedApplications(), 503);
}

TEST_F(ApplicationServiceTest, MobileApplicationsAreReadWithTheirDevice) {
    write(u"devices/phone/mobile_applications/com.x"_s, {{u"id"_s, u"com.x"_s}, {u"appName"_s, u"X"_s}});
    const auto listed = run(applications().mobileApplicationsFuture(u"phone"_s));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    // The stored document has no device field, so the id must come from the device that was asked
    // for.
    EXPECT_EQ(listed->front().deviceId, u"phone"_s);
    EXPECT_EQ(listed->front().appName, u"X"_s);
}

TEST_F(ApplicationServiceTest, TheCatalogueIsAskedInSlicesOf30AndCached) {
    QSet<QString> ids;
    for (int i = 0; i < 31; ++i) {
        const QString id = u"com.app%1"_s.arg(i);
        ids.insert(id);
        if (i != 5) write(u"android_apps/"_s + id, {{u"name"_s, u"App %1"_s.arg(i)}, {u"status"_s, u"OK"_s}});
    }
    ids.insert(u"bad/id"_s);  // cannot name a document: never asked for
    const auto found = run(applications().androidAppsInfoFuture(ids));
    // The 31 valid ids make slices of 30 and 1, hence two queries. The set has no fixed order, so
    // which id lands in the second slice may vary.
    EXPECT_EQ(policy->catalogueQueries, 2);
    EXPECT_EQ(found.size(), 30u);
    EXPECT_FALSE(found.contains(u"com.app5"_s));
    EXPECT_EQ(found.at(u"com.app7"_s).name, u"App 7"_s);

    // Cached now; only the one the catalogue lacks is asked for again.
    ids.remove(u"com.app5"_s);
    ids.remove(u"bad/id"_s);
    EXPECT_EQ(run(applications().androidAppsInfoFuture(ids)).size(), 30u);
    EXPECT_EQ(policy->catalogueQueries, 2);
    // An id without a document is not remembered as absent, so it costs a query each time, while
    // app8 is answered from the cache.
    EXPECT_FALSE(run(applications().androidAppInfoFuture(u"com.app5"_s)));
    EXPECT_EQ(policy->catalogueQueries, 3);
    EXPECT_TRUE(run(applications().androidAppInfoFuture(u"com.app8"_s)));
    EXPECT_EQ(policy->catalogueQueries, 3);
}

}  // namespace
