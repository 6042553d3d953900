#pragma once

class GlobalsProvider;

// The desktop's support chat: the bridge's settings and warnings, and its panel.
namespace SupportChatRoutes {

// Run first in the desktop start, before any screen can open the chat.
void install(GlobalsProvider& container);

}  // namespace SupportChatRoutes
