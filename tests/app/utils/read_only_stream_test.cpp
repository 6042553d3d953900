/*
 * Checks a read-only face over a value controller: readers can follow the value but not change it.
 * Compile-time checks prove that the publishing calls and the holders behind the service's streams
 * are out of reach. The run-time test then follows one owner through a direct subscription, a
 * stream and their cancellation.
 */
#include "app/utils/read_only_stream.h"
#include "app/services/selected_dependencies_service.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A reader can neither publish through the face nor reach the value behind it.
template <typename Face>
concept PublishesThroughFace = requires(Face& face) {
    // One expression that compiles is enough to make the concept true, so its negation below rules
    // out all three.
    face.add(std::nullopt);
}
|| requires(Face& face) { face.replaceQuietly(std::nullopt); }
|| requires(Face& face) { face.cancel(); };
template <typename Hub>
concept HubValueReachable = requires(Hub& hub) {
    hub.liveAvatars_;
}
|| requires(Hub& hub) { hub.selectedDevice_; };

static_assert(!PublishesThroughFace<ReadOnlyStream<QString>>);
static_assert(!PublishesThroughFace<decltype(std::declval<SelectedDependenciesService&>().liveAvatars)>);
static_assert(!PublishesThroughFace<decltype(std::declval<SelectedDependenciesService&>().selectedDevice)>);
static_assert(!HubValueReachable<SelectedDependenciesService>);

TEST(ReadOnlyStream, FollowsTheOwnersValueUntilTheReaderLetsGo) {
    ValueStreamController<QString> owner;
    const ReadOnlyStream<QString> face(owner);
    EXPECT_FALSE(face.currentValue());

    std::vector<std::optional<QString>> heard;
    auto subscription = face.subscribe([&](const std::optional<QString>& value) { heard.push_back(value); });
    owner.add(u"a"_s);
    EXPECT_EQ(face.currentValue(), u"a"_s);
    owner.add(std::nullopt);

    // A stream hears the value of the moment first, after the current task.
    std::vector<std::optional<QString>> streamed;
    // "b" is the value when the stream is made and "c" comes before the event loop runs, yet the
    // stream hears both, in order.
    owner.add(u"b"_s);
    auto stream = face.asStream();
    stream.listen([&](const std::optional<QString>& value) { streamed.push_back(value); });
    owner.add(u"c"_s);
    testing_support::drainEvents();
    EXPECT_EQ(streamed, (std::vector<std::optional<QString>>{u"b"_s, u"c"_s}));

    subscription.cancel();
    stream.cancel();
    owner.add(u"d"_s);
    EXPECT_EQ(heard, (std::vector<std::optional<QString>>{u"a"_s, std::nullopt, u"b"_s, u"c"_s}));
    // The count falls to zero only if both the subscription and the stream have removed their
    // listeners.
    EXPECT_EQ(owner.listenerCount(), 0);
}

}  // namespace
