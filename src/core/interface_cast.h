#pragma once
// "As": an interface the caller relies on, raising EIntfCastError "Interface not supported"
// when the object does not have it (where Supports answers null).

#include "core/interface.h"

namespace kestrova {

[[noreturn]] void RaiseInterfaceNotSupported();

template <class U, class T> TRef<U> SupportsOrRaise(const TRef<T>& p) {
    TRef<U> cast = Supports<U>(p);
    if (!cast)
        RaiseInterfaceNotSupported();
    return cast;
}

} // namespace kestrova
