// External routines: the library found and loaded when the script compiles, the call made through
// libffi when it runs.

#include "pascal/external_call.h"

#include "pascal/vm.h"

#include <dlfcn.h>
#include <ffi.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace kestrova::pascal {

// The call description libffi works from. ffi_prep_cif keeps a pointer to the elements of Types
// rather than a copy, so the vector must not grow or move once Cif is prepared, and this struct
// must outlive each call made with it.
struct TExternalRoutine::TFfi {
    ffi_cif Cif{};
    std::vector<ffi_type*> Types;
    ffi_type* ResultType = &ffi_type_void;
};

// Both are defined here because the header only declares TFfi, and a unique_ptr needs the complete
// type to create and destroy it.
TExternalRoutine::TExternalRoutine() : Ffi(std::make_unique<TFfi>()) {}
TExternalRoutine::~TExternalRoutine() = default;

namespace {

// File systems of other machines: a library there is not a local file.
constexpr long kExtRemoteFileSystems[] = {
    0x6969,             // NFS
    0x517B,             // SMB
    static_cast<long>(0xFF534D42), // CIFS
    static_cast<long>(0xFE534D42), // SMB2
    0x5346414F,         // AFS
    0x01021997,         // 9P
    0x73757245,         // Coda
    0x564c,             // NCP
};

// Empty when path is a regular file on a local file system, else why not.
std::string ExtLocalFileProblem(const std::string& path) {
    // stat follows symbolic links, so a link such as libx.so is judged by the file it finally
    // points to.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return std::strerror(errno);
    for (long remote : kExtRemoteFileSystems)
        if (static_cast<long>(fs.f_type) == remote)
            return "not on a local disk";
    return {};
}

// The lib<name>.so.<N> file names the loader's cache lists (as the last part of its paths),
// in the cache's order; the loader then finds them by name.
std::vector<std::string> ExtCachedNames(const std::string& name) {
    // The cache is a binary file with NUL bytes between its strings, so it is read whole and
    // searched as raw bytes. If it cannot be opened, data stays empty and no names are found.
    std::ifstream in("/etc/ld.so.cache", std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string prefix = "lib" + name + ".so.";
    std::vector<std::string> found;
    for (size_t at = data.find(prefix); at != std::string::npos; at = data.find(prefix, at + 1)) {
        // For the name foo, a match inside "/usr/lib/libfoo.so.6" follows a '/' and counts, while
        // one inside "xlibfoo.so.6" follows an 'x' and is skipped.
        if (at > 0 && data[at - 1] != '\0' && data[at - 1] != '/')
            continue; // part of a longer name; the cache lists paths, whose last part counts
        const size_t end = data.find('\0', at);
        const std::string candidate = data.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // What follows the prefix must be digits and dots: "libfoo.so.1.2" leaves "1.2" and is
        // taken, "libfoo.so.1-old" is not. A name the cache repeats is kept once, at its first
        // place.
        const std::string version = candidate.substr(prefix.size());
        if (!version.empty() && version.find_first_not_of("0123456789.") == std::string::npos &&
            std::find(found.begin(), found.end(), candidate) == found.end())
            found.push_back(candidate);
    }
    return found;
}

// Gives the loader's handle, or null with the reason in error. A name with a slash gets one
// attempt after its checks; a bare name may go through several. The caller has to go by the
// handle, since error can still hold the first attempt's text after a later candidate has loaded.
void* ExtOpen(const std::string& name, std::string& error) {
    // Tested before the slash below, because a URL contains slashes too and would otherwise get
    // the message about absolute paths.
    if (name.find("://") != std::string::npos) {
        error = "only local files are loaded";
        return nullptr;
    }
    if (name.find('/') != std::string::npos) {
        // A path: absolute, to a local regular file; a relative one would depend on the
        // program's working folder.
        if (name.front() != '/') {
            error = "a path must be absolute";
            return nullptr;
        }
        // The checks come before dlopen because opening a library already runs its initialisation
        // code.
        error = ExtLocalFileProblem(name);
        if (!error.empty())
            return nullptr;
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            error = ::dlerror();
        return handle;
    }
    // Without a slash the loader searches its own directories. RTLD_NOW resolves the library's
    // function references now, so a missing one fails when the script compiles and not in the
    // middle of a call; RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        return handle;
    // Kept as the message if the candidates fail as well, so the script's author reads about the
    // name as it was written and not about a guessed one.
    error = ::dlerror();
    // A name that contains ".so" is taken as a full file name and gets no guesses. For "c" the
    // order is "c", "libc.so", then cached names such as "libc.so.6"; the last matters because
    // libc.so is often a linker script, which the loader refuses.
    if (name.find(".so") == std::string::npos) {
        std::vector<std::string> candidates{"lib" + name + ".so"};
        for (auto& cached : ExtCachedNames(name))
            candidates.push_back(std::move(cached));
        for (const auto& candidate : candidates)
            if ((handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)))
                return handle;
    }
    return nullptr;
}

// The link map holds the path the loader settled on, which may differ from name after a search.
// Where it has none, the name itself is returned.
std::string ExtLoadedPath(void* handle, const std::string& name) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return name;
}

