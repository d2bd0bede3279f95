/*
 * Keeps source controls ready for the items a playlist will play next. The prebuffer thread loops:
 * ChooseItemToPrebuffer picks an item under the lock, CreateSourceControl builds its control with
 * the lock released, and Store takes the lock again and hands the control to the item's metadata
 * if it is still wanted. Because the list may change during a build, item and metadata are carried
 * as references, not as an index. StartPrebuffering and StopPrebuffering frame the thread's life.
 */
#include "playout/base_playback_control.h"

#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/simple_thread.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBasePlaybackControl)

TBasePlaybackControl::TBasePlaybackControl(const TInstanceRef& iInstance) : TPlaylist(iInstance) {}

// Only a last resort: CreateSourceControl is pure virtual here and the kind's override is already
// gone when this runs, so the kind has to stop the thread before its own part is destroyed.
TBasePlaybackControl::~TBasePlaybackControl() { StopPrebuffering(); }

void TBasePlaybackControl::StartPrebuffering() {
    if (m_prebufferThread.joinable()) return;
    // Attached before the thread exists, so the clock counts it from the start and not only once
    // it is scheduled.
    m_sleeper.Attach();
    m_prebufferThread = std::thread([this] {
        SetCurrentThreadName(m_sleeper.Name());
        Prebuffer();
        m_sleeper.Detach();
    });
}

void TBasePlaybackControl::StopPrebuffering() {
    // Terminate comes before WakeUp, so the woken thread finds Stopping true instead of going back
    // to sleep. The caller must not hold the playlist's lock: the thread may be waiting for it in
    // ChooseItemToPrebuffer, and join would never return.
    m_sleeper.Terminate();
    m_sleeper.WakeUp();
    if (m_prebufferThread.joinable()) m_prebufferThread.join();
    m_sleeper.Detach();
}

IBaseList::TItem TBasePlaybackControl::CreateItemMetadata(const TItem& item) {
    return TItem(New<TBasePlaybackControlItemMetadata>(Instance(), this).get());
}

TRef<IActivePlaylistItemMetadata> TBasePlaybackControl::GetActiveMetadata(int32_t iIndex) const {
    return Supports<IActivePlaylistItemMetadata>(MetadataAt(iIndex));
}

TRef<IActivePlaylistItemMetadata> TBasePlaybackControl::GetActivePlaylistItemMetadata(int32_t iIndex) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    return GetActiveMetadata(iIndex);
}

TRef<ISourceControl> TBasePlaybackControl::GetSourceControl(int32_t iIndex) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(iIndex);
    return metadata ? metadata->GetSourceControl() : nullptr;
}

void TBasePlaybackControl::SetPrebufferCount(int32_t iValue) {
    TUpdateBracket bracket(this);
    m_prebufferCount = iValue;
}

// Walks from the top and counts the controls that stand ready. With a prebuffer count of 2, one
// ready item, one on a player and one without a control give the third; had the third been ready
// too, the count would be reached and nothing returned.
TBasePlaybackControl::TCandidate TBasePlaybackControl::ChooseItemToPrebuffer() {
    TUpdateBracket bracket(this);
    if (m_prebufferCount <= 0) return {};
    int32_t built = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TRef<IPlaylistItem> item = PlaylistItemAt(i);
        TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(i);
        if (!item || !metadata) continue;
        if (metadata->GetState() == pisHistory) {
            // A played item will not be started from its prebuffered control again.
            if (metadata->GetSourceControl()) metadata->SetSourceControl(nullptr);
            continue;
        }
        // An item whose build failed is passed over as long as its error flag stands, so it is not
        // tried again on each round.
        if (item->GetOptions().Contains(pioNoPrebuffering) ||
            metadata->GetStatusFlags().Contains(pisfPrebufferError) || !item->IsPlayable())
            continue;
        TPlaybackState state = pbsNone;
        int32_t player = -1;
        TTimeValue position = -1;
        GetItemPlaybackState(i, state, player, position);
        if (state != pbsNone) continue;
        TRef<ISourceControl> control = metadata->GetSourceControl();
        if (!control) return {item, metadata};
        // A control that plays on its own (taken back from a player) is not ready to start.
        if (control->GetState() != scsStopped) continue;
        if (++built >= m_prebufferCount) return {};
    }
    return {};
}

void TBasePlaybackControl::Prebuffer() {
    while (!Stopping()) {
        TCandidate candidate = ChooseItemToPrebuffer();
        if (!candidate.Item) {
            m_sleeper.Sleep(kIdleSleepMilliseconds);
            continue;
        }
        candidate.Metadata->SetStatusFlags(candidate.Metadata->GetStatusFlags() | TPlaylistItemStatusFlags{pisfPrebuffering});
        TRef<ISourceControl> control;
        std::string error;
        bool failed = false;
        m_sleeper.Detach();
        try {
            control = CreateSourceControl(candidate.Item, candidate.Metadata);
        } catch (const std::exception& e) {
            failed = true;
            error = e.what();
        } catch (...) {
            failed = true;
        }
        m_sleeper.Attach();
        if (failed && error.empty()) error = _("Unknown error");
        candidate.Metadata->SetStatusFlags(candidate.Metadata->GetStatusFlags() -
                                           TPlaylistItemStatusFlags{pisfPrebuffering});
        // A control finished after the stop is dropped here; the flag is cleared first so that it
        // does not stay set.
        if (Stopping()) return;
        Store(candidate, std::move(control), error, failed);
    }
}

void TBasePlaybackControl::Store(const TCandidate& iCandidate, TRef<ISourceControl> iControl,
                                 const std::string& iError, bool iFailed) {
    TUpdateBracket bracket(this);
    bool present = false;
    // Matched by the identity of the metadata, because the item may have moved to another index
    // during the build.
    for (const TItem& metadata : MetadataItems())
        if (metadata.get() == static_cast<IInterface*>(iCandidate.Metadata.get())) present = true;
    // Deleted, played or given a control meanwhile: the new control is not wanted.
    if (!present || iCandidate.Metadata->GetState() == pisHistory ||
        iCandidate.Metadata->GetSourceControl())
        return;
    if (iFailed) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning, Format(_("Error prebuffering item \"%s\": %s"),
                                                iCandidate.Item->GetTitle(), iError));
        iCandidate.Metadata->SetStatusFlags(iCandidate.Metadata->GetStatusFlags() |
                                            TPlaylistItemStatusFlags{pisfPrebufferError});
        return;
    }
    {
        TUpdateBracket metadataBracket(iCandidate.Metadata.get());
        iCandidate.Metadata->SetSourceControl(iControl);
        iCandidate.Metadata->SetStatusFlags(iCandidate.Metadata->GetStatusFlags() -
                                            TPlaylistItemStatusFlags{pisfError, pisfPrebufferError});
    }
    if (TRef<IObservable> observable = Supports<IObservable>(iCandidate.Item))
        ItemChanged(kItemRebuilt, observable->GetObjectID());
}

} // namespace kestrova
