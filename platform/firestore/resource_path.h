#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

namespace platform::firestore {

// Slash-separated paths of collections ("accounts/a1/avatars", an odd number of
// segments) and documents ("accounts/a1", an even number).
namespace paths {

// The normalised path (no leading or trailing slashes), or invalid-argument when a
// segment is empty, "." or "..", or a reserved "__…__" name.
Expected<QString> normalize(const QString& path);

bool isCollectionPath(QStringView normalized);
bool isDocumentPath(QStringView normalized);

QString join(const QString& parent, const QString& child);
// The last segment ("avatars" for "accounts/a1/avatars").
QString lastSegment(const QString& path);
// Everything before the last segment ("accounts/a1" for "accounts/a1/avatars").
QString parentOf(const QString& path);

// A fresh automatic document id: 20 characters from [A-Za-z0-9], drawn from a
// cryptographic random source.
QString autoId();

}  // namespace paths
}  // namespace platform::firestore
