#include "gui/application_setup.h"

#include <clocale>

namespace kestrova {

void AfterApplicationCreated() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace kestrova
