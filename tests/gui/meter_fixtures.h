#pragma once
// The doubles of the level meter and waveform tests: a level source and a peak analyzer that
// the tests steer, a cueable item kind, and pixel helpers for pictures drawn without
// antialiasing.

#include "core/contracts/level_info.h"
#include "core/contracts/peak_analyzer.h"
#include "core/update_object.h"
#include "gui/qt_colors.h"
#include "playlist/cueable_playlist_item.h"

#include <QImage>

#include <stdexcept>

namespace kestrova::test {

class TFakeLevelInfo : public TUpdateObject, public virtual ILevelInfo {
    KESTROVA_CLASS(TFakeLevelInfo)
public:
    using TUpdateObject::TUpdateObject;
    static std::string GetClassID() { return "FakeLevelInfo"; }
    int32_t GetLevelChannelCount() override { return Channels; }
    bool GetLevels(TLevelArray& oLevels) override {
        if (Raise)
            throw std::runtime_error("device gone");
        if (!Available)
            return false;
        oLevels = Levels;
        return true;
    }
    int32_t Channels = 1;
    TLevelArray Levels;
    bool Available = true;
    bool Raise = false;
};

// Registered in the factory under IPeakAnalyzer; the latest one made is kept for the test.
class TFakePeakAnalyzer : public TUpdateObject, public virtual IPeakAnalyzer {
    KESTROVA_CLASS(TFakePeakAnalyzer)
public:
    using TUpdateObject::TUpdateObject;
    static std::string GetClassID() { return "FakePeakAnalyzer"; }
    static inline TFakePeakAnalyzer* Latest = nullptr;
    void AfterConstruction() override {
        TUpdateObject::AfterConstruction();
        Latest = this;
    }
    void BeforeDestruction() override {
        if (Latest == this)
            Latest = nullptr;
        TUpdateObject::BeforeDestruction();
    }
    void Initialize(const TRef<IPlaylistItem>& iItem) override { Item = iItem.get(); }
    TPeakAnalyzerState GetState() override { return Ready ? pasReady : pasUninitialized; }
    bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& oData) override {
        ++Requests;
        if (Raise)
            throw std::runtime_error("cannot read the file");
        LastOffset = iOffset;
        LastResolution = iResolution;
        std::fill(oData.begin(), oData.end(), Ready ? Peak : 0.0f);
        return Ready;
    }
    void SetCacheData(int32_t, int32_t, const TPeakData&) override {}
    void ClearCache() override { ++Clears; }

    IPlaylistItem* Item = nullptr;             // not held: the display holds the item
    static inline bool RaiseFromStart = false; // for analyzers made while it is set
    bool Raise = RaiseFromStart;
    bool Ready = false;
    float Peak = 1.0f;
    int Requests = 0;
    int Clears = 0;
    TTimeValue LastOffset = -1;
    double LastResolution = 0;
};

class TWaveItem : public TCueablePlaylistItem {
    KESTROVA_CLASS(TWaveItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "WaveItem"; }
};

inline TColor PixelAt(const QImage& image, int x, int y) {
    return QColorToColor(image.pixelColor(x, y));
}

// The default skin's waveform colours: the body, the body with focus, outside the cue points,
// and dimmed.
inline const QColor kNormal("#008000"), kFocused("#00B000"), kCue("#202020"), kDimmed("#002A00");

// "#RRGGBB" of a pixel, so that failures read like the skin's colours.
inline std::string HexAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).name(QColor::HexRgb).toUpper().toStdString();
}

// Whether any pixel of the rectangle (clipped to the image) has the colour.
inline bool AnyPixel(const QImage& image, const QRect& area, const QColor& color) {
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

} // namespace kestrova::test
