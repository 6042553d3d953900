#pragma once

#include "platform/core/expected.h"

#include <QString>

namespace platform {

// Makes the data folder its owner's alone: creates it (and its parents) when missing,
// sets the process's file-creation mask so that every folder and file made from now on
// is readable by its owner only (0700 and 0600), and tightens what an earlier version
// left open, once. Call before anything in the folder is opened.
Expected<void> secureDataFolder(const QString& path);

}  // namespace platform
