/*
 * Computes the peak curve of an audio file chunk by chunk on a worker thread. GetData fills the
 * curve from the levels in memory; when chunks are missing it leaves an order, a level with one
 * flag per chunk, and wakes the worker. The worker takes the ordered chunks one at a time from the
 * cache or else from the decoded file, stores them and sends kDataReadyMessage once the order is
 * worked off. Levels, order, state and key are shared under the object's lock. The BASS stream has
 * no lock: it belongs to the worker, and BeforeDestruction frees it only after the worker has
 * ended.
 */
#include "audio/bass_peak_analyzer.h"

#include "core/contracts/logger.h"
#include "core/contracts/module.h"
#include "core/debug_trace.h"
#include "core/format.h"
#include "core/module_lookup.h"
#include "core/paths.h"
#include "core/translate.h"
#include "core/variable_expansion.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"
#include "sound/sound.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassPeakAnalyzer)

namespace {

constexpr const char* kPeakWorkerName = "PeakAnalyzerWorkerThread %s";
// The longest idle wait; GetData and Initialize end it early with WakeUp.
constexpr int kPeakWorkerWaitMs = 30000;
// 40960 bytes are 10240 float samples, and termination is checked between reads of this size.
constexpr uint32_t kPeakReadBytes = 40960;
// Decoding only, so nothing is played. The prescan gives an exact length and exact seeking for
// files of variable bit rate, on which the chunk offsets rest. ScanChunk counts on four-byte float
// samples.
constexpr uint32_t kPeakStreamFlags = sound::STREAM_DECODE | sound::STREAM_PRESCAN | sound::SAMPLE_FLOAT;
static_assert(kPeakStreamFlags == 0x220100);

// The analyzer's book-keeping locks: plain read and write sides of the object's lock, since
// nothing they guard is a change its observers hear of.
class TPeakReadLock {
public:
    explicit TPeakReadLock(const TBaseMutexInstanceObject* iObject) : m_mutex(iObject->LockRead()) {}
    ~TPeakReadLock() { m_mutex->EndRead(); }
    TPeakReadLock(const TPeakReadLock&) = delete;
    TPeakReadLock& operator=(const TPeakReadLock&) = delete;

private:
    IMutex* m_mutex;
};

// The exclusive side. Code here never holds both sides at once: GetChunkValues and ComputeChunk
// let one go before they take the other.
class TPeakWriteLock {
public:
    explicit TPeakWriteLock(const TBaseMutexInstanceObject* iObject) : m_mutex(iObject->LockWrite()) {}
    ~TPeakWriteLock() { m_mutex->EndWrite(); }
    TPeakWriteLock(const TPeakWriteLock&) = delete;
    TPeakWriteLock& operator=(const TPeakWriteLock&) = delete;

private:
    IMutex* m_mutex;
};

// The last-write time of a file as local time; 0 when it cannot be found or is a folder.
TDateTime PeakFileDate(const std::string& iFilename) {
    struct stat info {};
    if (stat(iFilename.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return TDateTime();
    std::tm local{};
    const std::time_t seconds = info.st_mtim.tv_sec;
    if (!localtime_r(&seconds, &local))
        return TDateTime();
    TDateTime date;
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date))
        return TDateTime();
    const double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                                static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    // The time is added as a fraction of a day: 18:00 is 64800 seconds, or 0.75.
    return TDateTime(date.Value + secondsOfDay / kSecondsPerDay);
}

// The largest |x| of n samples as the bits of a float. The bits of non-negative floats order
// like their values, so the scan is an integer maximum that the compiler vectorises; a NaN
// counts as nothing, as a comparison with it would.
uint32_t PeakAbsBits(const float* iSamples, size_t n) {
    uint32_t largest = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, iSamples + i, sizeof bits);
        // Clears the sign: -0.5 is 0xBF000000 and becomes 0x3F000000, the bits of 0.5.
        bits &= 0x7FFFFFFFu;
        // 0x7F800000 is infinity, which still counts; the patterns above it are NaNs.
        bits = bits > 0x7F800000u ? 0 : bits;
        largest = bits > largest ? bits : largest;
    }
    return largest;
}

