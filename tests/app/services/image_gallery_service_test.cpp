/*
 * Tests how the gallery service picks a picture for a set of stems and when it reads the public
 * gallery to do so. Pictures are written straight into the document store of the fixture, a match
 * is run to its end, and the URL of the chosen picture is compared. An access policy shared with
 * the store counts list requests and can be switched to refuse reads or writes in the middle of a
 * test. Together with the service's own load counter it shows whether a match used the cache or
 * went to the store, also after writes, failures and live lists.
 */
#include "app/services/image_gallery_service.h"

#include "app/services/stemmer_service.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::AccessRequest;
using testing_support::run;

namespace {

// Counts the reads of the public gallery and can refuse them or the writes.
class GalleryPolicy : public platform::firestore::AccessPolicy {
public:
    // The prefix test covers the public collection only. A path such as
    // accounts/acc/image_gallery/p starts with another word, so private galleries are neither
    // counted nor refused.
    bool allows(const AccessRequest& request) const override {
        const bool gallery = request.path.startsWith(u"image_gallery");
        const bool reading =
            request.operation == AccessRequest::Operation::Get || request.operation == AccessRequest::Operation::List;
        // Counted before the refusal is decided, so a refused list request raises the counter too.
        if (gallery && request.operation == AccessRequest::Operation::List) ++galleryLists;
        if (gallery && reading) return !refuseReads;
        // Whatever is neither Get nor List counts as a write here, deletes included.
        if (gallery) return !refuseWrites;
        return true;
    }
    // Mutable because the policy interface asks through a const method.
    mutable int galleryLists = 0;
    bool refuseReads = false;
    bool refuseWrites = false;
};

// Builds a stored picture document. Without a last use the lastUsedAt field is left out altogether
// instead of being set to zero; with 100 it becomes a timestamp of 100 seconds and 0 nanoseconds.
ValueMap galleryPicture(const QString& url, const QStringList& stems, std::optional<qint64> lastUsedSeconds = {}) {
    ValueList list;
    for (const QString& stem : stems) list.push_back(Value(stem));
    ValueMap data{{u"url"_s, url}, {u"stems"_s, Value(std::move(list))}};
    if (lastUsedSeconds) data.insert(u"lastUsedAt"_s, Value(Timestamp{*lastUsedSeconds, 0}));
    return data;
}

class ImageGalleryServiceTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        // The store and the fixture share one policy object, so a flag changed by a test applies
        // to the requests that follow.
        documents().setAccessPolicy(policy);
    }
    ImageGalleryService& gallery() { return provider->imageGalleryService(); }
    // Runs the match until it finishes and keeps only the URL. No match and a failed load both
    // come back as an empty optional, so tests of failures must look at the log as well.
    std::optional<QString> bestUrl(const QStringList& stems) {
        const auto best = run(gallery().findBestMatch(stems));
        return best ? std::optional<QString>(best->url) : std::nullopt;
    }

    std::shared_ptr<GalleryPolicy> policy = std::make_shared<GalleryPolicy>();
};

struct GalleryMatchCase {
    const char* name;
    // Pairs of document id and data. The ids a and b also give the order of the candidates when
    // nothing else separates them.
    std::vector<std::pair<QString, ValueMap>> pictures;
    QStringList query;
    std::optional<QString> best;
};

class GalleryMatches : public ImageGalleryServiceTest, public ::testing::WithParamInterface<GalleryMatchCase> {};

TEST_P(GalleryMatches, ChooseTheBestPicture) {
    // The pictures go directly into the store, before the service has loaded anything, so the
    // first match sees them all.
    for (const auto& [id, data] : GetParam().pictures) write(u"image_gallery/"_s + id, data);
    EXPECT_EQ(bestUrl(GetParam().query), GetParam().best);
}

