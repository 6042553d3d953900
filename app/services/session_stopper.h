#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Ends the running screen-time session with a reason. The tracking service installs
// itself on the selection holder when it is made (it comes later in the container);
// before that there is no session to end.
class SessionStopper {
public:
    virtual ~SessionStopper() = default;
    virtual QCoro::Task<void> stopSession(std::optional<QString> reason) = 0;
};