float PeakFromBits(uint32_t iBits) {
    float value;
    // Copying the bytes is the defined way to reread the bits; a pointer cast would break the
    // aliasing rules.
    std::memcpy(&value, &iBits, sizeof value);
    return value;
}

} // namespace

TBassPeakAnalyzer::TBassPeakAnalyzer(const TInstanceRef& iInstance) : TUpdateObject(iInstance) {}

void TBassPeakAnalyzer::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // May be null when there is no such module, so each use tests it. It is set before the worker
    // starts, which reads it without a lock.
    m_cache = Supports<IGraphicalCueingModule>(FindModule(Instance(), IGraphicalCueingModule::IID, false));
    // A worker without a file name runs from the beginning, so GetData and Initialize can wake
    // m_worker without testing it.
    StartWorker(std::string());
}

void TBassPeakAnalyzer::StartWorker(const std::string& iFilename) {
    // A thread's name is given when it starts: a worker of another name replaces the one before,
    // which stops after the read it is doing (its chunk is dropped and ordered again).
    const std::string name = Format(kPeakWorkerName, iFilename);
    if (m_worker && m_worker->Name() == name)
        return;
    // The old worker must have ended before the next one starts, or two threads would use the same
    // stream.
    if (m_worker)
        m_worker->WaitFor();
    auto worker = std::make_unique<TSimpleThread>(name, [this](TSimpleThread& thread) { Work(thread); }, true);
    worker->SetPriority(TThreadPriority::tpLower);
    worker->Start();
    m_worker = std::move(worker);
}

// The worker goes first because it uses the stream, the item and the cache; only then can this
// thread release them.
void TBassPeakAnalyzer::BeforeDestruction() {
    MarkClosed();
    // Terminates, wakes and waits: a chunk being decoded stops after the read running now.
    if (m_worker)
        m_worker->WaitFor();
    m_worker.reset();
    FreeStream();
    {
        TPeakWriteLock lock(this);
        m_levels = TPeakPyramid();
        m_item = nullptr;
    }
    m_cache = nullptr;
    TUpdateObject::BeforeDestruction();
}

void TBassPeakAnalyzer::Initialize(const TRef<IPlaylistItem>& iItem) {
    {
        TUpdateBracket bracket(this);
        // ComputeChunk opens the stream only in this state, so the next chunk that needs audio
        // opens the new item's file.
        m_state = pasUninitialized;
    }
    TRef<IFilePlaylistItem> item = Supports<IFilePlaylistItem>(iItem);
    if (!item)
        throw Exception(Format(_("BassPeakAnalyzer: Invalid item class: %s"),
                               iItem ? iItem->GetObjectClassID() : std::string()));
    std::string filename = item->GetFilename();
    if (item->GetOptions().Contains(pioExpandVariables))
        // As the item expands it when it opens the file: values cannot add "/" or "..".
        filename = ExpandVariables(filename, Instance(), TRef<IInterface>(item.get()), 0,
                                   Instance()->FakeNow(), "", TExpandOptions{.Escaping = vePath});
    // Worked out before the lock: the file's date may take a while on a network file system.
    const int kind = GetLocationKind(filename);
    std::string key;
    TDateTime date;
    if (kind == lkFile) {
        key = "file://" + filename;
        date = PeakFileDate(filename);
    } else if (kind == lkNetwork || kind == lkDatabase) {
        key = filename;
    }
    {
        TUpdateBracket bracket(this);
        if (kind != lkEmpty) { // an empty name leaves key and date as they were
            m_cacheKey = key;
            m_fileDate = date;
        }
        m_item = item;
        m_filename = filename;
        // Read back from the members, because for an empty name they still hold the earlier key
        // and date.
        key = m_cacheKey;
        date = m_fileDate;
    }
    // Called with no lock held: the cache receives this analyzer, and SetCacheData takes the
    // object's lock itself.
    if (m_cache && !key.empty())
        m_cache->LoadPeakData(key, TRef<IPeakAnalyzer>(this), date);
    StartWorker(filename);
    // An order the replaced worker did not finish goes on in the new one.
    m_worker->WakeUp();
}

