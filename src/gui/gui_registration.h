#pragma once
// The GUI library's registrations: it makes its page and form classes known by name, so that
// the modules of the libraries below register them at their places in their tables. A program
// without the GUI library registers the modules' other classes only.

namespace kestrova {

void RegisterGuiLibrary();

} // namespace kestrova
