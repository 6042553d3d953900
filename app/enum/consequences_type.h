#pragma once

#include "app/enum/enum_support.h"

#include <QString>

// What happens when a scheduled activity is not done in time.
enum class ConsequencesType { BLOCK_ALL_MODES, BLOCK_SOME_MODES, NO_REWARDS, NONE };

template <>
struct EnumNames<ConsequencesType> {
    static constexpr std::u16string_view typeName = u"ConsequencesType";
    static constexpr std::array<std::u16string_view, 4> names{u"BLOCK_ALL_MODES", u"BLOCK_SOME_MODES", u"NO_REWARDS",
                                                             u"NONE"};
};

inline QString consequencesTypeName(ConsequencesType type) { return enumName(type); }
// The localised title shown in the activity editor.
QString title(ConsequencesType type);
