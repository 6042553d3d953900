#pragma once

#include "app/ui/mobile_main/dashboard_screen/location_dependencies.h"

class GlobalsProvider;
struct Openers;
class QWidget;

// The location screens over the container: the home page's family map card, the child
// page's location card, the history popup and the full family map sheet.
namespace LocationRoutes {

// The edition's: the web edition's maps draw their markers into pictures through the
// App's one renderer, the desktop's tile map draws the marker widgets.
LocationDependencies dependencies(GlobalsProvider& container);
LocationDependencies dependencies(GlobalsProvider& container, bool webEdition);
WidgetMarkerRenderer& markerRenderer(GlobalsProvider& container);
QWidget* makeCompactFamilyMap(GlobalsProvider& container, QWidget* parent);
QWidget* makeAvatarMap(GlobalsProvider& container, const QString& avatarId, QWidget* parent);
// The child's history in a popup over the window of `from`; Esc and its close icon
// close it.
void openHistory(GlobalsProvider& container, QWidget* from, const QString& avatarId, bool expanded);
// The whole family's map in a sheet; Esc and its close icon close it.
void openFullFamilyMap(GlobalsProvider& container, QWidget* from);
// Fills the location-history slot.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace LocationRoutes
