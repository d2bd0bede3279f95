#pragma once
// The audio library's part of the start-up: fills the hooks through which the playlist items
// make the sources whose classes live here, makes the engine's classes known by name, and adds
// the audio module to the catalogue.

namespace kestrova {

class TModuleCatalogue;

// Installs the slave and infinite-silence sources as the items' audio source hooks and makes the
// engine's classes known. Called by the start-up before any item builds a source; calling it
// again changes nothing.
void RegisterAudioLibrary();

// Adds the audio module, which brings the sound cards up, and the auto cue module to the
// catalogue.
void RegisterAudioModules(TModuleCatalogue& ioCatalogue);

} // namespace kestrova
