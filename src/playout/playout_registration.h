#pragma once
// What the playout library registers at start-up.

namespace kestrova {

class TFactory;
class TModuleCatalogue;

// Fills the factory's creators of the playout library's lists (CreateActionList,
// CreateEventList) and of the events (CreateEventListItem).
void RegisterPlayoutCreators(TFactory& iFactory);
// What the program's start-up calls once, before any instance exists: the creators every new
// factory starts with, and the action kinds the core module registers by name.
void RegisterPlayoutLibrary();
// Adds the playout library's modules (the free-layout cart wall) to the catalogue.
void RegisterPlayoutModules(TModuleCatalogue& ioCatalogue);

} // namespace kestrova
