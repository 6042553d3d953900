/*
 * Looks up the localised title of a consequence on the page "consequences_type".
 */
#include "app/enum/consequences_type.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

QString title(ConsequencesType type) {
    switch (type) {
    case ConsequencesType::BLOCK_ALL_MODES: return LocKey(u"consequences_type"_s, u"block_all_modes"_s).text();
    case ConsequencesType::BLOCK_SOME_MODES: return LocKey(u"consequences_type"_s, u"block_some_modes"_s).text();
    case ConsequencesType::NO_REWARDS: return LocKey(u"consequences_type"_s, u"no_rewards"_s).text();
    case ConsequencesType::NONE: return LocKey(u"consequences_type"_s, u"none"_s).text();
    }
    // With no default case, compilers that check enum switches can warn when a new enumerator has
    // no title.
    return {};
}
