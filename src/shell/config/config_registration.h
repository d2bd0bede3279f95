#pragma once
// The configuration program: its main form for the mode "config", and its pages made known by
// name, so that the core GUI module registers them.

namespace kestrova {

void RegisterConfigProgram();

} // namespace kestrova