TPeakAnalyzerState TBassPeakAnalyzer::GetState() {
    TPeakReadLock lock(this);
    return m_state;
}

// Returns true when the curve is complete. False means that chunks were missing and have been
// ordered, so the caller can ask again after kDataReadyMessage.
bool TBassPeakAnalyzer::GetData(TTimeValue iOffset, double iResolution, TSingleArray& oData) {
    TRef<IFilePlaylistItem> item;
    {
        TPeakReadLock lock(this);
        item = m_item;
    }
    const TPeakRequest request = ChoosePeakLevel(item ? item->GetDuration() : 0, iOffset, iResolution);
    // Nothing to draw counts as complete and orders nothing.
    if (request.N == 0)
        return true;
    std::vector<bool> orders;
    // The callback locks for itself on each chunk, so no lock may be held around this call; the
    // missing chunks come back flagged in orders.
    const bool exact = FillPeakCurve(
        request, oData,
        [&](int64_t chunk, TPeakData& values) { return GetChunkValues(request.Level, chunk, values); },
        orders);
    if (!exact) {
        {
            TPeakWriteLock lock(this);
            // The new order replaces the old one whole, so chunks that only an earlier request
            // wanted are no longer computed.
            m_requestedLevel = request.Level;
            m_requestedChunks = std::move(orders);
        }
        m_worker->WakeUp();
    }
    return exact;
}

bool TBassPeakAnalyzer::GetChunkValues(int32_t iLevel, int64_t iChunk, TPeakData& oValues) {
    {
        // EnsureLevel may change the pyramid and needs the write side; the lookup itself gets by
        // with the read side.
        TPeakWriteLock lock(this);
        m_levels.EnsureLevel(iLevel);
    }
    TPeakReadLock lock(this);
    return m_levels.GetChunkValues(iLevel, iChunk, oValues);
}

// If the worker has an order for this chunk, WorkOnce finds it present and strikes it off.
void TBassPeakAnalyzer::SetCacheData(int32_t iLevel, int32_t iIndex, const TPeakData& iData) {
    TUpdateBracket bracket(this);
    m_levels.SetChunkValues(iLevel, iIndex, iData);
}

// Deletes only what the cache module stores; the levels in memory stay. The key is copied under
// the lock so that the deletion runs outside it.
void TBassPeakAnalyzer::ClearCache() {
    std::string key;
    {
        TUpdateBracket bracket(this);
        key = m_cacheKey;
    }
    if (m_cache && !key.empty())
        m_cache->DeletePeakData(key);
}

int32_t TBassPeakAnalyzer::KeptLevels() {
    TPeakReadLock lock(this);
    return m_levels.LevelCount();
}

bool TBassPeakAnalyzer::HasChunk(int32_t iLevel, int64_t iChunk) {
    TPeakReadLock lock(this);
    return m_levels.HasChunk(iLevel, iChunk);
}

std::string TBassPeakAnalyzer::CacheKey() {
    TPeakReadLock lock(this);
    return m_cacheKey;
}

TDateTime TBassPeakAnalyzer::FileDate() {
    TPeakReadLock lock(this);
    return m_fileDate;
}

void TBassPeakAnalyzer::Work(TSimpleThread& iThread) {
    while (!iThread.Terminated()) {
        bool productive = false;
        try {
            // Runs until no ordered chunk is missing, so observers get one message for the pass
            // and not one per chunk. After an exception the message still goes out if an earlier
            // chunk of the pass was done.
            while (!iThread.Terminated() && WorkOnce(iThread))
                productive = true;
        } catch (const std::exception& e) {
            // A cache that fails ends the pass; the next request tries again.
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format("PeakAnalyzer: %s", std::string(e.what())));
        }
        if (productive && !iThread.Terminated())
            Notify(kDataReadyMessage);
        iThread.Sleep(kPeakWorkerWaitMs);
    }
}

