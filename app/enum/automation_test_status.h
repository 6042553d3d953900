#pragma once

#include "app/utils/enum_support.h"

#include <optional>

// The staff's verdict on a stored UI test, kept in the document as the name's text.
KESTROVA_ENUM(AutomationTestStatus, PENDING, OK, FAILED, UPDATE_REQUITED)

// The first status whose name equals `text` without regard to case; none otherwise.
inline std::optional<AutomationTestStatus> toAutomationTestStatus(QStringView text) {
    return parseEnumByName<AutomationTestStatus>(text, Qt::CaseInsensitive);
}
