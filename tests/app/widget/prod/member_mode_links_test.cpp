/*
 * Checks two pieces of plain logic without any window: which linked ids change when a mode is
 * switched for one member, and in which order the mode cards are arranged. The first is a table of
 * cases that compares the ids to add and to remove; the second calls one MemberModeOrder twice,
 * because the later result depends on the earlier one.
 */
#include "app/widget/prod/member_mode_links.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Profile memberLinksMode(QStringList linked) { return Profile().copyWith({.linkedSmartIds = linked}); }

std::vector<Avatar> memberLinksFamily() {
    return {Avatar().copyWith({.id = u"ann"_s}), Avatar().copyWith({.id = u"ben"_s}),
            Avatar().copyWith({.id = u"dad"_s})};
}

// What switching a mode on or off for Ann writes to its linked ids.
struct MemberLinksCase {
    const char* name;
    QStringList linked;
    bool on;
    MemberModeLinks::Change change;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes.
void PrintTo(const MemberLinksCase& c, std::ostream* os) { *os << c.name; }

class MemberLinksChange : public testing::TestWithParam<MemberLinksCase> {};

TEST_P(MemberLinksChange, OnlyTheMembersIdsMove) {
    const MemberLinksCase& c = GetParam();
    EXPECT_EQ(MemberModeLinks::change(memberLinksMode(c.linked), u"ann"_s, c.on, memberLinksFamily()), c.change);
}

// An account id standing alone covers everyone, so switching on for Ann replaces it with the ids
// of all three members. Beside avat_ben it no longer does: only avat_ann is added and acc_fam
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberLinksChange,
    testing::Values(MemberLinksCase{"OnAddsTheMember", {u"avat_ben"_s}, true, {.add = {u"avat_ann"_s}}},
                    MemberLinksCase{
                        "OffRemovesTheMember", {u"avat_ann"_s, u"avat_ben"_s}, false, {.remove = {u"avat_ann"_s}}},
                    MemberLinksCase{"TheWholeAccountBecomesEveryMember",
                                    {u"acc_fam"_s},
                                    true,
                                    {.add = {u"avat_ann"_s, u"avat_ben"_s, u"avat_dad"_s}, .remove = {u"acc_fam"_s}}},
                    MemberLinksCase{"AnAccountBesideMembersIsNotTheWholeAccount",
                                    {u"acc_fam"_s, u"avat_ben"_s},
                                    true,
                                    {.add = {u"avat_ann"_s}}}),
    [](const testing::TestParamInfo<MemberLinksCase>& info) { return std::string(info.param.name); });

TEST(MemberModeOrderTest, LinkedFirstByCharacterCodeThenEveryCardKeepsItsPlace) {
    // Kept across both calls below, since it remembers the places given by the first.
    MemberModeOrder order;
    const auto mode = [](const QString& id, const QString& name, bool linked) {
        return Profile().copyWith({.id = std::optional<QString>(id),
                                   .name = name,
                                   .linkedSmartIds = linked ? QStringList{u"avat_ann"_s} : QStringList{}});
    };
    const auto ids = [](const std::vector<Profile>& modes) {
        QStringList out;
        for (const Profile& m : modes) out.append(*m.id);
        return out;
    };
    // The linked modes 2 and 1 come first. "Art" would sort before both by name but is not linked,
    // so it goes last.
    EXPECT_EQ(
        ids(order.arrange(
            {mode(u"1"_s, u"bedtime"_s, true), mode(u"2"_s, u"Zoo"_s, true), mode(u"3"_s, u"Art"_s, false)}, u"ann"_s)),
        (QStringList{u"2"_s, u"1"_s, u"3"_s}));  // "Zoo" before "bedtime": upper case first
    // The links have changed, yet 2, 1, 3 keep their order: 3 does not move up though it is linked
    // now, and 1 does not move down though it no longer is. Only the unknown mode 4 is new, and it
    // goes in front.
    EXPECT_EQ(ids(order.arrange({mode(u"3"_s, u"Art"_s, true), mode(u"4"_s, u"New"_s, false),
                                 mode(u"1"_s, u"bedtime"_s, false), mode(u"2"_s, u"Zoo"_s, true)},
                                u"ann"_s)),
              (QStringList{u"4"_s, u"2"_s, u"1"_s, u"3"_s}));
}

}  // namespace
