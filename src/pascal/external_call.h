#pragma once
// Routines a script declares "external" ("function strlen(p: PAnsiChar): NativeUInt; cdecl;
// external 'c' name 'strlen';"): found in a shared library when the script compiles and called
// through libffi with the platform's C convention, which cdecl, stdcall and register all mean
// here. A library is looked up as written, then as lib<name>.so, then as the lib<name>.so.<N>
// the loader's cache lists. Only files on the local disk load: a name with a path must be an
// absolute path to a regular file on a local file system; a relative path or a URL is refused.
// A call into a library runs native code the script named: it cannot be stopped or limited.

#include "pascal/symbols.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova::pascal {

// How one value crosses into C.
enum class TExtKind : uint8_t { ekSigned, ekUnsigned, ekSingle, ekDouble, ekBool, ekPointer, ekText };

struct TExtValue {
    TExtKind Kind = TExtKind::ekSigned;
    int Size = 4;      // bytes of an integer
    bool ByRef = false; // a var parameter: the C side gets the address of a copy, written back
    int64_t Low = 0, High = 0; // the script type's range, for values written back
};

class TExternalRoutine {
public:
    TExternalRoutine();
    ~TExternalRoutine();
    TExternalRoutine(const TExternalRoutine&) = delete;
    TExternalRoutine& operator=(const TExternalRoutine&) = delete;

    std::string Name;
    std::vector<TExtValue> Params;
    bool HasResult = false;
    TExtValue Result;
    void* Function = nullptr;
    std::shared_ptr<void> Library; // the handle, closed with the last routine of it

    struct TFfi;
    std::unique_ptr<TFfi> Ffi;
};

// What refuses an external declaration, with the message at the declaration.
struct TExternalError {
    std::string Text;
};

// The routine's library loaded and its function found, its parameters checked ("Type not
// supported for external calls: <type>"). loadedPath is the file the loader took. Throws
// TExternalError: "Cannot load library '<name>': <system text>", "Function '<symbol>' not
// found in library '<name>'".
std::shared_ptr<const TExternalRoutine> ResolveExternal(const TRoutine& routine, std::string& loadedPath);

} // namespace kestrova::pascal