// The number of shared stems decides first and the last use only breaks a tie. In the first case
// both pictures share car and wash, so 200 beats 100 and "new" wins. In the third, "two" shares 2
// stems and "one" only 1, so its last use at 900 does not help. The malformed picture has a number
// as its URL; it shares the stem read but must not be chosen or stop the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalleryMatches,
    ::testing::Values(GalleryMatchCase{"LaterUseWinsATie",
                                {{u"a"_s, galleryPicture(u"old"_s, {u"wash"_s, u"car"_s}, 100)},
                                 {u"b"_s, galleryPicture(u"new"_s, {u"wash"_s, u"car"_s}, 200)}},
                                {u"car"_s, u"wash"_s},
                                u"new"_s},
                      GalleryMatchCase{"WithoutUseTheFirstCandidateWins",
                                {{u"a"_s, galleryPicture(u"first"_s, {u"wash"_s, u"car"_s})},
                                 {u"b"_s, galleryPicture(u"second"_s, {u"wash"_s, u"car"_s})}},
                                {u"car"_s, u"wash"_s},
                                u"first"_s},
                      GalleryMatchCase{"TwoSharedStemsBeatOneWhateverTheUse",
                                {{u"a"_s, galleryPicture(u"one"_s, {u"wash"_s}, 900)},
                                 {u"b"_s, galleryPicture(u"two"_s, {u"wash"_s, u"dish"_s})}},
                                {u"dish"_s, u"wash"_s},
                                u"two"_s},
                      GalleryMatchCase{
                          "NoSharedStem", {{u"a"_s, galleryPicture(u"one"_s, {u"wash"_s})}}, {u"read"_s}, std::nullopt},
                      GalleryMatchCase{"MalformedPicturesAreSkipped",
                                {{u"a"_s, ValueMap{{u"url"_s, 5}, {u"stems"_s, Value(ValueList{Value(u"read"_s)})}}},
                                 {u"b"_s, galleryPicture(u"book"_s, {u"read"_s, u"book"_s})}},
                                {u"read"_s},
                                u"book"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty query can match nothing, so it has to end before the load: both the policy's counter
// and the service's stay at 0.
TEST_F(ImageGalleryServiceTest, NoStemsAnswersNoneWithoutReading) {
    EXPECT_EQ(bestUrl({}), std::nullopt);
    EXPECT_EQ(policy->galleryLists, 0);
    EXPECT_EQ(gallery().galleryLoads(), 0);
}

TEST_F(ImageGalleryServiceTest, ConcurrentMatchesShareOneLoad) {
    write(u"image_gallery/a"_s, galleryPicture(u"car"_s, {u"car"_s}));
    std::optional<ImageGalleryPicture> first;
    std::optional<ImageGalleryPicture> second;
    bool firstDone = false;
    bool secondDone = false;
    // The results are written through references, so the variables must outlive the coroutine. The
    // closure must outlive it as well, because the captured pointer is read from the closure and
    // not from the coroutine frame; here all are locals of the test.
    auto start = [this](QStringList stems, std::optional<ImageGalleryPicture>& out, bool& done) -> QCoro::Task<void> {
        auto match = gallery().findBestMatch(std::move(stems));
        out = co_await std::move(match);
        done = true;
    };
    // Both matches are started before the event loop is processed, and the two tasks are held
    // while it runs.
    auto a = start({u"car"_s}, first, firstDone);
    auto b = start({u"car"_s}, second, secondDone);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return firstDone && secondDone; }));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->url, u"car"_s);
    EXPECT_EQ(second->url, u"car"_s);
    // Two answers from one load: the service's counter and the list requests seen by the store
    // must agree.
    EXPECT_EQ(gallery().galleryLoads(), 1);
    EXPECT_EQ(policy->galleryLists, 1);
}

