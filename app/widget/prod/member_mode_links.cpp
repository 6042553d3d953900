/*
 * Keeps a stable card order and works out link changes. The first arrange() sorts and records the
 * ids in order_; later calls only look up places there, until reset(). change() edits nothing
 * itself: it returns the smart ids to add and remove.
 */
#include "app/widget/prod/member_mode_links.h"

#include <algorithm>

using namespace Qt::StringLiterals;

std::vector<Profile> MemberModeOrder::arrange(std::vector<Profile> modes, const QString& avatarId) {
    if (!started_) {
        std::vector<std::pair<bool, QString>> keys;
        std::vector<std::size_t> at(modes.size());
        for (std::size_t i = 0; i < modes.size(); ++i) {
            // The link test is negated because false sorts before true: a linked "Zoo" comes
            // before an unlinked "Art".
            keys.emplace_back(!MemberModeLinks::isLinked(modes[i], avatarId), modes[i].displayName());
            at[i] = i;
        }
        // Character code by character code, so upper case sorts before lower case.
        std::stable_sort(at.begin(), at.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<Profile> sorted;
        sorted.reserve(modes.size());
        for (std::size_t i : at) sorted.push_back(std::move(modes[i]));
        order_.clear();
        for (const Profile& mode : sorted) order_.append(mode.id.value_or(QString()));
        started_ = true;
        return sorted;
    }
    std::vector<std::pair<qsizetype, std::size_t>> positions;
    for (std::size_t i = 0; i < modes.size(); ++i)
        positions.emplace_back(order_.indexOf(modes[i].id.value_or(QString())), i);
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Profile> sorted;
    sorted.reserve(modes.size());
    for (const auto& position : positions) sorted.push_back(std::move(modes[position.second]));
    return sorted;
}

void MemberModeOrder::reset() {
    order_.clear();
    started_ = false;
}

bool MemberModeLinks::isLinked(const Profile& mode, const QString& avatarId) {
    return mode.isAvatarRegistered(avatarId, std::nullopt);
}

bool MemberModeLinks::isAccountWide(const Profile& mode) {
    // Exactly one id is required: an account id beside a member's id does not count as
    // account-wide.
    return mode.linkedSmartIds.size() == 1 && mode.linkedSmartIds.front().startsWith(u"acc_"_s);
}

MemberModeLinks::Change MemberModeLinks::change(const Profile& mode, const QString& avatarId, bool on,
                                                const std::vector<Avatar>& family) {
    const QString own = Avatar::getSmartId(avatarId);
    if (!on) return {.remove = {own}};
    if (!isAccountWide(mode)) return {.add = {own}};
    Change change{.remove = {mode.linkedSmartIds.front()}};
    // Members without an id are skipped, and a smart id shared by several avatars is added once.
    for (const Avatar& member : family)
        if (!member.id.isEmpty() && !change.add.contains(member.smartId())) change.add.append(member.smartId());
    // Covers a family list that lacks the member being switched on.
    if (!change.add.contains(own)) change.add.append(own);
    return change;
}