// Handles at most one chunk and returns false when there is nothing to do. The order is read
// afresh on each call, so a newer request takes over after the chunk in hand.
bool TBassPeakAnalyzer::WorkOnce(TSimpleThread& iThread) {
    int32_t level = -1;
    int64_t chosen = -1;
    {
        TPeakWriteLock lock(this);
        level = m_requestedLevel;
        // A negative level means that nothing has been ordered.
        if (level < 0)
            return false;
        m_levels.EnsureLevel(level);
        for (size_t c = 0; c < m_requestedChunks.size(); ++c) {
            if (!m_requestedChunks[c])
                continue;
            if (m_levels.HasChunk(level, static_cast<int64_t>(c))) {
                // A flag is cleared only once its chunk is present, not when work on it begins. So
                // a chunk dropped by a stopped worker stays ordered for the next one. With flags
                // {0, 1, 1} and chunk 1 present, flag 1 is cleared and chunk 2 is chosen.
                m_requestedChunks[c] = false;
                continue;
            }
            chosen = static_cast<int64_t>(c);
            break;
        }
    }
    if (chosen < 0)
        return false;
    ComputeChunk(iThread, level, chosen);
    return true;
}

// Copies what it needs under the lock, does the slow reading without it and takes it again to
// store the result, so GetData is not held up by the disk or the decoder.
void TBassPeakAnalyzer::ComputeChunk(TSimpleThread& iThread, int32_t iLevel, int64_t iChunk) {
    std::string key;
    TDateTime date;
    TPeakAnalyzerState state;
    TRef<IFilePlaylistItem> item;
    {
        TPeakReadLock lock(this);
        if (m_levels.HasChunk(iLevel, iChunk))
            return;
        key = m_cacheKey;
        date = m_fileDate;
        state = m_state;
        item = m_item;
    }
    auto chunk = std::make_unique<TPeakData>();
    chunk->fill(0.0f);
    const bool cached = m_cache && !key.empty() &&
                        m_cache->ReadPeakData(key, iLevel, static_cast<int32_t>(iChunk), date, *chunk);
    bool fromAudio = false;
    if (!cached) {
        // The file is opened only when the cache has no data, so a fully cached file is never
        // decoded.
        if (state == pasUninitialized) {
            OpenStream();
            state = GetState();
        }
        if (state == pasError) {
            // A file that cannot be opened shows as full level. The chunk is stored in memory,
            // which settles the order, but fromAudio stays false and keeps it out of the cache.
            chunk->fill(1.0f);
        } else {
            ScanChunk(iThread, iLevel, iChunk, *chunk);
            fromAudio = true;
        }
    }
    // A scan that was cut short holds only part of its values and must not be stored.
    if (iThread.Terminated())
        return;
    // A copy for the cache, since StoreChunk takes the chunk over.
    const TPeakData values = *chunk;
    bool stored = false;
    {
        TPeakWriteLock lock(this);
        m_levels.EnsureLevel(iLevel);
        // A block the cache delivered meanwhile stays; the computed one is dropped unwritten.
        stored = m_levels.StoreChunk(iLevel, iChunk, std::move(chunk));
    }
    if (!stored || !fromAudio || !m_cache || key.empty())
        return;
    // Level n divides the file into 2^n chunks: at level 4 a file of 240 seconds has 16 chunks of
    // 15 seconds. Level 0 is written whatever its length, finer levels only if a chunk lasts at
    // least the cache's minimum.
    const TTimeValue perChunk = (item ? item->GetDuration() : 0) / static_cast<double>(int64_t{1} << iLevel);
    if (iLevel == 0 || perChunk >= m_cache->GetMinCacheDuration())
        m_cache->WritePeakData(key, iLevel, static_cast<int32_t>(iChunk), values);
}

