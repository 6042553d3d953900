#pragma once

#include "app/model/avatar.h"
#include "app/model/profile.h"

#include <QString>
#include <QStringList>

#include <vector>

// The order of a member's mode cards: linked modes first, each group by display name,
// on the first list; afterwards every card keeps its place and a mode created since
// comes first, so switching a mode on or off never moves a card.
class MemberModeOrder {
public:
    std::vector<Profile> arrange(std::vector<Profile> modes, const QString& avatarId);
    // The next list is ordered afresh.
    void reset();
    const QStringList& ids() const { return order_; }

private:
    QStringList order_;
    bool started_ = false;
};

// Linking one member to a mode or unlinking them, written as changes of the mode's
// `linkedSmartIds` alone (added first, then removed), so a change another parent made
// to the mode meanwhile is kept.
namespace MemberModeLinks {

struct Change {
    QStringList add;
    QStringList remove;
    friend bool operator==(const Change&, const Change&) = default;
};

// Linked by the member's own smart id; a link to the whole account does not count.
bool isLinked(const Profile& mode, const QString& avatarId);
// Linked to the whole account alone (its one smart id is an account's).
bool isAccountWide(const Profile& mode);
// Switching the mode on or off for `avatarId`. Switching on a mode of the whole account
// links every member of `family` (and the member) in place of the account, so nobody
// loses the mode.
Change change(const Profile& mode, const QString& avatarId, bool on, const std::vector<Avatar>& family);

}  // namespace MemberModeLinks
