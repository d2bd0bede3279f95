#pragma once
// What the program does as soon as its Qt application object exists.

namespace kestrova {

// On Unix the application object sets the whole C locale from the environment, so the C
// library would write and read numbers with the user's decimal separator; stored files must
// not depend on it, so numbers go back to the "C" locale. Messages keep the user's language.
void AfterApplicationCreated();

} // namespace kestrova
