#pragma once
// TObserveAdapter: makes something that is not an update object observable. The instance owns
// one, answers every request for IObservable with it, and posts its own messages through it.

#include "core/update_object.h"

namespace kestrova {

class IObserveAdapter : public virtual IObservable {
public:
    KESTROVA_INTERFACE("{F63F0B44-B7CB-4A5F-AD4B-BBC04C2A23A3}");
    // Any thread: the message goes to every observer of the adapter.
    virtual void PostToObservers(const TMessageRef& iMessage) = 0;
};

class TObserveAdapter : public TUpdateObject, public virtual IObserveAdapter {
    KESTROVA_CLASS(TObserveAdapter)
public:
    using TUpdateObject::TUpdateObject;
    void PostToObservers(const TMessageRef& iMessage) override {
        TUpdateObject::PostToObservers(iMessage);
    }
};

} // namespace kestrova
