#pragma once
// The exception family. Everything the system raises derives from Exception, whose message is
// the text shown or logged. EMessage marks errors whose text is meant for the user as it stands.

#include <stdexcept>
#include <string>

namespace kestrova {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define KESTROVA_EXCEPTION(Name, Base)                                                             \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

KESTROVA_EXCEPTION(EMessage, Exception);          // shown to the user unchanged
KESTROVA_EXCEPTION(EInvalidPointer, Exception);   // an object freed while references exist
KESTROVA_EXCEPTION(EListError, Exception);        // list index out of bounds and the like
KESTROVA_EXCEPTION(EConvertError, Exception);     // a text that is not a number, date, ...
KESTROVA_EXCEPTION(EIntfCastError, Exception);    // an interface the object does not support
KESTROVA_EXCEPTION(ERangeError, Exception);       // a value outside its range
KESTROVA_EXCEPTION(EIntOverflow, Exception);      // an integer overflow in a conversion
KESTROVA_EXCEPTION(ELogicError, Exception);       // a programming error caught at run time
KESTROVA_EXCEPTION(EInOutError, Exception);       // a file or device operation failed
KESTROVA_EXCEPTION(EResNotFound, Exception);      // a resource compiled into the program is missing

} // namespace kestrova
