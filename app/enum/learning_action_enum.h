#pragma once

#include "app/utils/enum_support.h"

// An action in the application that carries a learning card out.
KESTROVA_ENUM(LearningActionEnum, ACTIVITY_CREATED, ALLOWANCE_MODE_RULE_CREATED, DEVICE_LINKED,
              RESTRICTED_MODE_RULE_CREATED)
