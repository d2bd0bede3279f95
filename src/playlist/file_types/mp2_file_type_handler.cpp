/*
 * Adds the cue positions of a DigAS header to what the inherited MP3 reading puts into the item.
 * The markers give their places in MPEG frames, so the file is opened through TagLib for the layer
 * and sample rate that turn a frame number into a time. Files are accepted by extension alone.
 */
#include "playlist/file_types/mp2_file_type_handler.h"

#include "core/observable.h"
#include "core/paths.h"
#include "playlist/file_types/digas_header.h"

#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>

namespace kestrova {

KESTROVA_CLASS_IMPL(TMP2FileTypeHandler)

namespace {

// Samples per MPEG frame: 384 for layer I, 1152 for layers II and III (MPEG-1).
double FrameSeconds(const TagLib::MPEG::Properties* properties) {
    if (!properties || properties->sampleRate() <= 0)
        return 0;
    const int samples = properties->layer() == 1 ? 384 : 1152;
    // At 48000 Hz a layer II frame lasts 1152 / 48000 = 0.024 seconds, which puts a marker at
    // frame 500 at 12 seconds.
    return static_cast<double>(samples) / properties->sampleRate();
}

} // namespace

int32_t TMP2FileTypeHandler::SupportsItem(const TRef<IFilePlaylistItem>& iItem) {
    if (!iItem)
        return 0;
    // The extension is upper-cased and keeps its dot, so entries in the list below must be written
    // the same way.
    const std::string extension = AsciiUpperText(ExtractFileExt(iItem->GetFilename()));
    for (const char* supported : {".MP2", ".MUS", ".MPG", ".00", ".01", ".02", ".03"})
        if (extension == supported)
            return 2;
    return 0;
}

void TMP2FileTypeHandler::ReadNativeTags() {
    // The inherited method and FileName() each take the mutex themselves and release it on return,
    // so the lock here is taken only after both.
    TMP3FileTypeHandler::ReadNativeTags();
    TRef<IFilePlaylistItem> item = Item();
    const std::string fileName = FileName();
    TReadLock lock(Mutex());
    // Every marker is read (and checked) before any position is set.
    const std::vector<TDigasMarker> markers = ReadDigasMarkers(fileName);
    if (markers.empty())
        return;
    TagLib::MPEG::File file(fileName.c_str(), true, TagLib::AudioProperties::Fast);
    const double frameSeconds = FrameSeconds(file.audioProperties());
    const bool outroAsFadeOut = ImportOptions().Contains(fioMP2OutroAsFadeOut);
    TUpdateBracket bracket(item.get());
    for (const TDigasMarker& marker : markers) {
        const TTimeValue position = marker.Frame * frameSeconds;
        switch (marker.Type) {
        case 1: item->SetCuePosition(ptRamp1, position); break;
        case 2: item->SetCuePosition(ptRamp2, position); break;
        case 3: item->SetCuePosition(ptRamp3, position); break;
        // Type 4 sets one of two positions, fade-out or outro, as the import option decides.
        case 4: item->SetCuePosition(outroAsFadeOut ? ptFadeOut : ptOutro, position); break;
        default: break;
        }
    }
}

} // namespace kestrova
