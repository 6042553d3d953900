#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {

// Reads short texts aloud with the platform's own voice, language, rate and volume.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // Speaks `text`; done when the engine has finished with it (also when a later request
    // or `stop` ended it), or with an error when it cannot speak. The wait also ends when
    // the engine is destroyed meanwhile; `stop` and the destruction end it later in the
    // event loop, never inside their own call.
    virtual QCoro::Task<Expected<void>> say(QString text) = 0;
    // Ends speech in progress; nothing when there is none.
    virtual void stop() = 0;
};

}  // namespace platform
