/*
 * Finds a display name by scanning the fixed table of rows.
 */
#include "app/utils/platforms.h"

QString Platforms::getNameForId(int id) {
    for (const Row& row : rows)
        if (row.id == id) return QString::fromUtf16(row.name);
    return QStringLiteral("Unknown");
}
