#pragma once
// The configuration category that holds the sound layer's settings and every device's section.

namespace kestrova {

inline constexpr const char* kAudioConfigCategory = "bass";

} // namespace kestrova
