/*
 * Checks how an Action derives its expiry and its lists of related users and devices, how it
 * survives being written and read, and how its payload becomes Markdown text. The lists follow
 * from the ids in the other fields, even where a stored document says otherwise. The edit helper
 * builds actions whose payload holds diffNow and, if given, diffWas, the two maps that the
 * rendering compares.
 */
#include "app/model/action.h"
#include "app/utils/loc_key.h"
#include "app/utils/markdown_escape.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

const Timestamp kCreated{1'700'000'000, 0};

TEST(Action, DerivesItsTtlAndRelatedLists) {
    const Action plain(u"Record Deleted"_s, kCreated, std::nullopt, std::nullopt, std::nullopt, u"u1"_s);
    // 7'776'000 seconds are 90 days, added to the creation time.
    EXPECT_EQ(plain.ttl, (Timestamp{1'700'000'000 + 7'776'000, 0}));
    EXPECT_EQ(plain.relatedUsers(), QStringList{u"u1"_s});
    EXPECT_TRUE(plain.relatedDevices().isEmpty());
    const Action command(u"Change mode request"_s, kCreated, u"d1"_s, u"why"_s, u"u2"_s, u"u1"_s,
                         {.targetDeviceId = u"d2"_s});
    // The author comes first, although the constructor takes the target user u2 before the author
    // u1.
    EXPECT_EQ(command.relatedUsers(), (QStringList{u"u1"_s, u"u2"_s}));
    EXPECT_EQ(command.relatedDevices(), (QStringList{u"d1"_s, u"d2"_s}));
    const Action moved = command.copyWith({.createdAt = Timestamp{5, 0}, .targetDeviceId = u"d3"_s});
    EXPECT_EQ(moved.relatedDevices(), (QStringList{u"d1"_s, u"d3"_s}));
    // A copy keeps the ttl it had. Derived again from the new createdAt of 5 it would be
    // 7'776'005.
    EXPECT_EQ(moved.ttl, command.ttl);
}

TEST(Action, RoundTripsAndRederivesTheRelatedLists) {
    const Action command(u"Change mode request"_s, kCreated, u"d1"_s, std::nullopt, u"u2"_s, u"u1"_s,
                         {.id = u"a1"_s, .payload = ValueMap{{u"modeId"_s, u"m1"_s}}, .targetDeviceId = u"d2"_s});
    ValueMap stored = command.forRequest();
    EXPECT_EQ(stored.size(), 17);
    EXPECT_FALSE(stored.contains(u"id"));
    EXPECT_EQ(stored.value(u"relatedDevices"), Value(ValueList{u"d1"_s, u"d2"_s}));
    EXPECT_EQ(command.toJson().keys().first(), u"id"_s);
    // A foreign name in the stored list must not reach the object, so the read has to yield u1 and
    // u2 again.
    stored.insert(u"relatedUsers"_s, ValueList{u"someone"_s});
    const auto read = Action::fromDocumentSnapshot(u"a1"_s, stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, command);
    EXPECT_EQ(read->relatedUsers(), (QStringList{u"u1"_s, u"u2"_s}));
    // Without a stored ttl the read falls back to createdAt plus 90 days, the same value as
    // before.
    stored.remove(u"ttl");
    EXPECT_EQ(Action::fromDocumentSnapshot(u"a1"_s, stored)->ttl, command.ttl);
}

TEST(Action, PassesBrokenDocumentsToTheCaller) {
    const ValueMap good{{u"action"_s, u"Stop"_s}, {u"createdAt"_s, kCreated}, {u"userId"_s, u"u"_s}};
    EXPECT_TRUE(Action::fromDocumentSnapshot(u"a"_s, good));
    for (auto key : {u"action"_s, u"createdAt"_s, u"userId"_s}) {
        ValueMap broken = good;
        broken.remove(key);
        EXPECT_FALSE(Action::fromDocumentSnapshot(u"a"_s, broken)) << key.toStdString();
    }
    // An optional field may be absent, but one of the wrong type fails the read instead of
    // counting as absent.
    ValueMap mistyped = good;
    mistyped.insert(u"doneAt"_s, u"today"_s);
    EXPECT_FALSE(Action::fromDocumentSnapshot(u"a"_s, mistyped));
}

Action edit(ValueMap now, std::optional<ValueMap> was) {
    ValueMap payload{{u"diffNow"_s, std::move(now)}};
    if (was) payload.insert(u"diffWas"_s, *was);
    return Action(u"Mode changed"_s, kCreated, std::nullopt, std::nullopt, std::nullopt, u"u"_s, {.payload = payload});
}

TEST(Action, RendersTheChangedPropertiesSortedByKey) {
    const Action action = edit({{u"name"_s, u"New"_s}, {u"multiplier"_s, 2}}, ValueMap{{u"name"_s, u"Old"_s}});
    // The property multiplier has no old value, so it shows just the new one. Entries are joined
    // with two spaces and a newline, a Markdown line break, and the last one has none.
    EXPECT_EQ(*action.getPayloadDiffAsString(),
              MarkdownEscape::escape(LocKey(u"prop_log"_s, u"multiplier"_s).text()) + u" : **2**  \n"_s +
                  MarkdownEscape::escape(LocKey(u"prop_log"_s, u"name"_s).text()) + u" : ~~Old~~ -> **New**"_s);
    // Without diffWas the result is an empty text. That differs from the next case, where 1.5
    // seconds cannot be formatted and there is no result at all.
    EXPECT_EQ(*edit({{u"name"_s, u"New"_s}}, std::nullopt).getPayloadDiffAsString(), u""_s);
    EXPECT_FALSE(edit({{u"mon_limitSeconds"_s, 1.5}}, ValueMap{}).getPayloadDiffAsString());
}

// Any device of the family writes the payload: its values may not add markdown of their own.
TEST(Action, EscapesMarkdownInThePayloadValues) {
    const Action action = edit({{u"name"_s, u"[Free](https://x.test)"_s}}, ValueMap{{u"name"_s, u"**Games**"_s}});
    // The ~~ and ** around the values come from the rendering and stay bare, while the same signs
    // inside a value get a backslash.
    EXPECT_EQ(*action.getPayloadDiffAsString(),
              MarkdownEscape::escape(LocKey(u"prop_log"_s, u"name"_s).text()) +
                  u" : ~~\\*\\*Games\\*\\*~~ -> **\\[Free\\]\\(https\\:\\/\\/x\\.test\\)**"_s);
}

TEST(Action, NamesAndFormatsProperties) {
    LocalisationTables::selectedLocalisations().insert(
        u"prop_log::timeSlots_endTime"_s,
        LocalisationNew{u"prop_log"_s, u"timeSlots_endTime"_s, u"End of slot {}"_s, LangEnum::EN, std::nullopt});
    EXPECT_EQ(Action::getFriendlyPropName(u"timeSlots_12_endTime"_s), u"End of slot 12"_s);
    // The table is shared by the whole process, so the entry is taken out again. The next check
    // relies on a missing text yielding its own key.
    LocalisationTables::selectedLocalisations().remove(u"prop_log::timeSlots_endTime"_s);
    EXPECT_EQ(Action::getFriendlyPropName(u"blocked"_s), u"prop_log::blocked"_s);
    // 5400 seconds are 1 hour and 30 minutes.
    EXPECT_EQ(*Action::getFriendlyPropValue(u"allowances_mon_limitSeconds"_s, 5400), u"01:30"_s);
    EXPECT_EQ(*Action::getFriendlyPropValue(u"x"_s, Value()), u""_s);
    EXPECT_EQ(*Action::getFriendlyPropValue(u"bgColor"_s, 7), u"prop_log::avatar_color_7"_s);
    // Inside a time slot the colour is not looked up as an avatar colour and prints as a plain
    // number.
    EXPECT_EQ(*Action::getFriendlyPropValue(u"timeSlots_0_bgColor"_s, 7), u"7"_s);
    EXPECT_EQ(*Action::getFriendlyPropValue(u"multiplier"_s, 1.0), u"1.0"_s);
}

TEST(Action, HasASystemAuthorAndATextForm) {
    const Avatar system = Action::systemAvatar();
    EXPECT_EQ(system.id, u"SYSTEM_USER"_s);
    EXPECT_EQ(system.name, u"SYSTEM"_s);
    EXPECT_TRUE(system.isAdmin());
    const Action plain(u"Stop"_s, kCreated, std::nullopt, std::nullopt, std::nullopt, u"u1"_s);
    EXPECT_TRUE(plain.toString().startsWith(u"ActionEntity{id: null, userId: u1, targetUserId: null"_s));
}

}  // namespace
