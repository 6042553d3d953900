#pragma once

#include <QLatin1StringView>

// The one option on the command lines that start the program by themselves (the relaunch
// unit, the log-in entry): a start while another copy already runs ends quietly, without
// raising that copy's window or showing a dialog. Whoever starts the program by hand still
// sees the running copy come to the front.
inline constexpr QLatin1StringView kAutomaticStartOption{"--automatic-start"};
