/*
 * Throws from one ordinary function, so the template's header needs no exception header.
 */
#include "core/interface_cast.h"

#include "core/exceptions.h"
#include "core/translate.h"

namespace kestrova {

void RaiseInterfaceNotSupported() {
    throw EIntfCastError(_("Interface not supported"));
}

} // namespace kestrova
