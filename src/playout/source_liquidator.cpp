#include "playout/source_liquidator.h"

#include <algorithm>

namespace kestrova {

TSourceLiquidator::TSourceLiquidator(const TInstanceRef& iInstance)
    : m_instance(iInstance), m_queue(std::make_unique<TDefaultMessageQueue>(iInstance, this)) {
    m_queue->SetOnMessage([this](const TMessageRef& iMessage) { HandleMessage(iMessage); });
}

TSourceLiquidator::~TSourceLiquidator() {
    std::vector<TRef<ISourceControl>> dropped = TakeAll();
    // Returns only when no delivery runs, so no end is handled from here on.
    m_queue.release()->ReleaseFromOwner();
    // The controls are released last, with no queue of ours left to tell.
}

void TSourceLiquidator::Add(const TRef<ISourceControl>& iSourceControl) {
    if (!iSourceControl) return;
    TUpdateBracket bracket(iSourceControl.get());
    if (!iSourceControl->IsPlaying()) return;
    m_queue->Observe(iSourceControl.get());
    std::lock_guard guard(m_lock);
    m_controls.push_back(iSourceControl);
}

void TSourceLiquidator::AddPlayer(IPlayerControl& iPlayer) {
    Add(iPlayer.GetOnAirSourceControl());
}

std::vector<TRef<ISourceControl>> TSourceLiquidator::Controls() {
    std::lock_guard guard(m_lock);
    return m_controls;
}

void TSourceLiquidator::FadeOutAll() {
    // A snapshot: ends handled meanwhile in the dispatcher thread shrink the list, not this walk.
    for (const TRef<ISourceControl>& control : Controls())
        if (control->GetState() == scsPlaying) control->FadeOut();
}

std::vector<TRef<ISourceControl>> TSourceLiquidator::TakeAll() {
    std::vector<TRef<ISourceControl>> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_controls);
    }
    for (const TRef<ISourceControl>& control : taken) m_queue->StopObserving(control.get());
    return taken;
}

void TSourceLiquidator::Clear() {
    // Released when the taken list goes, outside the list's lock.
    TakeAll();
}

void TSourceLiquidator::HandleMessage(const TMessageRef& iMessage) {
    if (iMessage->GetMessageType() != "SOURCECONTROL_EOF") return;
    TRef<ISourceControl> ended;
    {
        std::lock_guard guard(m_lock);
        auto found = std::find_if(m_controls.begin(), m_controls.end(), [&](const auto& control) {
            return control->GetObjectID() == iMessage->GetSender();
        });
        if (found == m_controls.end()) return;
        ended = std::move(*found);
        m_controls.erase(found);
    }
    m_queue->StopObserving(ended.get());
}

} // namespace kestrova
