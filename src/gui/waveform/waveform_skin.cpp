/*
 * Supplies the default look of the waveform views and overlays it with configured values. Names
 * and values sit in parallel arrays indexed by the colour and font enums, so their orders must
 * agree. The constructor fills in every default first, because loading falls back on the current
 * values.
 */
#include "gui/waveform/waveform_skin.h"

namespace kestrova {

namespace {
// A new colour needs its name at the enumerator's position here, a default in the constructor and
// a higher count; a missing name would be a null pointer.
constexpr std::array<const char*, kWaveformColorCount> kColorNames{
    "Inactive",     "InactiveBorder",
    "Background",   "Normal",
    "Focused",      "Cue",
    "Played",       "CueData",
    "Position",     "Envelope",
    "EnvelopeLine", "EnvelopeBox",
    "Timeline",     "TimelineBackground",
    "Title",        "TitleBackground"};
constexpr std::array<const char*, kWaveformFontCount> kFontNames{"CuePosition", "Timeline",
                                                                 "Title"};
} // namespace

std::string WaveformColorName(TWaveformColor color) {
    // Unlike the skin's own getters, at() raises for a value outside the table.
    return kColorNames.at(color);
}
std::string WaveformFontName(TWaveformFont font) {
    return kFontNames.at(font);
}

TWaveformSkin::TWaveformSkin() {
    // All grey or green, so red-first and red-last notations agree.
    m_colors = {0x808080, 0x808080, 0x000000, 0x008000, 0x00B000, 0x202020, 0x202020, 0xFFFFFF,
                0xC0C0C0, 0x808080, 0xC0C0C0, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000};
    m_fonts[wfCuePosition] = TFontRecord{"Arial", 8, 0, 0x000000};
    m_fonts[wfTimeline] = TFontRecord{"Arial", 6, 0, 0xC0C0C0};
    m_fonts[wfTitle] = TFontRecord{"Arial", 8, 0, 0xFFFFFF};
}

void TWaveformSkin::LoadFromConfig(IConfiguration& config, const std::string& category,
                                   const std::string& prefix, const TStringArray& sections) {
    // With the prefix "Wave", wcNormal is read from "WaveNormalColor". Loading twice layers the
    // second result over the first.
    for (int i = 0; i < kWaveformColorCount; ++i)
        m_colors[i] =
            config.ReadColorEx(category, sections, prefix + kColorNames[i] + "Color", m_colors[i]);
    for (int i = 0; i < kWaveformFontCount; ++i)
        config.ReadFontEx(category, sections, prefix + kFontNames[i], m_fonts[i]);
    EnvelopeLineWidth =
        config.ReadIntegerEx(category, sections, prefix + "EnvelopeLineWidth", EnvelopeLineWidth);
    PositionLineWidth =
        config.ReadIntegerEx(category, sections, prefix + "PositionLineWidth", PositionLineWidth);
}

} // namespace kestrova
