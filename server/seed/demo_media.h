#pragma once

#include "platform/core/expected.h"

#include <QString>

namespace platform {
class Storage;
}

namespace server {

// The animated picture the staff's demo page shows as a quiz question's media: our own
// drawing, built into this library and kept in the share drive's bucket.
inline constexpr char16_t kDemoAnimationPath[] = u"distribution/demo/demo_animation.gif";

// Stores the demo picture when the bucket does not hold it yet; gives whether it wrote.
platform::Expected<bool> publishDemoMedia(platform::Storage& storage, const QString& bucket);

}  // namespace server