// Ends in pasReady or pasError and lets no standard exception out. pasError stays until the next
// Initialize, so a bad file is not opened again for every chunk.
void TBassPeakAnalyzer::OpenStream() {
    TRef<IFilePlaylistItem> item;
    {
        TPeakReadLock lock(this);
        item = m_item;
    }
    FreeStream();
    try {
        // Without an item the outcome is the same as for a file that cannot be opened.
        if (!item)
            throw EBassAudio(Format(_("BASS_StreamCreateFile: Error %s"), BassErrorText(sound::ERROR_FILEOPEN)));
        m_fileStream = item->CreateFileStream();
        if (!m_fileStream)
            throw EBassAudio(Format(_("BASS_StreamCreateFile: Error %s"), BassErrorText(sound::ERROR_FILEOPEN)));
        // BASS gets a bare pointer to the file stream, so m_fileStream has to live as long as
        // m_stream.
        m_stream = sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER, kPeakStreamFlags, &BassStreamFileProcs(),
                                               m_fileStream.get());
        if (m_stream == 0)
            throw EBassAudio(Format(_("BASS_StreamCreateFile: Error %s"), BassErrorText(sound::ErrorGetCode())));
        sound::TChannelInfo info;
        if (!sound::ChannelGetInfo(m_stream, info))
            throw EBassAudio(Format(_("BASS_ChannelGetInfo: Error %s"), BassErrorText(sound::ErrorGetCode())));
        const sound::QWORD length = sound::ChannelGetLength(m_stream, sound::POS_BYTE);
        // BASS returns -1 when the length is not known; it is kept as 0.
        m_streamBytes = length == static_cast<sound::QWORD>(-1) ? 0 : length;
        item->SetDuration(sound::ChannelBytes2Seconds(m_stream, m_streamBytes));
        TPeakWriteLock lock(this);
        // Set last, when the stream and its length are in place.
        m_state = pasReady;
    } catch (const std::exception& e) {
        DebugTrace(std::string("PeakAnalyzer: ") + e.what());
        FreeStream();
        TPeakWriteLock lock(this);
        m_state = pasError;
    }
}

void TBassPeakAnalyzer::FreeStream() {
    // The BASS stream goes before the file stream it reads through. With nothing open this does
    // nothing, so it also serves after a half-finished OpenStream.
    if (m_stream != 0)
        sound::StreamFree(m_stream);
    m_stream = 0;
    m_streamBytes = 0;
    m_fileStream = nullptr;
}

void TBassPeakAnalyzer::ScanChunk(TSimpleThread& iThread, int32_t iLevel, int64_t iChunk, TPeakData& oValues) {
    // Halves the file once per level: 40960000 bytes at level 3 give chunks of 5120000 bytes, or
    // 1280000 samples. The samples per value are then rounded up, so the chunk's audio never needs
    // more than kPeakDataLength values.
    const sound::QWORD chunkBytes = m_streamBytes >> iLevel;
    // Samples per value, over the interleaved samples of all channels.
    const sound::QWORD perValue = std::max<sound::QWORD>((chunkBytes / 4 + kPeakDataLength - 1) / kPeakDataLength, 1);
    sound::ChannelSetPosition(m_stream, static_cast<sound::QWORD>(iChunk) * chunkBytes, sound::POS_BYTE);
    std::vector<float> buffer(kPeakReadBytes / sizeof(float));
    size_t done = 0;
    uint32_t peak = 0; // the bits of the largest |sample| of the run so far
    sound::QWORD count = 0;
    while (!iThread.Terminated() && done < oValues.size() &&
           sound::ChannelIsActive(m_stream) != sound::ACTIVE_STOPPED) {
        const int32_t bytes = sound::ChannelGetData(m_stream, buffer.data(), kPeakReadBytes);
        if (bytes < 0)
            break; // an error, or the end
        if (bytes == 0) {
            // No data yet is not the end; the loop condition finds out whether the stream has
            // stopped.
            std::this_thread::yield();
            continue;
        }
        const float* next = buffer.data();
        size_t left = static_cast<size_t>(bytes) / sizeof(float);
        while (left > 0 && done < oValues.size()) {
            // Takes no more than the current value still needs, so a run can span two reads. With
            // 3000 samples per value, a read of 10240 completes three values and leaves 1240; the
            // next read adds 1760 to finish the fourth.
            const size_t take = std::min<size_t>(left, static_cast<size_t>(perValue - count));
            peak = std::max(peak, PeakAbsBits(next, take));
            next += take;
            left -= take;
            count += take;
            if (count == perValue) {
                oValues[done++] = PeakFromBits(peak);
                peak = 0;
                count = 0;
            }
        }
    }
    // When the audio ends inside a run, the peak so far still counts. Values after it keep the 0
    // that ComputeChunk filled in.
    if (count > 0 && done < oValues.size())
        oValues[done] = PeakFromBits(peak);
}

} // namespace kestrova
