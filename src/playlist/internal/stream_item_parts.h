#pragma once
// What both stream kinds share: the URL they open and the stored time-out.

#include "core/contracts/playlist_item.h"
#include "core/persistent_storage.h"
#include "core/xml.h"

#include <string>

namespace kestrova {

// iURL expanded for iItem (number 0, the instance's clock time) when the item's options hold
// pioExpandVariables; otherwise iURL as stored.
std::string StreamURLToOpen(const TInstanceRef& iInstance, IPlaylistItem& iItem,
                            const std::string& iURL);

// "Timeout" is written only when above 0.
void SaveStreamTimeout(const XmlElement& ioElement, int32_t iTimeout);
void SaveStreamTimeout(const TRef<IPersistentObject>& ioTree, int32_t iTimeout);
// 0 when the element has no "Timeout"; a text that is no integer raises EConvertError.
int32_t LoadStreamTimeout(const XmlNode& iXML);
// The number truncated; 0 when missing.
int32_t LoadStreamTimeout(const TRef<IPersistentObject>& iTree);

} // namespace kestrova