// Describes how a script type crosses into C; false means it cannot. ByRef must be set before the
// call, because the string case depends on it.
bool ExtValueOf(const TType* type, TExtValue& value) {
    if (!type)
        return false;
    value.Low = type->Low;
    value.High = type->High;
    switch (type->Category) {
    case TTypeCategory::tcInteger:
        // The C type of the range: Byte uint8_t, Integer int32_t, Cardinal uint32_t, Int64 int64_t.
        value.Kind = type->Low < 0 ? TExtKind::ekSigned : TExtKind::ekUnsigned;
        // The smallest C integer that holds the whole range is chosen. 0..70000 is above 65535 and
        // takes 4 bytes; -1..200 fits no int8_t because of its upper bound and takes 2.
        if (value.Kind == TExtKind::ekUnsigned)
            value.Size = type->High <= UINT8_MAX ? 1 : type->High <= UINT16_MAX ? 2 : type->High <= UINT32_MAX ? 4 : 8;
        else
            value.Size = type->Low >= INT8_MIN && type->High <= INT8_MAX     ? 1
                         : type->Low >= INT16_MIN && type->High <= INT16_MAX ? 2
                         : type->Low >= INT32_MIN && type->High <= INT32_MAX ? 4
                                                                             : 8;
        return true;
    case TTypeCategory::tcChar:
        value.Kind = TExtKind::ekUnsigned;
        value.Size = 1;
        return true;
    case TTypeCategory::tcBoolean:
        value.Kind = TExtKind::ekBool;
        value.Size = 1;
        return true;
    case TTypeCategory::tcFloat:
        value.Kind = type->Float == TFloatKind::fkSingle ? TExtKind::ekSingle : TExtKind::ekDouble;
        return true;
    case TTypeCategory::tcPointer:
        value.Kind = TExtKind::ekPointer;
        return true;
    case TTypeCategory::tcString:
        value.Kind = TExtKind::ekText;
        // Strings cross by value or as a result, but not as var or out parameters.
        return !value.ByRef;
    default:
        return false;
    }
}

// The libffi type that matches the value's kind and size. By reference the C side receives an
// address, so the kind does not matter then.
ffi_type* ExtFfiType(const TExtValue& value) {
    if (value.ByRef)
        return &ffi_type_pointer;
    switch (value.Kind) {
    case TExtKind::ekSigned:
        return value.Size == 1 ? &ffi_type_sint8
               : value.Size == 2 ? &ffi_type_sint16
               : value.Size == 4 ? &ffi_type_sint32
                                 : &ffi_type_sint64;
    case TExtKind::ekUnsigned:
        return value.Size == 1 ? &ffi_type_uint8
               : value.Size == 2 ? &ffi_type_uint16
               : value.Size == 4 ? &ffi_type_uint32
                                 : &ffi_type_uint64;
    case TExtKind::ekBool:
        return &ffi_type_uint8;
    case TExtKind::ekSingle:
        return &ffi_type_float;
    case TExtKind::ekDouble:
        return &ffi_type_double;
    case TExtKind::ekPointer:
    case TExtKind::ekText:
        return &ffi_type_pointer;
    }
    return &ffi_type_void;
}

std::string ExtTypeName(const TType* type) {
    return type ? (type->Name.empty() ? std::string("this type") : type->Name) : std::string("untyped");
}

} // namespace

