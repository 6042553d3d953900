#pragma once

class GlobalsProvider;

// How the controls' element ids behave in this build, decided once before any screen is
// made: production reports clicks, staging nothing, any other build joins the UI-test
// registry while `automationEnabled` (the switch as the root read it) is on.
namespace TestIds {

void configure(GlobalsProvider& container, bool automationEnabled);

}  // namespace TestIds
