#pragma once
// TPeakCache: the waveform peak cache file "peakdata.db" (SQLite 3), one zlib-compressed row per
// block of peaks and zoom level. Every call opens its own short-lived connection, so a second
// process (the tag editor beside the playout) can use the same file; the caller serialises the
// calls of one process. Times are local and stored as "yyyy-mm-dd hh:nn:ss" text, because they
// are compared with the modification times of the audio files.

#include "core/contracts/peak_analyzer.h"
#include "core/date_time.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova {

class TPeakCache {
public:
    using TWarning = std::function<void(const std::string&)>;
    using TBlockSink = std::function<void(int32_t iLevel, int32_t iIndex, const TPeakData& iData)>;

    // iFolder is the folder of the cache file; iWarning receives the warnings of the calls that
    // swallow their errors.
    TPeakCache(std::string iFolder, TWarning iWarning);

    // True with oData filled when the block is stored and was last used in or after the second of
    // iSince; a hit marks every block of the url as used now. Errors are logged and give false.
    bool Read(const std::string& iUrl, int32_t iLevel, int32_t iIndex, TDateTime iSince, TPeakData& oData);
    // Stores or replaces the block; deletes unused rows at most once an hour. Errors are logged.
    void Write(const std::string& iUrl, int32_t iLevel, int32_t iIndex, const TPeakData& iData);
    // Removes every block of the url; errors reach the caller.
    void Delete(const std::string& iUrl);
    // Hands every block of the url used in or after iSince to iSink, in the database's order.
    // An error is logged; the blocks handed over before it stay handed over.
    void Load(const std::string& iUrl, TDateTime iSince, const TBlockSink& iSink);

    std::string FileName() const;
    // Rows not used for this many days go with the next purge.
    static constexpr int32_t kPurgeAgeDays = 14;

    // The stored text of a time: whole seconds, the fraction dropped or, with iRoundUp, counted as
    // the next second.
    static std::string TimeText(TDateTime iTime, bool iRoundUp);
    // The 16384 bytes a stored blob inflates to. Raises "Invalid peak data size: %d" with the
    // whole inflated size when it differs; memory stays bounded whatever the blob holds.
    static TPeakData Inflate(const void* iBlob, size_t iSize);
    static std::string Deflate(const TPeakData& iData);

    // One open connection to the file with the table made; defined where it is used.
    class TConnection;

private:
    // Runs iBody on a fresh connection; a file SQLite reports as damaged is moved aside once and
    // iBody runs again on a new cache.
    void Run(const std::function<void(TConnection&)>& iBody);

    std::string m_folder;
    TWarning m_warning;
    TDateTime m_lastPurge; // 0 until the first purge of this run
};

} // namespace kestrova
