#pragma once
// Registers what the core library declares (interfaces looked up by GUID at run time).
// Start-up calls each library's Register...() function in module order.

namespace kestrova {

void RegisterCoreInterfaces();

} // namespace kestrova
