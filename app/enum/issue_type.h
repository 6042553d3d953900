#pragma once

#include "app/utils/enum_support.h"

// The kind of a report on the ideas and issues board, stored by name.
KESTROVA_ENUM(IssueType, BUG, IMPROVEMENT, FEATURE_REQUEST)

// Where a report stands, stored by name.
KESTROVA_ENUM(IssueStatus, RELEASED, SCHEDULED, OPEN_FOR_VOTING, UNDER_REVIEW)
