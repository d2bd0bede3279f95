#pragma once
// The browser kinds and the group separator TDummyObject made known by name, so that the core
// GUI module registers them in its order under the browser categories. Called at start-up after
// the GUI library's registrations.

namespace kestrova {

void RegisterBrowserKinds();

} // namespace kestrova
