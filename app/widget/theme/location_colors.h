#pragma once

#include "app/widget/theme/kit_colors.h"

// The colours of the location maps, beside the kit's own.
namespace KitColors {
inline const QColor kStalePosition = argb(0xFFF0B314);  // a child's position older than two minutes on the maps
inline const QColor kMapPath = argb(0xFF008CEA);        // a child's path on the history map
inline const QColor kMapPin = argb(0xFF64B5F6);         // the pin of a child's current place
inline const QColor kMapStayRing = argb(0xFF0D3B66);    // a stay's ring and number on the history map
}  // namespace KitColors
