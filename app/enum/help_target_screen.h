#pragma once

#include "app/enum/enum_support.h"

// The screen that shows the help button; the value's name is what the button
// hands to the support chat.
enum class HelpTargetScreen { ChildActivities, ChildDashboard, ChildModes, ChildSessions, ChildTransactions, ForgotPasswordForm, ForgotPasswordSent, ParentDashboard, ParentGoals, SelectAvatar, SetupDevice, SignIn, SignUp };

template <>
struct EnumNames<HelpTargetScreen> {
    static constexpr std::u16string_view typeName = u"HelpTargetScreen";
    static constexpr std::array<std::u16string_view, 13> names{u"ChildActivities", u"ChildDashboard", u"ChildModes", u"ChildSessions", u"ChildTransactions", u"ForgotPasswordForm", u"ForgotPasswordSent", u"ParentDashboard", u"ParentGoals", u"SelectAvatar", u"SetupDevice", u"SignIn", u"SignUp"};
};
inline QString toString(HelpTargetScreen v) { return enumToString(v); }
