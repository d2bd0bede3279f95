#pragma once
// Makes the audio engine's configuration pages known to the factory by their class names; the
// modules register them under their categories when they start.

namespace kestrova {

void RegisterAudioFormsLibrary();

} // namespace kestrova
