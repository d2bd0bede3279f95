#pragma once
// The editors library's registrations: it makes its configuration forms and its page known by
// name, so that the core GUI module registers them at their places in its table.

namespace kestrova {

void RegisterEditorsLibrary();

} // namespace kestrova
