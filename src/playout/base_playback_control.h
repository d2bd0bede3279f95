#pragma once
// TBasePlaybackControl: a playlist that is being played. Each item carries run-time metadata
// (above all a source control built ahead of time), and a prebuffer thread keeps the next few
// playable items built, so starting them costs nothing. The kind of playlist decides how a
// source control is built and which player holds which item.
//
// The prebuffer thread calls the kind's overrides, so the kind starts it once its own set-up is
// complete (StartPrebuffering) and stops it before it frees anything (StopPrebuffering). It
// waits on the program clock when idle but builds off the clock: a build may sleep on the clock
// itself, and a thread on the clock counts as busy while it runs.

#include "core/contracts/active_playlist.h"
#include "core/clock.h"
#include "playlist/playlist.h"
#include "playout/playback_control_item_metadata.h"

#include <memory>
#include <thread>

namespace kestrova {

class TBasePlaybackControl : public TPlaylist, public virtual IActivePlaylist {
    KESTROVA_CLASS(TBasePlaybackControl)
public:
    static constexpr int32_t kDefaultPrebufferCount = 5;
    static constexpr int kIdleSleepMilliseconds = 100;
    static constexpr TChangeFlags kItemRebuilt = 0x20;

    explicit TBasePlaybackControl(const TInstanceRef& iInstance);
    ~TBasePlaybackControl() override;

    // IActivePlaylist: the prebuffered source control of an item, under the lock.
    TRef<ISourceControl> GetSourceControl(int32_t iIndex) override;
    TRef<IActivePlaylistItemMetadata> GetActivePlaylistItemMetadata(int32_t iIndex) override;
    // The same for a caller holding the lock.
    TRef<IActivePlaylistItemMetadata> GetActiveMetadata(int32_t iIndex) const;

    int32_t GetPrebufferCount() { return LockedGet(m_prebufferCount); }
    void SetPrebufferCount(int32_t iValue);

    // Ends a build under way on its return; safe to call more than once.
    void StopPrebuffering();

protected:
    // Builds a source control for an item ahead of time; raises when it cannot.
    virtual TRef<ISourceControl> CreateSourceControl(const TRef<IPlaylistItem>& iItem,
                                                     const TRef<IActivePlaylistItemMetadata>& iMetadata) = 0;

    TItem CreateItemMetadata(const TItem& item) override;
    void StartPrebuffering();

private:
    struct TCandidate {
        TRef<IPlaylistItem> Item;
        TRef<IActivePlaylistItemMetadata> Metadata;
    };
    void Prebuffer();
    bool Stopping() const { return m_sleeper.Terminated() || Closed(); }
    // Under the lock: the next item to build, or none when enough are built.
    TCandidate ChooseItemToPrebuffer();
    void Store(const TCandidate& iCandidate, TRef<ISourceControl> iControl,
               const std::string& iError, bool iFailed);

    int32_t m_prebufferCount = kDefaultPrebufferCount;
    TClockSleeper m_sleeper{"PlaybackControl Prebuffer"};
    std::thread m_prebufferThread;
};

} // namespace kestrova
