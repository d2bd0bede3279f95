#pragma once
// Handlers of the playout windows run from Qt's event loop, where nothing may be thrown: they
// catch and log what went wrong instead.

#include "core/contracts/instance_data.h"

namespace kestrova {

// Logs the exception being handled as an error: "<window> (<where>): <text>".
void LogWindowHandlerError(const TInstanceRef& instance, const char* window, const char* where);

} // namespace kestrova