TEST_F(ImageGalleryServiceTest, ASuccessfulWriteMakesTheNextMatchReadAfresh) {
    write(u"image_gallery/a"_s, galleryPicture(u"car"_s, {u"car"_s}));
    EXPECT_EQ(bestUrl({u"car"_s}), u"car"_s);
    // Finding no picture is an answer from the loaded list and not a reason to load again, so the
    // counter below is still 1.
    EXPECT_EQ(bestUrl({u"bike"_s}), std::nullopt);
    EXPECT_EQ(gallery().galleryLoads(), 1);  // the second match used the cache

    ImageGalleryPicture bike;
    bike.id = u"b"_s;
    bike.url = u"bike"_s;
    // The stems come from the real stemmer. The later query for bike works only because "Bikes" is
    // reduced to that stem.
    bike.stems = StemmerService::instance().stem(u"Bikes"_s);
    gallery().add(bike);
    // The call to add gives nothing to wait for, so the test polls the store until the document is
    // there. Draining the events afterwards lets work queued behind the write run before the next
    // match.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return read(u"image_gallery/b"_s).has_value(); }));
    testing_support::drainEvents();
    EXPECT_EQ(bestUrl({u"bike"_s}), u"bike"_s);
    // One load before the write and one after it.
    EXPECT_EQ(gallery().galleryLoads(), 2);
}

TEST_F(ImageGalleryServiceTest, FailuresAreLoggedAndTheNextMatchTriesAgain) {
    write(u"image_gallery/a"_s, galleryPicture(u"car"_s, {u"car"_s}));
    policy->refuseReads = true;
    EXPECT_EQ(bestUrl({u"car"_s}), std::nullopt);
    // The match itself reports only that there is no picture; the log entry is what tells a
    // refused read from an empty gallery.
    EXPECT_TRUE(loggedFrom(u"ImageGalleryService"_s, u"_loadImagesForCollection"_s));
    policy->refuseReads = false;
    // The refused load must not be remembered as an empty gallery, otherwise this match would find
    // nothing.
    EXPECT_EQ(bestUrl({u"car"_s}), u"car"_s);

    policy->refuseWrites = true;
    gallery().remove(u"a"_s);
    // The removal fails in the background, and its log entry is the only sign here that the
    // attempt is over.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return loggedFrom(u"ImageGalleryService"_s, u"delete"_s); }));
    // A failed write keeps the cache.
    EXPECT_EQ(bestUrl({u"car"_s}), u"car"_s);
    // The refused load counts as one and the retry as the second; the match after the failed
    // removal adds none.
    EXPECT_EQ(gallery().galleryLoads(), 2);
}

TEST_F(ImageGalleryServiceTest, LiveListsReplaceTheirCollectionsCache) {
    write(u"image_gallery/a"_s, galleryPicture(u"car"_s, {u"car"_s}));
    std::vector<ImageGalleryPicture> latest;
    // The callback replaces the whole list each time. It writes to a local by reference, so that
    // local is declared before the subscription and destroyed after it.
    auto subscription = gallery().stream([&](const std::vector<ImageGalleryPicture>& list) { latest = list; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return latest.size() == 1; }));
    // The list filled the public cache: the match needs no read of its own.
    EXPECT_EQ(bestUrl({u"car"_s}), u"car"_s);
    EXPECT_EQ(gallery().galleryLoads(), 0);

    write(u"accounts/acc/image_gallery/p"_s, galleryPicture(u"own"_s, {u"own"_s}));
    std::vector<ImageGalleryPicture> own;
    auto ownSubscription =
        gallery().streamForAccount(u"acc"_s, [&](const std::vector<ImageGalleryPicture>& list) { own = list; });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return own.size() == 1; }));
    // The id is taken from the last part of the document path.
    EXPECT_EQ(own.front().id, u"p"_s);
    // Private pictures never answer a match.
    EXPECT_EQ(bestUrl({u"own"_s}), std::nullopt);
    // An account id with a slash would change the shape of the collection path, so the
    // subscription comes back inactive.
    EXPECT_FALSE(gallery().streamForAccount(u"a/b"_s, [](const auto&) {}).isActive());
}

}  // namespace
