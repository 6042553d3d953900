#pragma once

#include "app/utils/enum_support.h"

// The screen that shows the help button; the value's name is what the button
// hands to the support chat.
KESTROVA_ENUM(HelpTargetScreen,
    ChildActivities,
    ChildDashboard,
    ChildModes,
    ChildSessions,
    ChildTransactions,
    ForgotPasswordForm,
    ForgotPasswordSent,
    ParentDashboard,
    ParentGoals,
    SelectAvatar,
    SetupDevice,
    SignIn,
    SignUp)
