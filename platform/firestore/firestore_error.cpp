#include "platform/firestore/firestore_error.h"

namespace platform::firestore {

Error makeError(QStringView code, const QString& detail) {
    return Error{code.toString(), u"[cloud_firestore/" + code + u"] " + detail};
}

}  // namespace platform::firestore
