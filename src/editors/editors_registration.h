#pragma once
// The editors library's registrations: it makes its configuration forms and its pages known by
// name, so that the core GUI module registers them at their places in its table, and puts the
// item properties dialog behind the hooks the views and player panels call.

namespace kestrova {

void RegisterEditorsLibrary();

} // namespace kestrova
