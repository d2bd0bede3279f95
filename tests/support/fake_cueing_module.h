#pragma once
// A graphical cueing module that keeps its waveform peak cache in memory: it serves the blocks a
// test puts in, records every call the peak analyzers make, and answers a minimum block duration
// the test sets. Calls may come from any thread (the analyzers' workers read and write).

#include "core/contracts/graphical_cueing_module.h"
#include "core/module.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace kestrova::test {

class TFakeGraphicalCueingModule : public TBaseModule, public virtual IGraphicalCueingModule {
    KESTROVA_CLASS(TFakeGraphicalCueingModule)
public:
    using TBaseModule::TBaseModule;

    struct TLoadCall {
        std::string Url;
        IPeakAnalyzer* Analyzer; // not held
        TDateTime FileDate;
    };
    struct TBlockCall {
        std::string Url;
        int32_t Level;
        int32_t Index;
    };

    void LoadPeakData(const std::string& iUrl, const TRef<IPeakAnalyzer>& iAnalyzer,
                      TDateTime iFileDate) override {
        std::vector<std::tuple<int32_t, int32_t, TPeakData>> served;
        {
            std::lock_guard guard(m_lock);
            m_loads.push_back({iUrl, iAnalyzer.get(), iFileDate});
            for (const auto& [key, data] : m_blocks)
                if (std::get<0>(key) == iUrl)
                    served.emplace_back(std::get<1>(key), std::get<2>(key), data);
        }
        // Outside the lock, as the analyzer takes its own.
        for (const auto& [level, index, data] : served)
            iAnalyzer->SetCacheData(level, index, data);
    }
    bool ReadPeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex, TDateTime,
                      TPeakData& oData) override {
        if (OnRead)
            OnRead(TBlockCall{iUrl, iLevel, iIndex});
        std::lock_guard guard(m_lock);
        m_reads.push_back({iUrl, iLevel, iIndex});
        auto found = m_blocks.find({iUrl, iLevel, iIndex});
        if (found == m_blocks.end())
            return false;
        oData = found->second;
        return true;
    }
    void WritePeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex,
                       const TPeakData& iData) override {
        std::lock_guard guard(m_lock);
        m_writes.push_back({iUrl, iLevel, iIndex});
        m_writtenData.push_back(iData);
        m_blocks[{iUrl, iLevel, iIndex}] = iData;
    }
    void DeletePeakData(const std::string& iUrl) override {
        std::lock_guard guard(m_lock);
        m_deletes.push_back(iUrl);
        std::erase_if(m_blocks, [&](const auto& entry) { return std::get<0>(entry.first) == iUrl; });
    }
    double GetMinCacheDuration() override {
        std::lock_guard guard(m_lock);
        return m_minCacheDuration;
    }

    // What the test sets up. OnRead runs at the start of every read, in the reading thread;
    // set it while no analyzer works.
    std::function<void(const TBlockCall&)> OnRead;
    void SetMinCacheDuration(double seconds) override {
        std::lock_guard guard(m_lock);
        m_minCacheDuration = seconds;
    }
    void PutBlock(const std::string& url, int32_t level, int32_t index, const TPeakData& data) {
        std::lock_guard guard(m_lock);
        m_blocks[{url, level, index}] = data;
    }
    bool HasBlock(const std::string& url, int32_t level, int32_t index) {
        std::lock_guard guard(m_lock);
        return m_blocks.count({url, level, index}) > 0;
    }

    // What the analyzers called.
    std::vector<TLoadCall> Loads() {
        std::lock_guard guard(m_lock);
        return m_loads;
    }
    std::vector<TBlockCall> Reads() {
        std::lock_guard guard(m_lock);
        return m_reads;
    }
    std::vector<TBlockCall> Writes() {
        std::lock_guard guard(m_lock);
        return m_writes;
    }
    std::vector<TPeakData> WrittenData() {
        std::lock_guard guard(m_lock);
        return m_writtenData;
    }
    std::vector<std::string> Deletes() {
        std::lock_guard guard(m_lock);
        return m_deletes;
    }

private:
    std::mutex m_lock;
    double m_minCacheDuration = 120.0;
    std::map<std::tuple<std::string, int32_t, int32_t>, TPeakData> m_blocks;
    std::vector<TLoadCall> m_loads;
    std::vector<TBlockCall> m_reads;
    std::vector<TBlockCall> m_writes;
    std::vector<TPeakData> m_writtenData;
    std::vector<std::string> m_deletes;
};

inline KESTROVA_CLASS_IMPL(TFakeGraphicalCueingModule)

} // namespace kestrova::test
