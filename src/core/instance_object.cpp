#include "core/instance_object.h"

#include "core/translate.h"

namespace kestrova {

std::string ClassNameStem(std::string_view iClassName, std::string_view iSuffix) {
    if (iClassName.starts_with('T'))
        iClassName.remove_prefix(1);
    if (iClassName.ends_with(iSuffix))
        iClassName.remove_suffix(iSuffix.size());
    return std::string(iClassName);
}

const TInstanceObjectClass& TInstanceObject::Class() {
    static const TClassOf<TInstanceObject> theClass;
    return theClass;
}

const TInstanceObjectClass& TInstanceObject::GetClass() const { return Class(); }

TInstanceObject::TInstanceObject(const TInstanceRef& iInstance) : m_instance(iInstance) {}

TInstanceObject::~TInstanceObject() = default;

void TInstanceObject::AfterConstruction() {
    m_queue = CreateMessageQueue();
    if (m_queue) m_queue->SetOnMessage([this](const TMessageRef& m) { ProcessMessage(m); });
    // The constructor's own count goes; the first reference adopts it (see New).
}

void TInstanceObject::BeforeDestruction() {
    SetClosed();
    FreeQueue();
}

void TInstanceObject::AbandonConstruction() {
    m_refCount.store(1, std::memory_order_release);
    Destroy();
}

void TInstanceObject::FreeQueue() {
    if (m_queue) m_queue.release()->ReleaseFromOwner();
}

int32_t TInstanceObject::AddRef() {
    if (!GetClass().IsRefCounted()) return 0;
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TInstanceObject::Release() {
    if (!GetClass().IsRefCounted()) return 0;
    int32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        // References taken and dropped during tear-down must not start a second destruction.
        m_refCount.store(1, std::memory_order_release);
        Destroy();
    }
    return count;
}

void TInstanceObject::Free() {
    if (GetClass().IsRefCounted() && m_refCount.load(std::memory_order_acquire) != 0)
        throw EInvalidPointer(_("Invalid pointer operation."));
    m_refCount.store(1, std::memory_order_release);
    Destroy();
}

void TInstanceObject::Destroy() {
    if (m_destroying.exchange(true)) return;
    try {
        BeforeDestruction();
    } catch (...) {
        // Tear-down must not leak the object; there is no caller to tell.
    }
    delete this;
}

void TInstanceObject::ProcessMessage(const TMessageRef& iMessage) {
    if (Closed()) return;
    // A handler may drop the last outside reference; the object must outlive its own delivery.
    TRef<IInterface> keepAlive(static_cast<IInterface*>(this));
    BeginMessage();
    try {
        if (!Closed()) HandleMessage(iMessage);
    } catch (...) {
        try {
            EndMessage();
        } catch (...) {
        }
        throw;
    }
    EndMessage();
}

} // namespace kestrova
