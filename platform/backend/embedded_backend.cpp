#include "platform/backend/embedded_backend.h"

#include <QDir>

namespace platform {

EmbeddedBackend::EmbeddedBackend(QString dataDirectory, QObject* parent)
    : QObject(parent), dataDirectory_(std::move(dataDirectory)) {}

EmbeddedBackend::~EmbeddedBackend() = default;

Expected<void> EmbeddedBackend::open() {
    if (!QDir().mkpath(dataDirectory_))
        return Error{QStringLiteral("unavailable"), QStringLiteral("Cannot create the data folder %1").arg(dataDirectory_)};
    return {};
}

}  // namespace platform
