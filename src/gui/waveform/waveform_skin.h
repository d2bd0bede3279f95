#pragma once
// The colours, fonts and line widths of the waveform views, read from a skin section.

#include "core/contracts/configuration.h"

#include <array>
#include <string>

namespace kestrova {

enum TWaveformColor : int {
    wcInactive,
    wcInactiveBorder,
    wcBackground,
    wcNormal,
    wcFocused,
    wcCue,
    wcPlayed,
    wcCueData,
    wcPosition,
    wcEnvelope,
    wcEnvelopeLine,
    wcEnvelopeBox,
    wcTimeline,
    wcTimelineBackground,
    wcTitle,
    wcTitleBackground,
};
inline constexpr int kWaveformColorCount = 16;

enum TWaveformFont : int { wfCuePosition, wfTimeline, wfTitle };
inline constexpr int kWaveformFontCount = 3;

// "Normal", "EnvelopeLine", ...: the colour's part of its configuration key.
std::string WaveformColorName(TWaveformColor color);
// "CuePosition", "Timeline", "Title".
std::string WaveformFontName(TWaveformFont font);

class TWaveformSkin {
public:
    TWaveformSkin();

    TColor GetColor(TWaveformColor index) const { return m_colors[index]; }
    void SetColor(TWaveformColor index, TColor value) { m_colors[index] = value; }
    const TFontRecord& GetFont(TWaveformFont index) const { return m_fonts[index]; }
    TFontRecord& GetFont(TWaveformFont index) { return m_fonts[index]; }

    int EnvelopeLineWidth = 2;
    int PositionLineWidth = 2;

    // Keys Prefix + name + "Color", the font records Prefix + name + "Font...", and Prefix +
    // "EnvelopeLineWidth" / "PositionLineWidth", each over every section in order, so a later
    // section overrides an earlier one; what no section has keeps its current value.
    void LoadFromConfig(IConfiguration& config, const std::string& category,
                        const std::string& prefix, const TStringArray& sections);

private:
    std::array<TColor, kWaveformColorCount> m_colors{};
    std::array<TFontRecord, kWaveformFontCount> m_fonts{};
};

} // namespace kestrova
