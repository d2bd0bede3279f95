#pragma once
// TBassPeakAnalyzer: the waveform overview of one audio file item. It keeps the peaks it has
// in a pyramid of levels (peak_pyramid.h), decodes the chunks a display asks for on its worker
// thread at the coarsest level that serves the request, tells its observers "DATA_READY" after
// each pass that computed something, and exchanges whole blocks with the waveform peak cache of
// the graphical cueing module, so that a file analysed before shows at once without decoding.
// Initialize and GetData come from one thread (the display's); GetState, SetCacheData and
// ClearCache from any.

#include "audio/peak_pyramid.h"
#include "core/contracts/graphical_cueing_module.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/simple_thread.h"
#include "core/update_object.h"
#include "sound/sound_constants.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class TBassPeakAnalyzer final : public TUpdateObject, public virtual IPeakAnalyzer {
    KESTROVA_CLASS(TBassPeakAnalyzer)
public:
    explicit TBassPeakAnalyzer(const TInstanceRef& iInstance);

    void Initialize(const TRef<IPlaylistItem>& iItem) override;
    TPeakAnalyzerState GetState() override;
    bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& oData) override;
    void SetCacheData(int32_t iLevel, int32_t iIndex, const TPeakData& iData) override;
    void ClearCache() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // For the views of tests and diagnostics: the levels kept, the cache key and file date
    // Initialize worked out, and the worker thread.
    int32_t KeptLevels();
    bool HasChunk(int32_t iLevel, int64_t iChunk);
    std::string CacheKey();
    TDateTime FileDate();
    const TSimpleThread& Worker() const { return *m_worker; }

private:
    void StartWorker(const std::string& iFilename);
    void Work(TSimpleThread& iThread);
    // One pass of the work order; true when a chunk was computed.
    bool WorkOnce(TSimpleThread& iThread);
    void ComputeChunk(TSimpleThread& iThread, int32_t iLevel, int64_t iChunk);
    // Opens the decoding stream; any failure leaves the state at pasError.
    void OpenStream();
    void FreeStream();
    // Scans chunk iChunk of level iLevel of the decoded audio into oValues.
    void ScanChunk(TSimpleThread& iThread, int32_t iLevel, int64_t iChunk, TPeakData& oValues);
    bool GetChunkValues(int32_t iLevel, int64_t iChunk, TPeakData& oValues);

    // Under the object's lock.
    TPeakAnalyzerState m_state = pasUninitialized;
    TPeakPyramid m_levels;
    int32_t m_requestedLevel = -1;
    std::vector<bool> m_requestedChunks;
    TRef<IFilePlaylistItem> m_item;
    std::string m_filename;
    std::string m_cacheKey;
    TDateTime m_fileDate;
    // Set at construction.
    TRef<IGraphicalCueingModule> m_cache;
    std::unique_ptr<TSimpleThread> m_worker;
    // The worker's own (and the destructor's once the worker has ended).
    TRef<IStream> m_fileStream;
    sound::HSTREAM m_stream = 0;
    sound::QWORD m_streamBytes = 0;
};

} // namespace kestrova
