#pragma once
// Cart sets (".kvc"): the content of every pad of a cart wall (stacks and triggers) as one XML
// file. What the cart wall window's Load and Save and the "CARTWALL LOAD SET" command call.

#include "core/xml.h"
#include "playout/cart_wall_interface.h"

#include <string>

namespace kestrova {

inline constexpr const char* kCartSetFilter = "Kestrova Cart Set (*.kvc)|*.kvc";
inline constexpr const char* kCartSetExtension = ".kvc";
inline constexpr const char* kCartSetLoadTitle = "Load cart set";
inline constexpr const char* kCartSetSaveTitle = "Save cart set";

// The document of a cart set: the root "KestrovaCartwall" ("Version" "2") holding the wall's
// "CartWall" element.
TRef<XmlDocument> CartSetDocument(ICartWallControl& wall);
// Writes the wall as an indented UTF-8 cart set; the writer's error goes to the caller.
void SaveCartSet(ICartWallControl& wall, const std::string& fileName);

// Hands the first child of the root named "CartWall" or "Cartwall" to the wall; without one
// nothing changes. The whole file is parsed first, so an unreadable file raises the reader's
// error before any pad changes. Answers whether a wall element was found.
bool LoadCartSetDocument(ICartWallControl& wall, const TRef<XmlDocument>& document);
bool LoadCartSet(ICartWallControl& wall, const std::string& fileName);

} // namespace kestrova
