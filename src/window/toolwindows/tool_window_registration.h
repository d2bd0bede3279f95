#pragma once
// Makes the thirteen tool window kinds and their ten settings dialogs known by name, so the core
// GUI module registers them.

namespace kestrova {

void RegisterToolWindowKinds();

} // namespace kestrova
