#pragma once
// What the program does as soon as its Qt application object exists.

#include <string>

namespace kestrova {

// On Unix the application object sets the whole C locale from the environment, so the C
// library would write and read numbers with the user's decimal separator; stored files must
// not depend on it, so numbers go back to the "C" locale. Messages keep the user's language.
void AfterApplicationCreated();

// The program's title ("Kestrova", a mode's own, or the configured "ApplicationTitle"), as
// message boxes without a window of their own show it. It is not Qt's application display name:
// with one set, X11 and Wayland add " — <name>" to every window's title, and the main window's
// caption ("Kestrova - <desktop>") already names the program.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

} // namespace kestrova
