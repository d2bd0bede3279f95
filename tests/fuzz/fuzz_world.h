#pragma once
// What the fuzz entries share: one test instance with the program's item kinds, filters and
// lists in a real factory, settings in INI files of a temporary root folder, a music database
// that makes an item of any ID, and the files the inputs are written to.

#include "core/contracts/database.h"
#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/remote_controller.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::fuzz {

TInstanceRef FuzzInstance();
IFactory& FuzzFactory();
// The music database the Powergold import asks for songs.
TRef<IDatabase> FuzzDatabase();
// The instance's remote controller, which splits command lines.
TRef<IRemoteController> FuzzRemoteController();
// A file item whose MP3 file does not exist, for the codes that read a file's tags.
TRef<IPlaylistItem> FuzzMissingFileItem();
// A file of the world's folder.
std::string FuzzFile(const std::string& name);
// Writes the bytes to the world's file of that name and returns its path.
std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteFuzzFile(const std::string& name, const std::string& bytes);
std::string ReadFuzzFile(const std::string& path);
// Time values equal as far as a stored text keeps them: milliseconds, or 15 digits of a huge one.
bool FuzzSameTime(double a, double b);

} // namespace kestrova::fuzz
