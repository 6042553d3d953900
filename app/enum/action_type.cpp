/*
 * Turns action types into fixed English texts and back. The parser passes displayText itself to
 * parseEnumBy, so both directions share one table and a new type needs only its case here.
 */
#include "app/enum/action_type.h"

using namespace Qt::StringLiterals;

QString ActionTypeExt::displayText(ActionType value) {
    // Stored entries hold these exact texts, so rewording one would cut them off from their type.
    switch (value) {
    case ActionType::start: return u"Start"_s;
    case ActionType::stop: return u"Stop"_s;
    case ActionType::notification: return u"Notification"_s;
    case ActionType::emailSent: return u"Email sent"_s;
    case ActionType::emailValidated: return u"Email validated"_s;
    case ActionType::preparingSession: return u"Preparing session"_s;
    case ActionType::timeCorrection: return u"Time correction"_s;
    case ActionType::userChanged: return u"User changed"_s;
    case ActionType::modeChanged: return u"Mode changed"_s;
    case ActionType::deviceLogout: return u"Device logout"_s;
    case ActionType::avatarLogout: return u"Avatar logout"_s;
    case ActionType::changeModeRequest: return u"Change mode request"_s;
    case ActionType::activity: return u"Activity"_s;
    case ActionType::modeRule: return u"Mode Rule"_s;
    case ActionType::recordDeleted: return u"Record Deleted"_s;
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return {};
}

std::optional<ActionType> ActionTypeParser::toActionTypeEnum(QStringView text) {
    return parseEnumBy<ActionType>(text, ActionTypeExt::displayText);
}
