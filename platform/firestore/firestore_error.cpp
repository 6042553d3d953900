#include "platform/firestore/firestore_error.h"

namespace platform::firestore {

Error makeError(QLatin1StringView code, const QString& detail) {
    return Error{code, u"[cloud_firestore/" + code + u"] " + detail};
}

}  // namespace platform::firestore