// Parameter and result types are checked before the library is opened, so a declaration with an
// unsupported type loads nothing.
std::shared_ptr<const TExternalRoutine> ResolveExternal(const TRoutine& routine, std::string& loadedPath) {
    auto external = std::make_shared<TExternalRoutine>();
    external->Name = routine.Name;
    for (const auto& param : routine.Signature.Params) {
        TExtValue value;
        value.ByRef = param.Mode == TParamMode::pmVar || param.Mode == TParamMode::pmOut;
        if (!ExtValueOf(param.Type, value))
            throw TExternalError{"Type not supported for external calls: " + ExtTypeName(param.Type)};
        external->Params.push_back(value);
    }
    if (routine.Signature.Result) {
        external->HasResult = true;
        if (!ExtValueOf(routine.Signature.Result, external->Result))
            throw TExternalError{"Type not supported for external calls: " + ExtTypeName(routine.Signature.Result)};
    }
    const std::string& library = routine.ExternalLibrary;
    std::string error;
    void* handle = library.empty() ? nullptr : ExtOpen(library, error);
    if (!handle)
        throw TExternalError{"Cannot load library '" + library + "': " + (library.empty() ? "no library named" : error)};
    // Owned from here on, so the throws below close the library again. The loader counts opens:
    // routines of the same library each hold their own count, and closing one leaves the library
    // loaded for the others.
    external->Library = std::shared_ptr<void>(handle, [](void* h) { ::dlclose(h); });
    // Set before the function is looked up, so the caller has the path even if that lookup throws.
    loadedPath = ExtLoadedPath(handle, library);
    ::dlerror();
    external->Function = ::dlsym(handle, routine.ExternalName.c_str());
    if (!external->Function)
        throw TExternalError{"Function '" + routine.ExternalName + "' not found in library '" + library + "'"};
    auto& ffi = *external->Ffi;
    // Same order as Params, which lets CallExternal pass its argument pointers by the same index.
    for (const auto& value : external->Params)
        ffi.Types.push_back(ExtFfiType(value));
    ffi.ResultType = external->HasResult ? ExtFfiType(external->Result) : &ffi_type_void;
    if (ffi_prep_cif(&ffi.Cif, FFI_DEFAULT_ABI, static_cast<unsigned>(ffi.Types.size()), ffi.ResultType,
                     ffi.Types.data()) != FFI_OK)
        throw TExternalError{"Cannot call function '" + routine.ExternalName + "' of library '" + library + "'"};
    return external;
}

namespace {

// One argument's C value, wide enough for any kind.
union TExtCell {
    // All members start at the same address, so a pointer to the cell serves libffi as a pointer
    // to whichever member the argument's type calls for.
    int8_t I8;
    int16_t I16;
    int32_t I32;
    int64_t I64;
    uint8_t U8;
    uint16_t U16;
    uint32_t U32;
    uint64_t U64;
    float F32;
    double F64;
    void* P;
};

// Writes a slot's value in the width its C type has. Signed values go through the unsigned members
// with the same bits: -1 in one byte is stored as 0xFF and reads back through I8 as -1.
void ExtStore(TExtCell& cell, const TExtValue& value, const TSlot& slot) {
    switch (value.Kind) {
    case TExtKind::ekSigned:
    case TExtKind::ekUnsigned:
    case TExtKind::ekBool:
        switch (value.Size) {
        case 1: cell.U8 = static_cast<uint8_t>(slot.I); break;
        case 2: cell.U16 = static_cast<uint16_t>(slot.I); break;
        case 4: cell.U32 = static_cast<uint32_t>(slot.I); break;
        default: cell.I64 = slot.I; break;
        }
        break;
    case TExtKind::ekSingle: cell.F32 = static_cast<float>(slot.F); break;
    case TExtKind::ekDouble: cell.F64 = slot.F; break;
    case TExtKind::ekPointer:
    case TExtKind::ekText: cell.P = slot.P; break;
    }
}

// The C value as the script's integer; false when it does not fit the script's type.
bool ExtLoadInteger(const TExtCell& cell, const TExtValue& value, int64_t& out) {
    const bool isSigned = value.Kind == TExtKind::ekSigned;
    switch (value.Size) {
    // Each branch on its own: a conditional would give both the unsigned type.
    case 1: out = isSigned ? int64_t{cell.I8} : int64_t{cell.U8}; break;
    case 2: out = isSigned ? int64_t{cell.I16} : int64_t{cell.U16}; break;
    case 4: out = isSigned ? int64_t{cell.I32} : int64_t{cell.U32}; break;
    default:
        // A larger unsigned value would turn negative in int64_t, so it is refused before the
        // conversion.
        if (!isSigned && cell.U64 > static_cast<uint64_t>(INT64_MAX))
            return false;
        out = cell.I64;
        break;
    }
    // C counts any nonzero byte as true; a 2 becomes 1 here, before the range is checked.
    if (value.Kind == TExtKind::ekBool)
        out = out != 0;
    return out >= value.Low && out <= value.High;
}

} // namespace

