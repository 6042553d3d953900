/*
 * Composes the message from the code itself, so the bracketed prefix always agrees with the code;
 * a refusal gets one fixed detail, naming no document.
 */
#include "platform/firestore/firestore_error.h"

namespace platform::firestore {

Error makeError(QLatin1StringView code, const QString& detail) {
    return Error{code, u"[cloud_firestore/" + code + u"] " + detail};
}

}  // namespace platform::firestore

namespace platform::firestore {

Error permissionDeniedError() {
    return makeError(codes::kPermissionDenied,
                     QStringLiteral("The caller does not have permission to execute the specified operation."));
}

}  // namespace platform::firestore
