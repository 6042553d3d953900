#pragma once

class GlobalsProvider;

// Fills the opener registry with every screen this build has; both roots call it
// before their first page, so a control finds its target on its first paint.
void fillOpeners(GlobalsProvider& container);