// Copies the arguments into C cells, releases the string arguments, makes the call, writes var
// parameters back and converts the result last. result may be null, and the function's answer is
// then dropped.
void TVm::CallExternal(int32_t index, TSlot* args, TSlot* result) {
    const TExternalRoutine& external = *m_program.Externals[static_cast<size_t>(index)];
    const size_t count = external.Params.size();
    std::vector<TExtCell> cells(count);
    // For a var parameter refs holds the value and cells the address of it, because libffi wants a
    // pointer to each argument and here the argument is itself a pointer. The vectors have their
    // full size from the start, so the addresses taken below stay valid.
    std::vector<TExtCell> refs(count);
    std::vector<void*> pointers(count);
    std::vector<std::string> texts(count);
    // The script's slots of the arguments: one each (a var one holds the variable's address).
    for (size_t i = 0; i < count; ++i) {
        const TExtValue& value = external.Params[i];
        TSlot& slot = args[i];
        if (value.ByRef) {
            // The variable's present value goes in for out parameters as well as for var ones.
            ExtStore(refs[i], value, *static_cast<TSlot*>(slot.P));
            cells[i].P = &refs[i];
        } else if (value.Kind == TExtKind::ekText) {
            // A copy the library may keep or change without touching the script's string.
            if (const auto* rep = static_cast<const TStrRep*>(slot.P))
                texts[i].assign(rep->Data, static_cast<size_t>(rep->Len));
            // A string slot with no representation leaves the text empty, so the library gets a
            // pointer to a terminating NUL and not a null pointer.
            cells[i].P = texts[i].data();
        } else {
            ExtStore(cells[i], value, slot);
        }
        pointers[i] = &cells[i];
    }
    // The block gives up its strings whatever the call does.
    for (size_t i = 0; i < count; ++i)
        if (!external.Params[i].ByRef && external.Params[i].Kind == TExtKind::ekText)
            Release(args[i]);
    // libffi writes at least a whole ffi_arg for a small integer result, so the buffer must not
    // shrink to the result's own size.
    alignas(16) unsigned char answer[16] = {};
    ffi_call(&external.Ffi->Cif, reinterpret_cast<void (*)()>(external.Function), answer, pointers.data());
    for (size_t i = 0; i < count; ++i) {
        const TExtValue& value = external.Params[i];
        if (!value.ByRef)
            continue;
        // The variable's address is still in the slot, since only string arguments were released
        // above.
        auto* target = static_cast<TSlot*>(args[i].P);
        if (value.Kind == TExtKind::ekSingle) {
            target->F = refs[i].F32;
        } else if (value.Kind == TExtKind::ekDouble) {
            target->F = refs[i].F64;
        } else if (value.Kind == TExtKind::ekPointer) {
            target->P = refs[i].P;
        } else {
            int64_t v = 0;
            // The library may leave a value the script's type does not allow: 200 written to a
            // variable of range 0..100 raises the range error.
            if (!ExtLoadInteger(refs[i], value, v))
                Raise(m_program.ERangeError, "Range check error");
            target->I = v;
        }
    }
    if (!external.HasResult || !result)
        return;
    const TExtValue& value = external.Result;
    // libffi widens integer results below a register to ffi_arg.
    TExtCell cell{};
    // Floating results are not widened, so a single is read from the first four bytes as it is.
    if (value.Kind == TExtKind::ekSingle) {
        std::memcpy(&cell.F32, answer, sizeof cell.F32);
        result->F = cell.F32;
    } else if (value.Kind == TExtKind::ekDouble) {
        std::memcpy(&cell.F64, answer, sizeof cell.F64);
        result->F = cell.F64;
    } else if (value.Kind == TExtKind::ekPointer) {
        std::memcpy(&cell.P, answer, sizeof cell.P);
        result->P = cell.P;
    } else if (value.Kind == TExtKind::ekText) {
        std::memcpy(&cell.P, answer, sizeof cell.P);
        // The text runs up to its first NUL, and a null pointer gives an empty string. Nothing
        // here frees the library's pointer.
        SetString(*result, cell.P ? std::string_view(static_cast<const char*>(cell.P)) : std::string_view());
    } else {
        // The whole ffi_arg is read first and then narrowed, which gives the low bytes whatever
        // the byte order. An int8_t of -1 arrives widened, is cut to 0xFF and becomes -1 again in
        // ExtLoadInteger.
        ffi_arg wide = 0;
        std::memcpy(&wide, answer, sizeof wide);
        switch (value.Size) {
        case 1: cell.U8 = static_cast<uint8_t>(wide); break;
        case 2: cell.U16 = static_cast<uint16_t>(wide); break;
        case 4: cell.U32 = static_cast<uint32_t>(wide); break;
        default: cell.U64 = static_cast<uint64_t>(wide); break;
        }
        int64_t v = 0;
        if (!ExtLoadInteger(cell, value, v))
            Raise(m_program.ERangeError, "Range check error");
        result->I = v;
    }
}

} // namespace kestrova::pascal
