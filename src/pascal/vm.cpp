// The byte-code machine: direct-threaded dispatch through computed goto (GCC and Clang), or a
// switch when KESTROVA_PASCAL_SWITCH_DISPATCH is defined. A failing operation throws TThrow from
// its handler; the catch around the dispatch loop looks the instruction up in the handler tables
// of the frames from the innermost out, so the fast path pays nothing for exceptions.

#include "pascal/vm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__GNUC__) && !defined(KESTROVA_PASCAL_SWITCH_DISPATCH)
// With this defined, the constructor stores a label address in each instruction and Execute jumps
// through pc->Handler. Without it, the same handlers are reached through a switch on pc->Op.
#define KV_PASCAL_THREADED 1
// Label addresses and computed goto are the GNU extension the dispatch is built on.
#pragma GCC diagnostic ignored "-Wpedantic"
#endif

namespace kestrova::pascal {

namespace {

// Ticks are counted on backward jumps and script calls only, so this is the largest number of
// those between two looks at the stop flag, the budget and the clock in Check.
constexpr int64_t kVmTickChunk = 65536;
constexpr size_t kVmStackSlots = size_t{4} << 20; // 32 MB of frames, touched only as deep as used

// Carries a script's halt through the program's C++ frames when the script was entered again from
// a host call. The nested Invoke throws it, and CallProgram in the outer run turns it back into a
// TThrow with Stop 3. It does not derive from std::exception, so the general handler in
// CallProgram cannot mistake it for a program error.
struct TVmHaltSignal {
    int Code = 0;
};

// Works on the untyped pointer because a counted object starts with its TRcHeader, whatever its
// kind. Nil is accepted, so callers need no test of their own.
inline void VmAddRef(void* p) {
    if (p)
        ++static_cast<TRcHeader*>(p)->Ref;
}

// The empty string is normally held as nil, so string handlers go through this and VmStrData
// instead of reading the representation directly.
inline int64_t VmStrLen(const TSlot& slot) {
    return slot.P ? static_cast<TStrRep*>(slot.P)->Len : 0;
}
// The literal gives nil a readable address, so memcmp and memcpy with a zero length still receive
// a valid pointer.
inline const char* VmStrData(const TSlot& slot) {
    return slot.P ? static_cast<TStrRep*>(slot.P)->Data : "";
}

bool VmIsOrdinalType(const TType* type) {
    return type && type->IsOrdinal();
}

// A value held as one counted reference in its slot.
bool VmIsCounted(const TType* type) {
    if (!type)
        return false;
    // False means only that the slot itself is not one reference. Counted slots inside a larger
    // value are listed in TLayout::Managed and handled by CopyBlock.
    switch (type->Category) {
    case TTypeCategory::tcString:
    case TTypeCategory::tcDynArray:
    case TTypeCategory::tcClass:
    case TTypeCategory::tcInterface:
    case TTypeCategory::tcVariant:
        return true;
    default:
        return false;
    }
}

} // namespace

TVm::TVm(const TCodeProgram& program, THostDispatcher host, THostConstructor construct)
    : m_program(program), m_host(std::move(host)), m_construct(std::move(construct)) {
    // The machine runs on its own copy of the code, because the handler addresses are written into
    // the instructions below while the program is const.
    m_code.reserve(program.Routines.size());
    for (const auto& routine : program.Routines)
        m_code.push_back(routine->Code);
#ifdef KV_PASCAL_THREADED
    const void* const* table = nullptr;
    m_frames.clear();
    // The handlers' addresses come from Execute itself.
    Execute(static_cast<size_t>(-1));
    // Execute called with the depth -1 runs nothing: it leaves the address of its label table in
    // m_pc. The cast only undoes the one made there, and m_pc is cleared right after so nothing
    // takes it for an instruction.
    table = reinterpret_cast<const void* const*>(m_pc);
    m_pc = nullptr;
    // The table is indexed by the opcode's number, so the order in opcodes.def has to be the order
    // of TOpcode. An entry out of step would run the wrong handler.
    for (auto& code : m_code)
        for (auto& insn : code)
            insn.Handler = table[static_cast<size_t>(insn.Op)];
#endif
    m_stackSlots = kVmStackSlots;
    m_stack = static_cast<TSlot*>(std::calloc(m_stackSlots, sizeof(TSlot)));
    // The slots come zeroed, so counted globals start as nil and can be released before their
    // first assignment. At least one slot is requested because calloc of zero bytes may return
    // null, which the test below would take for a failure.
    m_globals =
        static_cast<TSlot*>(std::calloc(std::max<uint32_t>(program.GlobalSlots, 1), sizeof(TSlot)));
    if (!m_stack || !m_globals)
        throw std::bad_alloc();
    // Literals are built once and shared. The reference kept in m_strings means a literal sitting
    // in a script slot has a count of at least 2, so neither the in-place append of ConcatStr nor
    // StrSetChar ever changes the literal itself.
    for (const std::string& text : program.Strings) {
        auto* rep = NewString(static_cast<int64_t>(text.size()));
        std::memcpy(rep->Data, text.data(), text.size());
        m_strings.push_back(rep);
    }
}

// Releasing reads array layouts and updates the memory count, so it happens while the program's
// tables and the slot blocks still exist. The raw blocks are freed last, since Release clears the
// global slots it visits.
TVm::~TVm() {
    for (auto& call : m_prepared)
        ReleaseCall(*call);
    for (auto& call : m_runCalls)
        if (call)
            ReleaseCall(*call);
    for (uint32_t m : m_program.GlobalManaged)
        Release(m_globals[m]);
    // This gives back the machine's own reference to each literal, through a temporary slot
    // because Release works on slots.
    for (TStrRep* rep : m_strings) {
        TSlot slot;
        slot.P = rep;
        Release(slot);
    }
    std::free(m_stack);
    std::free(m_globals);
}

// ---- memory -------------------------------------------------------------------------------------

void TVm::Raise(const TType* type, std::string message) {
    // Raise does not return. The exception leaves with one reference, owned by the throw, and
    // without a position: the catch in Execute fills it in from m_pc. Handlers therefore save pc
    // before doing anything that may end up here.
    const uint64_t bytes = sizeof(TExcRep);
    // The extra 4096 bytes let an "Out of memory" object be created when the limit is already
    // reached. With a limit of 1000000, creation goes on until the total would pass 1004096. After
    // that a TThrow without an object is thrown, which script handlers do not catch and Invoke
    // reports as EOutOfMemory.
    if (m_used + bytes > m_limits.MemoryLimit + 4096)
        throw TThrow{nullptr, 0, 0}; // cannot even say why
    auto* rep = static_cast<TExcRep*>(std::malloc(bytes));
    if (!rep)
        throw std::bad_alloc();
    m_used += bytes;
    // The message is a separate heap string that these bytes do not count, so Release deletes it
    // on its own before freeing the object.
    rep->H = TRcHeader{1, TRcKind::rkException, bytes};
    rep->Class = type;
    rep->Message = new std::string(std::move(message));
    rep->Pos = {};
    rep->Placed = false;
    throw TThrow{rep, 0, 0};
}

// Reports a lack of room as std::bad_alloc rather than as a script exception. When it happens
// inside a host call, CallProgram turns it into EOutOfMemory for the script.
void TVm::CheckRoom(uint64_t bytes) const {
    const uint64_t used = MemoryUsed();
    // The first test keeps the subtraction from wrapping. With a limit of 100 and a request of 30,
    // anything above 70 already in use is refused.
    if (bytes > m_limits.MemoryLimit || used > m_limits.MemoryLimit - bytes)
        throw std::bad_alloc();
}

// The check comes before the addition, so a refused charge leaves the account as it was. Relaxed
// order is enough because the counter guards no other data.
void TVm::Charge(uint64_t bytes) {
    CheckRoom(bytes);
    m_account->Used.fetch_add(bytes, std::memory_order_relaxed);
}

// Failure becomes a script exception, so this belongs where a TThrow can be caught: inside Execute
// or under OutsideScript. The memory is not initialised. The caller writes the header with the
// same byte count, which Release later passes to Free.
void* TVm::Allocate(uint64_t bytes) {
    if (bytes > m_limits.MemoryLimit || MemoryUsed() + bytes > m_limits.MemoryLimit)
        Raise(m_program.EOutOfMemory, "Out of memory");
    void* memory = std::malloc(bytes);
    if (!memory)
        Raise(m_program.EOutOfMemory, "Out of memory");
    m_used += bytes;
    return memory;
}

// The count must be the one given to Allocate, otherwise m_used drifts away from what is really
// held.
void TVm::Free(void* memory, uint64_t bytes) {
    std::free(memory);
    m_used -= bytes;
}

// Returns a string with one reference, owned by the caller, and with undefined characters that the
// caller has to fill. Capacity beyond the length is what ConcatStr later uses to append in place.
TStrRep* TVm::NewString(int64_t length, int64_t capacity) {
    if (length < 0)
        Raise(m_program.ERangeError, "Range check error");
    capacity = std::max(capacity, length);
    // Capacity does not count the terminator. When length equals capacity the closing zero lands
    // one byte past it, which sizeof(TStrRep) has to cover.
    const uint64_t bytes = sizeof(TStrRep) + static_cast<uint64_t>(capacity);
    auto* rep = static_cast<TStrRep*>(Allocate(bytes));
    rep->H = TRcHeader{1, TRcKind::rkString, bytes};
    rep->Len = length;
    rep->Cap = capacity;
    rep->Data[length] = 0;
    return rep;
}

TArrRep* TVm::NewArray(int64_t length, const TLayout* element) {
    if (length < 0)
        Raise(m_program.ERangeError, "Range check error");
    // Both products are checked before use. A length of 2^61 with elements of 8 slots would wrap
    // to 0 slots and pass as a tiny array; the overflow check turns it into EOutOfMemory instead.
    uint64_t slots = 0, bytes = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(length), static_cast<uint64_t>(element->Slots),
                               &slots) ||
        __builtin_mul_overflow(slots, sizeof(TSlot), &bytes) || bytes > m_limits.MemoryLimit)
        Raise(m_program.EOutOfMemory, "Out of memory");
    bytes += sizeof(TArrRep);
    auto* rep = static_cast<TArrRep*>(Allocate(bytes));
    rep->H = TRcHeader{1, TRcKind::rkArray, bytes};
    rep->Len = length;
    rep->Element = element;
    // Zeroed elements make counted slots nil, so the new array can be released, or be the target
    // of CopyBlock, before anything is stored in it.
    std::memset(rep->Data, 0, slots * sizeof(TSlot));
    return rep;
}

// Drops one reference and leaves the slot nil. The slot is cleared before the object goes, so
// whatever runs during destruction does not find a pointer to a dying object there, and releasing
// the same slot twice is harmless.
void TVm::Release(TSlot& slot) {
    void* p = slot.P;
    slot.P = nullptr;
    if (!p)
        return;
    auto* header = static_cast<TRcHeader*>(p);
    if (--header->Ref > 0)
        return;
    switch (header->Kind) {
    case TRcKind::rkString:
        break;
    case TRcKind::rkArray: {
        auto* rep = static_cast<TArrRep*>(p);
        // Arrays of plain values skip the walk over their elements, so freeing a large integer
        // array costs no more than freeing a small one.
        if (!rep->Element->Managed.empty()) {
            const uint32_t slots = rep->Element->Slots;
            // Managed holds slot numbers within one element. For elements of 3 slots with a
            // counted slot 1, element 2 gives Data[2 * 3 + 1], which is Data[7]. Nested arrays and
            // strings are freed through the recursion.
            for (int64_t i = 0; i < rep->Len; ++i)
                for (uint32_t m : rep->Element->Managed)
                    Release(rep->Data[static_cast<uint64_t>(i) * slots + m]);
        }
        break;
    }
    case TRcKind::rkException:
        delete static_cast<TExcRep*>(p)->Message;
        break;
    case TRcKind::rkVariant: {
        auto* rep = static_cast<TVarRep*>(p);
        // Only these two kinds keep a reference in Value. For the others the slot holds plain bits
        // that must not be followed as a pointer.
        if (rep->Kind == TVarKind::vkString || rep->Kind == TVarKind::vkIntf)
            Release(rep->Value);
        break;
    }
    case TRcKind::rkInterface: {
        // The bytes are read first: giving the program its reference back ends the box's life.
        const uint64_t bytes = header->Bytes;
        static_cast<TIntfRep*>(p)->~TIntfRep();
        Free(p, bytes);
        return;
    }
    }
    Free(p, header->Bytes);
}

// New references are taken before old ones are dropped, because source and target may hold the
// same object and the target's reference could be the last but one. The target must already
// contain valid references or nil, never leftovers.
void TVm::CopyBlock(TSlot* dst, const TSlot* src, const TLayout& layout) {
    if (dst == src)
        return;
    for (uint32_t m : layout.Managed)
        VmAddRef(src[m].P);
    for (uint32_t m : layout.Managed)
        Release(dst[m]);
    std::memcpy(dst, src, layout.Slots * sizeof(TSlot));
}

// Used on both ways out of a routine, Ret and unwinding. The slots are left nil, so the stack area
// holds no stale references afterwards.
void TVm::ReleaseFrame(const TFrame& frame) {
    for (uint32_t m : frame.Routine->Managed) {
        TSlot& slot = frame.Base[m];
        // Most references a frame drops are shared (an argument the caller still holds).
        if (auto* header = static_cast<TRcHeader*>(slot.P); header && header->Ref > 1) {
            --header->Ref;
            slot.P = nullptr;
        } else if (header) {
            Release(slot);
        }
    }
}

// The instruction's offset in m_code is also its index in Positions, since the copied code keeps
// the program's order. A null pc, or one that belongs to other code, falls back to the position of
// the routine, or to an empty one if there is no routine.
TSourcePos TVm::PositionOf(const TFrame& frame, const TInsn* pc) const {
    const auto& code = m_code[static_cast<size_t>(frame.Index)];
    if (!pc || pc < code.data() || pc >= code.data() + code.size())
        return frame.Routine->Routine ? frame.Routine->Routine->Pos : TSourcePos{};
    return frame.Routine->Positions[static_cast<size_t>(pc - code.data())];
}

// The flag is read in Check and in Wait. The outermost Invoke clears it on entry, so a request
// counts for the run in progress and not for a later one.
void TVm::RequestStop() {
    m_stop.store(true, std::memory_order_relaxed);
    // Under the lock, so a Wait between its test and its sleep cannot miss the wake.
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_waitWake.notify_all();
}

// Sleeps for the duration but wakes for a stop request and does not sleep past the deadline. With
// 500 ms asked for and 200 ms left, it sleeps 200 ms and reports the time limit. Both errors are
// marked as stops, which CallProgram passes on in a form the script cannot catch.
void TVm::Wait(std::chrono::milliseconds duration) {
    auto until = std::chrono::steady_clock::now() + duration;
    bool limited = false;
    if (m_hasDeadline && m_deadline < until) {
        until = m_deadline;
        limited = true;
    }
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The predicate is tested before sleeping and after each wake, so a stop already requested
    // returns at once and a spurious wake goes back to sleep.
    const bool stopped = m_waitWake.wait_until(
        lock, until, [this] { return m_stop.load(std::memory_order_relaxed); });
    lock.unlock();
    // A stop request is tested first, so it wins when the deadline passes at the same moment.
    if (stopped)
        throw EPascalRuntimeError("EScriptStopped", kStopRequestText, {}, nullptr, true);
    if (limited)
        throw EPascalRuntimeError("EScriptStopped", kTimeLimitText, {}, nullptr, true);
}

// CallProgram asks the translator for a class name and text for a foreign C++ exception, then
// looks the name up with classByName. The lookup also serves runtime errors that name a class
// without giving its type. Where either yields nothing, the script sees the built-in Exception.
void TVm::SetExceptionTranslation(TExceptionTranslator translator,
                                  std::function<const TType*(std::string_view)> classByName) {
    m_translator = std::move(translator);
    m_classByName = std::move(classByName);
}

// Called when m_ticks runs out. The throws carry no exception object, so script handlers do not
// see them: Stop 2 is a stop request, Stop 1 a used-up budget or time limit. Callers set m_stopPos
// first, because Invoke reports that position.
void TVm::Check() {
    // A chunk is booked when it is finished, so m_ticksSpent lags behind by whatever the current
    // chunk has used.
    m_ticksSpent += static_cast<uint64_t>(m_ticksChunk);
    if (m_stop.load(std::memory_order_relaxed))
        throw TThrow{nullptr, 2, 0};
    if (m_limits.InstructionBudget && m_ticksSpent >= m_limits.InstructionBudget)
        throw TThrow{nullptr, 1, 0};
    if (m_hasDeadline && std::chrono::steady_clock::now() >= m_deadline)
        throw TThrow{nullptr, 1, 0};
    // The last chunk is cut to what is left of the budget. With a budget of 100000 the first chunk
    // is 65536, the second 34464, and the next check finds 100000 spent and stops. The test above
    // guarantees that the difference is positive.
    int64_t chunk = kVmTickChunk;
    if (m_limits.InstructionBudget)
        chunk = std::min<int64_t>(chunk,
                                  static_cast<int64_t>(m_limits.InstructionBudget - m_ticksSpent));
    m_ticksChunk = chunk;
    m_ticks = chunk;
}

// ---- values for the host ------------------------------------------------------------------------

TConstValue TVm::ToValue(const TSlot* slot, const TType* type) {
    // Copies a slot out into a value independent of the script's memory. Types without a branch
    // here, such as dynamic arrays, yield an empty value; CallProgram passes arrays of variants
    // separately.
    if (!type)
        return std::monostate{};
    if (VmIsOrdinalType(type))
        return slot->I;
    if (type->IsFloat())
        return slot->F;
    if (type->IsString())
        return std::string(VmStrData(*slot), static_cast<size_t>(VmStrLen(*slot)));
    if (type->Category == TTypeCategory::tcSet) {
        // A set is four slots of 64 bits, lowest members first. Member 70 is bit 6 of slot[1]. The
        // shift is done unsigned so that bit 63 does not smear its sign.
        TSetBits bits;
        for (int i = 0; i < kMaxSetMembers; ++i)
            if ((static_cast<uint64_t>(slot[i / 64].I) >> (i % 64)) & 1)
                bits.set(static_cast<size_t>(i));
        return bits;
    }
    if (type->Category == TTypeCategory::tcInterface || type->Category == TTypeCategory::tcClass) {
        // Class variables may hold either a host object or a script exception, so the kind in the
        // header is tested before the pointer is used as an interface box.
        const auto* box = static_cast<const TIntfRep*>(slot->P);
        // Exception objects are the script's own and stay inside.
        if (!box || box->H.Kind != TRcKind::rkInterface)
            return THostRef();
        return box->Ref;
    }
    if (type->Category == TTypeCategory::tcVariant)
        return VariantValue(*slot);
    return std::monostate{};
}

void TVm::LoadProc(TSlot* dst, int32_t code, int32_t hops, TSlot* base) {
    // A procedural value takes three slots: the code, the depth of the frame it is bound to, and
    // that frame's stamp. The code is 0 for nil, index + 1 for a script routine and -(index + 1)
    // for a host routine, as CallProc decodes it. Depth -1 with stamp 0 marks a routine that needs
    // no enclosing frame.
    dst[0].I = code;
    dst[1].I = -1;
    dst[2].I = 0;
    if (hops < 0)
        return;
    dst[1].I = INT64_MAX; // no such frame: a call raises rather than run without its link
    const TSlot* link = base;
    // Slot 0 of a frame is its static link, the base of the frame of the enclosing routine.
    // Following it hops times finds the activation whose variables the routine will use.
    for (int i = 0; i < hops; ++i)
        link = static_cast<const TSlot*>(link[0].P);
    // The link is a base address, while the value keeps a depth, so the frame is looked up by
    // address from the innermost out.
    for (size_t depth = m_frames.size(); depth-- > 0;)
        if (m_frames[depth].Base == link) {
            if (m_stamps.size() <= depth)
                m_stamps.resize(depth + 1, 0);
            // The stamp identifies one activation and not just a depth. It is given on first use
            // and then reused, so two values taken from the same activation compare equal. The
            // serial only rises, so a newly stamped frame at the same depth gets a different
            // number and an old value no longer matches.
            if (!m_stamps[depth])
                m_stamps[depth] = ++m_stampSerial;
            // One more than the deepest stamped frame. CallProc refuses depths at or beyond it,
            // which also keeps its read of m_stamps within bounds.
            m_stampLimit = std::max(m_stampLimit, depth + 1);
            dst[1].I = static_cast<int64_t>(depth);
            dst[2].I = m_stamps[depth];
            return;
        }
}

// Serves both the type test and the cast. The test writes 0 or 1 into dst as a plain integer. The
// cast stores a new box, lets nil through as nil, and raises when an existing object has no such
// interface.
void TVm::QueryInterface(TSlot& dst, const TSlot& src, const TType* target, bool test) {
    const auto* box = static_cast<const TIntfRep*>(src.P);
    if (box && box->H.Kind != TRcKind::rkInterface)
        box = nullptr; // an exception object has no interfaces of the program
    THostRef answer;
    // An interface type without a GUID cannot be asked for, so the answer stays empty: the test
    // says no and the cast of a non-nil source fails.
    if (box && target->Interface && target->Interface->Guid)
        answer = box->Ref.Query(*target->Interface->Guid);
    if (test) {
        dst.I = answer ? 1 : 0;
        return;
    }
    // The test is on src.P and not on box, so an exception object raises here instead of quietly
    // becoming nil.
    if (src.P && !answer)
        Raise(m_program.EIntfCastError ? m_program.EIntfCastError : BuiltinTypes().Exception,
              "Interface not supported");
    // The new box is made before dst is released. If the allocation raises, dst keeps its value,
    // and dst may be the same slot as src.
    TIntfRep* cast = NewInterface(std::move(answer));
    Release(dst);
    dst.P = cast;
}

// An empty host reference becomes nil, so a nil test in the script is a plain pointer comparison.
// The box starts with one reference for the caller. The class is recorded only when the caller
// knows one.
TIntfRep* TVm::NewInterface(THostRef ref, const TType* classType) {
    if (!ref)
        return nullptr;
    void* memory = Allocate(sizeof(TIntfRep));
    // Placement new is needed because the box contains a C++ object with its own lifetime. Release
    // calls the destructor by hand for the same reason.
    return new (memory)
        TIntfRep{TRcHeader{1, TRcKind::rkInterface, sizeof(TIntfRep)}, std::move(ref), classType};
}

// Gives null for nil, for other kinds of object and for a box made without a class. The type test
// treats null as no match, while the checked cast raises for it unless the object is nil.
const TType* TVm::ClassOfObject(const void* object) const {
    if (!object)
        return nullptr;
    switch (static_cast<const TRcHeader*>(object)->Kind) {
    case TRcKind::rkException:
        return static_cast<const TExcRep*>(object)->Class;
    case TRcKind::rkInterface:
        return static_cast<const TIntfRep*>(object)->Class;
    default:
        return nullptr;
    }
}

// Creates a host object through the member's own binding or, without one, through the general
// constructor callback. In both cases the object travels as the call's answer, and CallProgram
// boxes it into dst according to the signature's result type.
void TVm::NewObject(TSlot& dst, int64_t member, TSlot* args) {
    const TCodeProgram::THostMember& info = m_program.HostMembers[static_cast<size_t>(member)];
    const std::string refusal = "Class " + info.Class->Name + " cannot be created";
    if (const THostBinding* binding = info.Member->Binding.get()) {
        CallProgram(*info.Signature, args, &dst, [&](std::vector<TConstValue>& values, TConstValue& answer) {
            TCallContext context(*this, binding->Owner, *info.Signature, values, answer);
            binding->Thunk(context);
            // A thunk may return without setting an object. Throwing inside the callback lets
            // CallProgram give up the arguments and turn the refusal into a script exception.
            const auto* made = std::get_if<THostRef>(&answer);
            if (!made || !*made)
                throw std::runtime_error(refusal);
        });
        return;
    }
    if (!m_construct)
        Raise(BuiltinTypes().Exception, refusal);
    CallProgram(*info.Signature, args, &dst,
                [&](std::vector<TConstValue>& values, TConstValue& answer) {
                    THostRef made = m_construct(*info.Class, *info.Member, values);
                    if (!made)
                        throw std::runtime_error(refusal);
                    answer = std::move(made);
                });
}

// Handles method calls as well as property reads and writes on a host object. A nil variable, an
// exception object and an object already freed all end in an access violation before the host is
// touched.
void TVm::CallMember(const TSlot& self, int64_t member, TSlot* args, TSlot* result) {
    const TCodeProgram::THostMember& info = m_program.HostMembers[static_cast<size_t>(member)];
    const auto* box = static_cast<const TIntfRep*>(self.P);
    if (!box || box->H.Kind != TRcKind::rkInterface || box->Freed)
        Raise(m_program.EAccessViolation, "Access violation");
    void* object = box->Ref.Object();
    const THostOps* ops = box->Ref.Ops();
    // A write uses its own binding, so a property with a bound reader but no bound writer falls
    // through to the Ops route for writes.
    if (const THostBinding* binding = (info.Write ? info.Member->WriteBinding : info.Member->Binding).get()) {
        // A var argument written back may drop the box's last reference; the thunk's Self stays.
        const THostRef held = box->Ref;
        CallProgram(*info.Signature, args, result, [&](std::vector<TConstValue>& values, TConstValue& answer) {
            TCallContext context(*this, held, *info.Signature, values, answer);
            binding->Thunk(context);
        });
        return;
    }
    if (!ops || !ops->Member)
        Raise(BuiltinTypes().Exception,
              "Method " + info.Class->Name + "." + info.Member->Name + " is not implemented");
    CallProgram(*info.Signature, args, result,
                [&](std::vector<TConstValue>& values, TConstValue& answer) {
                    if (!info.Write) {
                        ops->Member(object, info.Class, *info.Member, false, values, answer);
                        return;
                    }
                    // For a write the last value is the one being assigned and those before it are
                    // indexes. P[2, 5] := 9 arrives as {2, 5, 9}; the host gets {2, 5} as indexes
                    // and 9 as the value. A write signature therefore has at least one parameter.
                    std::vector<TConstValue> indexes(values.begin(), values.end() - 1);
                    ops->Member(object, info.Class, *info.Member, true, indexes, values.back());
                });
}

void TVm::ObjectClassName(TSlot& dst, const TSlot& object) {
    if (!object.P)
        Raise(m_program.EAccessViolation, "Access violation");
    // The class known to the script comes first. Only a box without one asks the host object for
    // its name.
    const TType* known = ClassOfObject(object.P);
    const auto* header = static_cast<const TRcHeader*>(object.P);
    std::string name = known ? known->Name : std::string();
    if (!known && header->Kind == TRcKind::rkInterface)
        name = static_cast<const TIntfRep*>(object.P)->Ref.ClassName();
    // The name is already copied and the string allocated before dst is released, so dst may be
    // the slot of the object itself, and a failing allocation leaves it unchanged.
    TStrRep* rep = name.empty() ? nullptr : NewString(static_cast<int64_t>(name.size()));
    if (rep)
        std::memcpy(rep->Data, name.data(), name.size());
    Release(dst);
    dst.P = rep;
}

// Ends the host object's life for the script without freeing the box, since other variables may
// still point to it. They find Freed set: CallMember then raises an access violation, and a second
// Free an invalid pointer error.
void TVm::FreeObject(TSlot& self) {
    auto* header = static_cast<TRcHeader*>(self.P);
    if (!header || header->Kind != TRcKind::rkInterface)
        return; // Free on nil does nothing; an exception object goes with its last reference
    auto* box = static_cast<TIntfRep*>(self.P);
    if (box->Freed)
        Raise(m_program.EInvalidPointer ? m_program.EInvalidPointer : BuiltinTypes().Exception,
              "Invalid pointer operation");
    // The flag is set before the reference goes, so code that runs while the host object is given
    // up already sees the box as freed.
    box->Freed = true;
    // The program gets its reference back now; copies in the script see a freed object.
    THostRef gone = std::move(box->Ref);
}

// Writes a host value into a slot that must already hold a valid value of the type, because
// string, variant and object slots release what they had. A value of the wrong kind is not an
// error: it stores the type's zero, empty or nil value.
void TVm::FromValue(TSlot* slot, const TType* type, const TConstValue& value) {
    if (!type)
        return;
    if (VmIsOrdinalType(type)) {
        const auto* i = std::get_if<int64_t>(&value);
        // What the program writes must fit: a narrower ordinal indexes arrays unchecked.
        if (i && (*i < type->Low || *i > type->High))
            Raise(m_program.ERangeError, "Range check error");
        slot->I = i ? *i : 0;
    } else if (type->IsFloat()) {
        if (const auto* d = std::get_if<double>(&value))
            slot->F = *d;
        else if (const auto* i = std::get_if<int64_t>(&value))
            slot->F = static_cast<double>(*i);
        else
            slot->F = 0;
    } else if (type->IsString()) {
        const auto* text = std::get_if<std::string>(&value);
        SetString(*slot, text ? std::string_view(*text) : std::string_view());
    } else if (type->Category == TTypeCategory::tcSet) {
        const auto* bits = std::get_if<TSetBits>(&value);
        // The four words are cleared first because members are added with an or. Member 200 is bit
        // 8 of slot[3].
        for (int w = 0; w < 4; ++w)
            slot[w].I = 0;
        if (bits)
            for (int i = 0; i < kMaxSetMembers; ++i)
                if (bits->test(static_cast<size_t>(i)))
                    slot[i / 64].I |= int64_t(1) << (i % 64);
    } else if (type->Category == TTypeCategory::tcVariant) {
        SetVariant(*slot, value);
    } else if (type->Category == TTypeCategory::tcInterface ||
               type->Category == TTypeCategory::tcClass) {
        const auto* ref = std::get_if<THostRef>(&value);
        const auto* held = static_cast<const TIntfRep*>(slot->P);
        // Keeping the box avoids an allocation when a var argument comes back unchanged, and it
        // keeps the recorded class. The Ops are compared as well as the reference, since the same
        // object may be reached through another set of functions.
        if (ref && held && held->H.Kind == TRcKind::rkInterface && held->Ref == *ref &&
            held->Ref.Ops() == ref->Ops())
            return; // the same object as before keeps its box
        // Only class-typed slots record a class. For interface slots the box keeps null, and its
        // name comes from the host reference.
        TIntfRep* box =
            ref ? NewInterface(*ref, type->Category == TTypeCategory::tcClass ? type : nullptr)
                : nullptr;
        Release(*slot);
        slot->P = box;
    }
}

void TVm::SetString(TSlot& slot, std::string_view text) {
    const auto* held = static_cast<const TStrRep*>(slot.P);
    // A host passing the same text call after call (an event's name) keeps one string.
    if (held && static_cast<size_t>(held->Len) == text.size() &&
        std::memcmp(held->Data, text.data(), text.size()) == 0)
        return;
    TStrRep* rep = nullptr;
    // An empty text is stored as nil rather than as a string of length 0, the form the string
    // handlers also produce.
    if (!text.empty()) {
        rep = NewString(static_cast<int64_t>(text.size()));
        std::memcpy(rep->Data, text.data(), text.size());
    }
    // The old string goes only after the new one is filled, so text may point into the string
    // being replaced.
    Release(slot);
    slot.P = rep;
}

namespace {
// CallProgram steps through the argument block with these widths, so they must match what the
// calling code laid down. For an untyped parameter, a set and an integer the offsets are 0, 2 and
// 6, and the block has 7 slots. The untyped test comes first, since such a parameter takes two
// slots in any mode.
uint32_t VmParamSlots(const TParam& param) {
    if (!param.Type)
        return 2; // untyped: the address and the argument's type
    if (param.Mode == TParamMode::pmVar || param.Mode == TParamMode::pmOut)
        return 1;
    return param.Type->Category == TTypeCategory::tcSet ? 4 : 1;
}
} // namespace

// The type an argument has: the parameter's, or for an untyped one the type passed beside it.
const TType* TVm::ArgType(const TParam& param, const TSlot* at) {
    return param.Type ? param.Type : static_cast<const TType*>(at[1].P);
}

// The common path of calls into the program. It copies the arguments into values, runs work, turns
// what work throws into a TThrow, writes var and out arguments back, releases the counted value
// arguments and stores the answer. The program never sees script slots, so it cannot upset their
// reference counts.
template <class TWork>
void TVm::CallProgram(const TSignature& signature, TSlot* args, TSlot* result, TWork&& work) {
    const auto& params = signature.Params;
    std::vector<TConstValue> values;
    values.reserve(params.size());
    // Up to 16 parameters need no heap allocation for their offsets, and the vector steps in
    // beyond that. The offsets are kept because later passes need them after the block has been
    // walked once.
    uint32_t offsets[16];
    std::vector<uint32_t> moreOffsets;
    if (params.size() > std::size(offsets))
        moreOffsets.resize(params.size());
    uint32_t* offset = moreOffsets.empty() ? offsets : moreOffsets.data();
    uint32_t next = 0;
    // The values of "array of const" arguments, for a thunk's ArgArray.
    std::vector<std::vector<TConstValue>> arrays;
    for (size_t i = 0; i < params.size(); ++i) {
        offset[i] = next;
        // Untyped parameters count as by reference here, because their first slot is an address
        // too. The lambda of the same name further down leaves out untyped const ones, which are
        // read but not written back.
        const bool byRef = params[i].Mode == TParamMode::pmVar ||
                           params[i].Mode == TParamMode::pmOut || !params[i].Type;
        const TSlot* slot = byRef ? static_cast<TSlot*>(args[next].P) : args + next;
        values.push_back(ToValue(slot, ArgType(params[i], args + next)));
        // ToValue gives nothing for a dynamic array, so the elements of an array of variants are
        // unpacked into a list at the parameter's own index. The outer vector is sized only when
        // such a parameter exists. A nil array gives an empty list.
        if (!byRef && params[i].Type->Category == TTypeCategory::tcDynArray &&
            params[i].Type->Element == BuiltinTypes().Variant) {
            arrays.resize(params.size());
            if (const auto* array = static_cast<const TArrRep*>(slot->P))
                for (int64_t e = 0; e < array->Len; ++e)
                    arrays[i].push_back(VariantValue(array->Data[e]));
        }
        next += VmParamSlots(params[i]);
    }
    // A thunk that calls back into the script finds its own values again when that returns.
    struct TArraysScope {
        const std::vector<std::vector<TConstValue>>*& Current;
        const std::vector<std::vector<TConstValue>>* Saved;
        // The previous pointer is restored on a throw as well, so m_callArrays does not keep
        // pointing at the locals of a call that has ended.
        ~TArraysScope() { Current = Saved; }
    } arraysScope{m_callArrays, m_callArrays};
    m_callArrays = arrays.empty() ? nullptr : &arrays;
    auto byRef = [&](size_t i) {
        return params[i].Mode == TParamMode::pmVar || params[i].Mode == TParamMode::pmOut;
    };
    // var and out arguments go back; an untyped const one is read only.
    auto written = [&](size_t i) { return byRef(i); };
    // The call's block gives up its value arguments whatever the program does.
    auto dropArguments = [&] {
        // Release leaves the slot nil, so the arguments given up here are not dropped a second
        // time when the frame is unwound.
        for (size_t i = 0; i < params.size(); ++i)
            if (!byRef(i) && VmIsCounted(params[i].Type))
                Release(args[offset[i]]);
    };
    TConstValue answer;
    try {
        work(values, answer);
    } catch (const EPascalRuntimeError& error) {
        dropArguments();
        // A stop must not be catchable by the script, so it goes on without an exception object.
        // The text tells a stop request (2) from a limit (1). The position is taken here, while
        // m_pc still points at the calling instruction.
        if (error.Stop) {
            m_stopPos = OuterPosition();
            throw TThrow{nullptr, error.Message == kStopRequestText ? 2 : 1, 0};
        }
        // The type carried by the error is preferred, then a lookup by its class name, then the
        // built-in Exception.
        const TType* type = error.ClassType;
        if (!type && m_classByName)
            type = m_classByName(error.ClassName);
        Raise(type ? type : BuiltinTypes().Exception, error.Message);
    } catch (const TVmHaltSignal& halt) {
        // A halt in a script run started by this host call ends the outer run too, with the same
        // exit code.
        dropArguments();
        throw TThrow{nullptr, 3, halt.Code};
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler has to stand before the
        // general one. CheckRoom and Charge report a full memory limit this way.
        dropArguments();
        Raise(m_program.EOutOfMemory, "Out of memory");
    } catch (const std::exception& error) {
        // Whatever else the program throws must not tear through the script's frames.
        dropArguments();
        std::optional<TScriptException> named;
        if (m_translator)
            named = m_translator(error);
        // Without a translator, or when the class name is unknown, the script still gets an
        // Exception. The text is then the translator's if there is one, otherwise what().
        const TType* type = named && m_classByName ? m_classByName(named->ClassName) : nullptr;
        Raise(type ? type : BuiltinTypes().Exception, named ? named->Message : error.what());
    }
    // Reached only when the program returned normally, so after a failure var and out arguments
    // keep their old contents.
    for (size_t i = 0; i < params.size(); ++i) {
        if (written(i))
            FromValue(static_cast<TSlot*>(args[offset[i]].P), ArgType(params[i], args + offset[i]),
                      values[i]);
        else if (VmIsCounted(params[i].Type))
            Release(args[offset[i]]);
    }
    // A null result means the script discards the answer, for example when a function is called as
    // a statement.
    if (result && signature.Result)
        FromValue(result, signature.Result, answer);
}

void TVm::CallHost(int32_t index, TSlot* args, TSlot* result) {
    const TRoutine& routine = *m_program.HostRoutines[static_cast<size_t>(index)];
    // A routine with its own binding bypasses the general dispatcher. The dispatcher is needed
    // only for the unbound ones, so its absence is an error only when such a routine is called.
    if (const THostBinding* binding = routine.Binding.get()) {
        CallProgram(routine.Signature, args, result, [&](std::vector<TConstValue>& values, TConstValue& answer) {
            TCallContext context(*this, binding->Owner, routine.Signature, values, answer);
            binding->Thunk(context);
        });
        return;
    }
    if (!m_host)
        Raise(m_program.EAccessViolation, "Access violation");
    CallProgram(routine.Signature, args, result,
                [&](std::vector<TConstValue>& values, TConstValue& answer) {
                    m_host(*this, routine, values, answer);
                });
}

// Calls an interface method through its binding or through the Invoke function of the object's
// Ops, which finds the method by its slot number. A method that neither can serve raises a script
// exception naming it.
void TVm::CallIntf(const TSlot& self, int64_t method, TSlot* args, TSlot* result) {
    const auto* box = static_cast<const TIntfRep*>(self.P);
    if (!box)
        Raise(m_program.EAccessViolation, "Access violation");
    const TCodeProgram::THostMethod& info = m_program.HostMethods[static_cast<size_t>(method)];
    // The box stays while the method runs: a var argument written back can drop it only after.
    void* object = box->Ref.Object();
    const THostOps* ops = box->Ref.Ops();
    if (const THostBinding* binding = info.Method->Binding.get()) {
        // A var argument written back may drop the box's last reference; the thunk's Self stays.
        const THostRef held = box->Ref;
        CallProgram(info.Method->Signature, args, result, [&](std::vector<TConstValue>& values, TConstValue& answer) {
            TCallContext context(*this, held, info.Method->Signature, values, answer);
            binding->Thunk(context);
        });
        return;
    }
    if (!ops || !ops->Invoke)
        Raise(BuiltinTypes().Exception, "Method " + info.Interface->Name + "." +
                                            info.Method->Name + " is not implemented");
    CallProgram(info.Method->Signature, args, result,
                [&](std::vector<TConstValue>& values, TConstValue& answer) {
                    ops->Invoke(object, info.Interface, info.Slot, values, answer);
                });
}

// ---- running ------------------------------------------------------------------------------------

TSourcePos TVm::OuterPosition() const {
    // m_pc is exact only after a handler has saved it, so this gives the calling instruction when
    // asked from within a host call. With no frame on the stack the position is empty.
    return m_frames.empty() ? TSourcePos{} : PositionOf(m_frames.back(), m_pc);
}

// Sets up storage that can serve many runs of one routine: the argument block, a home for each
// by-reference parameter, and the result. Nothing is resized afterwards, because Args contains
// addresses inside Refs.
std::unique_ptr<TVmCall> TVm::MakeCall(int routineIndex) {
    const TCodeRoutine& routine = *m_program.Routines[static_cast<size_t>(routineIndex)];
    auto call = std::make_unique<TVmCall>();
    call->Routine = routineIndex;
    call->Args.assign(routine.ArgSlots, TSlot{0});
    // By-reference parameter i lives at Refs[i * 4]. Four slots each are enough for a set, and the
    // fixed stride saves a table of offsets.
    call->Refs.assign(routine.Params.size() * 4, TSlot{0});
    call->Result.assign(routine.ResultLayout ? routine.ResultLayout->Slots : 1, TSlot{0});
    for (size_t i = 0; i < routine.Params.size(); ++i) {
        const TCodeParam& param = routine.Params[i];
        // Parameter slots count from 1, since slot 0 of a frame is the static link, while Args
        // starts with the first argument. Frame slot 3 is therefore Args[2].
        const auto at = static_cast<uint32_t>(param.Slot - 1);
        if (param.ByRef) {
            call->Args[at].P = &call->Refs[i * 4];
            // These are remembered so that Invoke can empty counted out parameters before each
            // run.
            if (VmIsCounted(param.Type) && routine.Routine->Signature.Params[i].Mode == TParamMode::pmOut)
                call->OutCounted.push_back(static_cast<uint32_t>(i));
        } else {
            // Collects the counted slots of value parameters, including those inside larger
            // values. Invoke adds a reference for each and ReleaseCall drops the call's own.
            for (uint32_t m : param.Layout->Managed)
                call->ArgManaged.push_back(at + m);
        }
    }
    return call;
}

// Drops the references owned by the call, not those of a running frame, which Invoke gives a set
// of its own. The slots become nil but the storage stays.
void TVm::ReleaseCall(TVmCall& call) {
    const TCodeRoutine& routine = *m_program.Routines[static_cast<size_t>(call.Routine)];
    for (uint32_t m : call.ArgManaged)
        Release(call.Args[m]);
    for (size_t i = 0; i < routine.Params.size(); ++i)
        if (routine.Params[i].ByRef && VmIsCounted(routine.Params[i].Type))
            Release(call.Refs[i * 4]);
    if (routine.ResultLayout)
        for (uint32_t m : routine.ResultLayout->Managed)
            Release(call.Result[m]);
}

// Each call is a separate heap object, so the returned reference stays valid while more calls are
// prepared. The machine owns it until its destructor.
TVmCall& TVm::PrepareCall(int routineIndex) {
    m_prepared.push_back(MakeCall(routineIndex));
    return *m_prepared.back();
}

// Gives the place where a value belongs: the home in Refs for a by-reference parameter, the
// argument block otherwise. A parameter number out of range throws std::out_of_range from at().
TSlot* TVm::ArgSlot(TVmCall& call, size_t param) {
    const TCodeParam& info =
        m_program.Routines[static_cast<size_t>(call.Routine)]->Params.at(param);
    return info.ByRef ? &call.Refs[param * 4] : &call.Args[static_cast<size_t>(info.Slot - 1)];
}

void TVm::SetArg(TVmCall& call, size_t param, const TConstValue& value) {
    const TCodeParam& info =
        m_program.Routines[static_cast<size_t>(call.Routine)]->Params.at(param);
    OutsideScript([&] { FromValue(ArgSlot(call, param), info.Type, value); });
}

// Skips the conversion through TConstValue and the look at the parameter's type, so the parameter
// has to be a string. Passing the same text again costs a comparison and no allocation.
void TVm::SetArgText(TVmCall& call, size_t param, std::string_view text) {
    OutsideScript([&] { SetString(*ArgSlot(call, param), text); });
}

// Runs slot work while no dispatch loop is there to catch a TThrow, which must not reach the
// program in that form. The exception object's one reference is given back here, since no script
// slot took it over.
template <class TWork> void TVm::OutsideScript(TWork&& work) {
    try {
        work();
    } catch (const TThrow& thrown) {
        if (thrown.Exception) {
            TSlot slot;
            slot.P = thrown.Exception;
            Release(slot);
        }
        throw EPascalRuntimeError("EOutOfMemory", "Out of memory", OuterPosition(),
                                  m_program.EOutOfMemory);
    }
}

// Runs a routine by index with plain values. The call storage is created on first use and kept, so
// repeated runs do not build it again. The returned number is the exit code from Invoke.
int TVm::Run(int routineIndex, std::vector<TConstValue>& args, TConstValue& result) {
    if (m_runCalls.size() <= static_cast<size_t>(routineIndex))
        m_runCalls.resize(static_cast<size_t>(routineIndex) + 1);
    auto& kept = m_runCalls[static_cast<size_t>(routineIndex)];
    if (!kept)
        kept = MakeCall(routineIndex);
    // A routine re-entered from the program while it runs gets storage of its own.
    std::unique_ptr<TVmCall> nested;
    // The address of the heap object is taken, not the reference to the vector element: a nested
    // Run may grow m_runCalls and move its elements, while the call itself stays where it is.
    TVmCall* call = kept.get();
    if (call->Running) {
        nested = MakeCall(routineIndex);
        call = nested.get();
    }
    // Declared after nested, so it is destroyed before it: the references are released while the
    // call's storage still exists. For a kept call the pointer is null and nothing is released.
    struct TNestedGuard {
        TVm& Vm;
        TVmCall* Call;
        ~TNestedGuard() {
            if (Call)
                Vm.ReleaseCall(*Call);
        }
    } nestedGuard{*this, nested.get()};
    const TCodeRoutine& routine = *m_program.Routines[static_cast<size_t>(routineIndex)];
    // Missing arguments get the empty value of their type, so nothing is left over from the
    // previous run. Surplus arguments are ignored.
    for (size_t i = 0; i < routine.Params.size(); ++i)
        SetArg(*call, i, i < args.size() ? args[i] : TConstValue{});
    const int code = Invoke(*call);
    // By-reference parameters are copied back to the caller, also after a halt, since Invoke
    // returns normally then. An error leaves args as they were.
    for (size_t i = 0; i < routine.Params.size() && i < args.size(); ++i)
        if (routine.Params[i].ByRef)
            args[i] = ToValue(&call->Refs[i * 4], routine.Params[i].Type);
    if (routine.ResultLayout && routine.Routine)
        result = ToValue(call->Result.data(), routine.Routine->Signature.Result);
    return code;
}

// Builds the first frame from a prepared call, runs Execute on it and turns what comes out into
// the program's terms: 0 for a normal end, the exit code for a halt, EPascalRuntimeError for the
// rest. It may be entered again from a host call, provided that each level uses a different
// TVmCall.
int TVm::Invoke(TVmCall& call) {
    const TCodeRoutine& routine = *m_program.Routines[static_cast<size_t>(call.Routine)];
    // Tested before the guard exists. Otherwise the guard's destructor would clear Running for the
    // run that is still active.
    if (call.Running)
        throw std::logic_error("a prepared call was invoked while it runs");
    // Restores m_pc as well as the counters, because the inner run moves it and the outer run
    // still needs its own instruction for positions and for finding handlers.
    struct TNestingGuard {
        TVm& Vm;
        TVmCall& Call;
        const TInsn* Pc;
        ~TNestingGuard() {
            --Vm.m_nesting;
            Vm.m_pc = Pc;
            Call.Running = false;
        }
    } guard{*this, call, m_pc};
    ++m_nesting;
    call.Running = true;
    // Taken now, because m_pc will belong to the inner script by the time an error is reported.
    const TSourcePos outerPos = OuterPosition();
    // Each level of script calling host calling script uses native stack, which MaxCallDepth does
    // not measure. The error carries its class, so an outer script can catch it as a normal
    // exception.
    if (m_nesting > m_limits.MaxNativeNesting) {
        const TType* type = m_program.EStackOverflow;
        throw EPascalRuntimeError(type ? type->Name : "EStackOverflow", "Stack overflow", outerPos,
                                  type);
    }
    // Only the outermost run resets the limits. Nested runs share its budget and deadline, so a
    // script cannot gain time by going through the host.
    if (m_nesting == 1) {
        m_stop.store(false, std::memory_order_relaxed);
        m_ticksSpent = 0;
        m_ticksChunk = kVmTickChunk;
        // A budget below the usual chunk shortens the first one. A budget of 1000 brings the first
        // check after 1000 ticks instead of 65536.
        if (m_limits.InstructionBudget)
            m_ticksChunk =
                std::min<int64_t>(m_ticksChunk, static_cast<int64_t>(m_limits.InstructionBudget));
        m_ticks = m_ticksChunk;
        m_hasDeadline = m_limits.TimeLimit.count() > 0;
        if (m_hasDeadline)
            m_deadline = std::chrono::steady_clock::now() + m_limits.TimeLimit;
    }
    // The new frame starts right above the innermost one, using its full FrameSlots, so the
    // temporaries of the script that made the host call are not overwritten.
    TSlot* base =
        m_frames.empty() ? m_stack : m_frames.back().Base + m_frames.back().Routine->FrameSlots;
    // The same two limits are tested for calls within the script. They come before any slot is
    // written, so a refused run leaves the stack unchanged.
    if (base + routine.FrameSlots > m_stack + m_stackSlots ||
        static_cast<int>(m_frames.size()) >= m_limits.MaxCallDepth) {
        const TType* type = m_program.EStackOverflow;
        throw EPascalRuntimeError(type ? type->Name : "EStackOverflow", "Stack overflow", outerPos,
                                  type);
    }
    // The frame gets its own references to the arguments; the call keeps its own for next time.
    base[0].P = nullptr;
    // A few slots each call: a loop costs less than a call into memcpy.
    const TSlot* args = call.Args.data();
    for (uint32_t i = 0; i < routine.ArgSlots; ++i)
        base[1 + i] = args[i];
    // The copies just made are plain bits. This gives the frame a reference of its own for each,
    // which ReleaseFrame drops at the end while the call's stays.
    for (uint32_t m : call.ArgManaged)
        VmAddRef(call.Args[m].P);
    // Locals and temporaries must start as zero or nil: the stack area may hold old contents, and
    // the first assignment or the end of the frame releases what it finds in the counted slots.
    for (uint32_t i = 1 + routine.ArgSlots; i < routine.FrameSlots; ++i)
        base[i].I = 0;
    // Strings and other counted values left in out parameters by the previous run are dropped, so
    // the routine starts with them empty.
    for (uint32_t i : call.OutCounted)
        Release(call.Refs[i * 4]);
    // The previous result is released before the memory is cleared, because clearing alone would
    // lose its references.
    if (routine.ResultLayout) {
        for (uint32_t m : routine.ResultLayout->Managed)
            Release(call.Result[m]);
        std::memset(call.Result.data(), 0, call.Result.size() * sizeof(TSlot));
    }
    const size_t depth = m_frames.size();
    // With a null return address this frame has no calling instruction. Ret stores the result at
    // ReturnBase + 0, the start of call.Result; the -1 tells it there is none to store.
    m_frames.push_back(TFrame{&routine, call.Routine, base, nullptr,
                              routine.ResultSlot >= 0 ? 0 : -1, call.Result.data()});
    try {
        Execute(depth);
    } catch (TThrow& thrown) {
        // At the outermost level a halt is an ordinary end with an exit code. Further in, it has
        // to cross the host's C++ frames first, so it leaves as a TVmHaltSignal.
        if (thrown.Stop == 3) {
            if (m_nesting > 1)
                throw TVmHaltSignal{thrown.HaltCode};
            return thrown.HaltCode;
        }
        // Stops carry no exception object, so the position comes from m_stopPos, set where the
        // stop was noticed.
        if (thrown.Stop) {
            const char* text = thrown.Stop == 2 ? kStopRequestText : kTimeLimitText;
            throw EPascalRuntimeError("EScriptStopped", text, m_stopPos, nullptr, true);
        }
        // This is the case where not even the exception object could be allocated. The position is
        // that of the outer call, since no object recorded a better one.
        if (!thrown.Exception)
            throw EPascalRuntimeError("EOutOfMemory", "Out of memory", outerPos,
                                      m_program.EOutOfMemory);
        TExcRep* rep = thrown.Exception;
        // The name, text and position are copied into the C++ error before the script's object
        // loses its last reference.
        EPascalRuntimeError error(rep->Class ? rep->Class->Name : "Exception", *rep->Message,
                                  rep->Pos, rep->Class);
        TSlot slot;
        slot.P = rep;
        Release(slot);
        throw error;
    }
    return 0;
}

// Runs until the number of frames falls back to entryDepth. Frames below that belong to an outer
// Execute, which is suspended in a host call, and are neither run nor unwound here.
void TVm::Execute(size_t entryDepth) {
#ifdef KV_PASCAL_THREADED
    // Label addresses can be taken only inside the function that contains the labels, which is why
    // the constructor has to ask for the table through a call.
    static const void* const kLabels[] = {
#define OP(name, layout) &&L_##name,
#include "pascal/opcodes.def"
#undef OP
    };
    if (entryDepth == static_cast<size_t>(-1)) {
        m_pc = reinterpret_cast<const TInsn*>(kLabels);
        return;
    }
#define KV_NEXT goto * pc->Handler
#else
#define KV_NEXT goto dispatch
#endif
// pc lives in a local variable for speed, so m_pc is out of date between saves. A handler must
// save it before anything that raises, allocates or calls the host: the catch uses it to find the
// handler and the position.
#define KV_SAVE m_pc = pc
// A loop has to jump backward somewhere, so counting only jumps to the same or an earlier
// instruction is enough to bound loops and keeps forward branches free. The stop position is
// stored before Check, which may throw.
#define KV_JUMP(target)                                                                            \
    do {                                                                                           \
        const TInsn* kvTarget = code + (target);                                                   \
        if (kvTarget <= pc && --m_ticks <= 0) {                                                    \
            KV_SAVE;                                                                               \
            m_stopPos = PositionOf(m_frames.back(), pc);                                           \
            Check();                                                                               \
        }                                                                                          \
        pc = kvTarget;                                                                             \
        KV_NEXT;                                                                                   \
    } while (0)
#define R(x) base[pc->x]
#define KV_RANGE_ERROR()                                                                           \
    do {                                                                                           \
        KV_SAVE;                                                                                   \
        Raise(m_program.ERangeError, "Range check error");                                         \
    } while (0)

    // These are declared outside the try block, so the catch can point them at a handler and the
    // surrounding loop carries on from there.
    TSlot* base = nullptr;
    const TInsn* code = nullptr;
    const TInsn* pc = nullptr;
    // Values of calleeHops from 0 up count static links to follow from the caller's frame, and -1
    // means that the callee gets no link. CallProc uses -2 because its frame is already known.
    int32_t calleeIndex = 0, calleeHops = -1; // of the call being made; -2: calleeLink
    TSlot* calleeLink = nullptr;
    // Needed whenever the top frame changes by return or unwinding. A call sets the same variables
    // directly.
    auto enterTop = [&] {
        const TFrame& top = m_frames.back();
        base = top.Base;
        code = m_code[static_cast<size_t>(top.Index)].data();
    };
    enterTop();
    pc = code;

    // Normal dispatch never comes back to the loop's head. It is passed again only after the catch
    // has chosen a handler, which re-enters the try block at the new pc.
    for (;;) {
        try {
#ifndef KV_PASCAL_THREADED
        dispatch:
            switch (pc->Op) {
#define OP(name, layout)                                                                           \
    case TOpcode::name:                                                                            \
        goto L_##name;
#include "pascal/opcodes.def"
#undef OP
            case TOpcode::Count:
                break;
            }
#endif
            KV_NEXT;

        L_Nop:
            ++pc;
            KV_NEXT;
        L_Jmp:
            KV_JUMP(pc->A);
        L_JmpT:
            if (R(A).I)
                KV_JUMP(pc->B);
            ++pc;
            KV_NEXT;
        L_JmpF:
            if (!R(A).I)
                KV_JUMP(pc->B);
            ++pc;
            KV_NEXT;
// Comparison and branch in one instruction, so a loop condition needs no temporary Boolean. Not
// taken, it falls through to the next instruction.
#define KV_CMPJ(name, op)                                                                          \
    L_##name : if (R(A).I op R(B).I) KV_JUMP(pc->C);                                               \
    ++pc;                                                                                          \
    KV_NEXT;
            KV_CMPJ(JEqI, ==)
            KV_CMPJ(JNeI, !=)
            KV_CMPJ(JLtI, <)
            KV_CMPJ(JLeI, <=)
            KV_CMPJ(JGtI, >)
            KV_CMPJ(JGeI, >=)
#define KV_CMPJK(name, op)                                                                         \
    L_##name : if (R(A).I op pc->K) KV_JUMP(pc->C);                                                \
    ++pc;                                                                                          \
    KV_NEXT;
            KV_CMPJK(JEqIK, ==)
            KV_CMPJK(JNeIK, !=)
            KV_CMPJK(JLtIK, <)
            KV_CMPJK(JLeIK, <=)
            KV_CMPJK(JGtIK, >)
            KV_CMPJK(JGeIK, >=)
        L_ForStepI:
            // The limit is compared before stepping, so a loop up to the largest integer ends
            // without overflowing. With a limit of 3 and a step of 1, a variable at 2 becomes 3
            // and jumps back; at 3 it stays and the loop ends. The steps must hit the limit
            // exactly, and an empty loop has to be skipped before it starts.
            if (R(A).I != R(B).I) {
                R(A).I += pc->K;
                KV_JUMP(pc->C);
            }
            ++pc;
            KV_NEXT;
        L_LoadK:
            R(A).I = pc->K;
            ++pc;
            KV_NEXT;
        L_LoadKStr : {
            // A negative index stands for nil, the empty string. The reference is taken before the
            // old value is released, as the target may already hold this very literal with few
            // others.
            void* rep = pc->B >= 0 ? m_strings[static_cast<size_t>(pc->B)] : nullptr;
            VmAddRef(rep);
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_LoadKBlock : {
            const auto& block = m_program.Blocks[static_cast<size_t>(pc->B)];
            for (int i = 0; i < pc->C; ++i)
                base[pc->A + i].I = block[static_cast<size_t>(i)];
            ++pc;
            KV_NEXT;
        }
        // Copies bits without counting, so it suits only values that are not references. On a
        // counted slot it would leave two owners with one reference; MoveRef and MoveBlock exist
        // for that.
        L_Move:
            R(A) = R(B);
            ++pc;
            KV_NEXT;
        L_MoveRef : {
            void* p = R(B).P;
            // Adding first makes assigning a variable to itself harmless: released first, its only
            // reference would free the object about to be stored.
            VmAddRef(p);
            Release(R(A));
            R(A).P = p;
            ++pc;
            KV_NEXT;
        }
        L_MoveBlock:
            CopyBlock(&R(A), &R(B), *m_program.Layouts[static_cast<size_t>(pc->C)]);
            ++pc;
            KV_NEXT;
        L_LoadGlobal:
            R(A) = m_globals[pc->B];
            ++pc;
            KV_NEXT;
        L_StoreGlobal:
            m_globals[pc->A] = R(B);
            ++pc;
            KV_NEXT;
        // The stack is allocated once and does not move, so the address stays usable for as long
        // as the frame does.
        L_AddrLocal:
            R(A).P = &R(B);
            ++pc;
            KV_NEXT;
        L_AddrGlobal:
            R(A).P = &m_globals[pc->B];
            ++pc;
            KV_NEXT;
        // Reaches a variable of an enclosing routine: B static links up, then slot C of that
        // frame. B = 1 is the directly enclosing routine.
        L_AddrUp : {
            TSlot* frame = base;
            for (int i = 0; i < pc->B; ++i)
                frame = static_cast<TSlot*>(frame[0].P);
            R(A).P = frame + pc->C;
            ++pc;
            KV_NEXT;
        }
        L_AddrOff:
            R(A).P = static_cast<TSlot*>(R(B).P) + pc->C;
            ++pc;
            KV_NEXT;
        L_AddrStatic : {
            // Taking off the low bound and comparing unsigned checks both ends at once. For
            // array[5..9], K is 5 and K2 is 5: index 7 becomes 2 and passes, while index 4 becomes
            // -1, a huge unsigned number, and raises.
            const uint64_t i = static_cast<uint64_t>(R(C).I - pc->K);
            if (i >= static_cast<uint64_t>(pc->K2))
                KV_RANGE_ERROR();
            R(A).P = static_cast<TSlot*>(R(B).P) + i * static_cast<uint64_t>(pc->D);
            ++pc;
            KV_NEXT;
        }
        L_AddrDyn : {
            auto* rep = static_cast<TArrRep*>(R(B).P);
            const auto i = static_cast<uint64_t>(R(C).I);
            // Nil is an array without elements, so no index is valid for it. The unsigned
            // comparison also refuses negative indexes. D is the element's width in slots.
            if (!rep || i >= static_cast<uint64_t>(rep->Len))
                KV_RANGE_ERROR();
            R(A).P = rep->Data + i * static_cast<uint64_t>(pc->D);
            ++pc;
            KV_NEXT;
        }
        // The short form for elements of one uncounted slot: there is no stride and no reference
        // to take.
        L_LoadDyn : {
            auto* rep = static_cast<TArrRep*>(R(B).P);
            const auto i = static_cast<uint64_t>(R(C).I);
            if (!rep || i >= static_cast<uint64_t>(rep->Len))
                KV_RANGE_ERROR();
            R(A) = rep->Data[i];
            ++pc;
            KV_NEXT;
        }
        L_StoreDyn : {
            auto* rep = static_cast<TArrRep*>(R(A).P);
            const auto i = static_cast<uint64_t>(R(B).I);
            if (!rep || i >= static_cast<uint64_t>(rep->Len))
                KV_RANGE_ERROR();
            // Writes into the array itself, so other variables holding the same array see the
            // change. Strings differ: StrSetChar copies a shared one first.
            rep->Data[i] = R(C);
            ++pc;
            KV_NEXT;
        }
        L_LoadInd:
            R(A) = *static_cast<TSlot*>(R(B).P);
            ++pc;
            KV_NEXT;
        L_LoadIndRef : {
            void* p = static_cast<TSlot*>(R(B).P)->P;
            VmAddRef(p);
            Release(R(A));
            R(A).P = p;
            ++pc;
            KV_NEXT;
        }
        L_LoadIndBlock:
            CopyBlock(&R(A), static_cast<TSlot*>(R(B).P),
                      *m_program.Layouts[static_cast<size_t>(pc->C)]);
            ++pc;
            KV_NEXT;
        L_StoreInd:
            *static_cast<TSlot*>(R(A).P) = R(B);
            ++pc;
            KV_NEXT;
        L_StoreIndRef : {
            void* p = R(B).P;
            VmAddRef(p);
            // The new reference was taken above before the old is dropped, so storing a value over
            // itself is harmless.
            Release(*static_cast<TSlot*>(R(A).P));
            static_cast<TSlot*>(R(A).P)->P = p;
            ++pc;
            KV_NEXT;
        }
        L_StoreIndBlock:
            CopyBlock(static_cast<TSlot*>(R(A).P), &R(B),
                      *m_program.Layouts[static_cast<size_t>(pc->C)]);
            ++pc;
            KV_NEXT;
        L_CheckRange:
            if (R(A).I < pc->K || R(A).I > pc->K2)
                KV_RANGE_ERROR();
            ++pc;
            KV_NEXT;
// The operands are copied first, so A may name the same slot as B or C.
#define KV_BIN(name, expr)                                                                         \
    L_##name : {                                                                                   \
        const TSlot x = R(B), y = R(C);                                                            \
        (void)x;                                                                                   \
        (void)y;                                                                                   \
        expr;                                                                                      \
        ++pc;                                                                                      \
        KV_NEXT;                                                                                   \
    }
            // The sums are formed unsigned because signed overflow is undefined in C++. The result
            // wraps: the largest Int64 plus 1 gives the smallest. The Chk forms below also test
            // the result against the inclusive range K to K2 and raise before storing it.
            KV_BIN(AddI, R(A).I = static_cast<int64_t>(static_cast<uint64_t>(x.I) +
                                                       static_cast<uint64_t>(y.I)))
            KV_BIN(SubI, R(A).I = static_cast<int64_t>(static_cast<uint64_t>(x.I) -
                                                       static_cast<uint64_t>(y.I)))
            KV_BIN(MulI, R(A).I = static_cast<int64_t>(static_cast<uint64_t>(x.I) *
                                                       static_cast<uint64_t>(y.I)))
#define KV_BINCHK(name, expr)                                                                      \
    L_##name : {                                                                                   \
        const int64_t r = (expr);                                                                  \
        if (r < pc->K || r > pc->K2)                                                               \
            KV_RANGE_ERROR();                                                                      \
        R(A).I = r;                                                                                \
        ++pc;                                                                                      \
        KV_NEXT;                                                                                   \
    }
            KV_BINCHK(AddIChk, static_cast<int64_t>(static_cast<uint64_t>(R(B).I) +
                                                    static_cast<uint64_t>(R(C).I)))
            KV_BINCHK(SubIChk, static_cast<int64_t>(static_cast<uint64_t>(R(B).I) -
                                                    static_cast<uint64_t>(R(C).I)))
            KV_BINCHK(MulIChk, static_cast<int64_t>(static_cast<uint64_t>(R(B).I) *
                                                    static_cast<uint64_t>(R(C).I)))
            KV_BINCHK(AddIKChk, static_cast<int64_t>(static_cast<uint64_t>(R(B).I) +
                                                     static_cast<uint64_t>(pc->D)))
        L_AddIK:
            R(A).I =
                static_cast<int64_t>(static_cast<uint64_t>(R(B).I) + static_cast<uint64_t>(pc->K));
            ++pc;
            KV_NEXT;
        L_DivI:
        L_ModI : {
            const int64_t x = R(B).I, y = R(C).I;
            // pc is saved only on the failing path, since nothing else in this handler can raise.
            if (y == 0) {
                KV_SAVE;
                Raise(m_program.EDivByZero, "Division by zero");
            }
            const bool div = pc->Op == TOpcode::DivI;
            // Dividing the smallest Int64 by -1 overflows, which is undefined in C++ and traps on
            // some processors. Negating unsigned gives the wrapped value, and the remainder is 0
            // for any x. For other divisors C++ truncates toward zero: -7 div 2 is -3 and the
            // remainder is -1.
            if (y == -1)
                R(A).I = div ? static_cast<int64_t>(0 - static_cast<uint64_t>(x)) : 0;
            else
                R(A).I = div ? x / y : x % y;
            ++pc;
            KV_NEXT;
        }
            // Shift counts are masked to the width, so a 32-bit shift by 33 shifts by 1. Right
            // shifts fill with zeros: Shr32 of -1 by 1 gives 2147483647. Shl32 sign-extends its
            // 32-bit result, so 1 shifted by 31 gives -2147483648. Comparisons leave 1 or 0 in the
            // integer slot.
            KV_BIN(AndI, R(A).I = x.I & y.I)
            KV_BIN(OrI, R(A).I = x.I | y.I)
            KV_BIN(XorI, R(A).I = x.I ^ y.I)
            KV_BIN(Shl32, R(A).I = static_cast<int32_t>(static_cast<uint32_t>(x.I) << (y.I & 31)))
            KV_BIN(Shr32, R(A).I = static_cast<int64_t>(static_cast<uint32_t>(x.I) >> (y.I & 31)))
            KV_BIN(Shl64, R(A).I = static_cast<int64_t>(static_cast<uint64_t>(x.I) << (y.I & 63)))
            KV_BIN(Shr64, R(A).I = static_cast<int64_t>(static_cast<uint64_t>(x.I) >> (y.I & 63)))
            KV_BIN(EqI, R(A).I = x.I == y.I)
            KV_BIN(NeI, R(A).I = x.I != y.I)
            KV_BIN(LtI, R(A).I = x.I < y.I)
            KV_BIN(LeI, R(A).I = x.I <= y.I)
            KV_BIN(GtI, R(A).I = x.I > y.I)
            KV_BIN(GeI, R(A).I = x.I >= y.I)
            KV_BIN(AddF, R(A).F = x.F + y.F)
            KV_BIN(SubF, R(A).F = x.F - y.F)
            KV_BIN(MulF, R(A).F = x.F * y.F)
            KV_BIN(DivF, R(A).F = x.F / y.F)
            KV_BIN(EqF, R(A).I = x.F == y.F)
            KV_BIN(NeF, R(A).I = x.F != y.F)
            KV_BIN(LtF, R(A).I = x.F < y.F)
            KV_BIN(LeF, R(A).I = x.F <= y.F)
            KV_BIN(GtF, R(A).I = x.F > y.F)
            KV_BIN(GeF, R(A).I = x.F >= y.F)
        L_NegI:
            // Done unsigned so the smallest Int64 is defined: it stays itself.
            R(A).I = static_cast<int64_t>(0 - static_cast<uint64_t>(R(B).I));
            ++pc;
            KV_NEXT;
        L_NotI:
            // K is the mask of the operand's width for unsigned types and -1 where the sign has to
            // stay. With K = 255, not 5 gives 250; with -1 it gives -6.
            R(A).I = pc->K == -1 ? ~R(B).I : (~R(B).I & pc->K);
            ++pc;
            KV_NEXT;
        // Cuts a value to K bits and sign-extends it when K2 is set. With 8 bits, 300 becomes 44,
        // and 200 becomes -56 when signed but stays 200 when not. K has to be from 1 to 63, since
        // a shift by 64 is undefined.
        L_WrapInt : {
            const int bits = static_cast<int>(pc->K);
            const uint64_t mask = (uint64_t{1} << bits) - 1;
            uint64_t v = static_cast<uint64_t>(R(B).I) & mask;
            if (pc->K2 && (v >> (bits - 1)) & 1)
                v |= ~mask;
            R(A).I = static_cast<int64_t>(v);
            ++pc;
            KV_NEXT;
        }
        L_NotB:
            R(A).I = !R(B).I;
            ++pc;
            KV_NEXT;
        L_AbsI:
            R(A).I = R(B).I < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(R(B).I)) : R(B).I;
            ++pc;
            KV_NEXT;
        L_NegF:
            R(A).F = -R(B).F;
            ++pc;
            KV_NEXT;
        L_AbsF:
            R(A).F = std::fabs(R(B).F);
            ++pc;
            KV_NEXT;
        L_IToF:
            R(A).F = static_cast<double>(R(B).I);
            ++pc;
            KV_NEXT;
        L_ToSingle:
            // Slots hold doubles, so going through float and back is what gives single precision:
            // 0.1 comes out slightly above 0.1.
            R(A).F = static_cast<double>(static_cast<float>(R(B).F));
            ++pc;
            KV_NEXT;
        L_RoundF:
        L_TruncF : {
            // nearbyint follows the current rounding mode, by default to the nearest even number
            // on a tie: 2.5 gives 2 and 3.5 gives 4.
            const double v =
                pc->Op == TOpcode::RoundF ? std::nearbyint(R(B).F) : std::trunc(R(B).F);
            // The bound is 2^63, exclusive at the top because that value no longer fits an Int64.
            // The condition is written negated so that NaN, for which both comparisons are false,
            // raises as well.
            if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18))
                KV_RANGE_ERROR();
            R(A).I = static_cast<int64_t>(v);
            ++pc;
            KV_NEXT;
        }
        L_FracF:
            // The fraction keeps the sign of the operand: -2.75 gives -0.75.
            R(A).F = R(B).F - std::trunc(R(B).F);
            ++pc;
            KV_NEXT;
        L_IntF:
            R(A).F = std::trunc(R(B).F);
            ++pc;
            KV_NEXT;
        L_SqrtF:
            R(A).F = std::sqrt(R(B).F);
            ++pc;
            KV_NEXT;
        L_ConcatStr : {
            // Saved at once because several of the branches allocate and may raise.
            KV_SAVE;
            const int64_t la = VmStrLen(R(B)), lb = VmStrLen(R(C));
            void* result;
            // With one side empty the other string is shared, not copied. The extra reference is
            // counted before R(A) is released, as both may be the same string.
            if (lb == 0) {
                result = R(B).P;
                VmAddRef(result);
            } else if (la == 0) {
                result = R(C).P;
                VmAddRef(result);
            } else if (pc->A == pc->B && static_cast<TStrRep*>(R(A).P)->H.Ref == 1) {
                // s := s + t on an unshared s appends in place, growing the room geometrically,
                // so building a text piece by piece stays linear.
                auto* own = static_cast<TStrRep*>(R(A).P);
                // A string of 100 characters without spare room that gets one more is moved to a
                // capacity of max(101, 100 + 50 + 16) = 166, so the next 65 single appends need no
                // allocation.
                if (own->Cap < la + lb) {
                    TStrRep* grown = NewString(la, std::max<int64_t>(la + lb, la + la / 2 + 16));
                    std::memcpy(grown->Data, own->Data, static_cast<size_t>(la));
                    std::memcpy(grown->Data + la, VmStrData(R(C)), static_cast<size_t>(lb));
                    grown->Len = la + lb;
                    grown->Data[la + lb] = 0;
                    // Released only after both parts are copied: in s := s + s the right operand
                    // is the same slot and reads from the old string.
                    Release(R(A));
                    R(A).P = grown;
                } else {
                    std::memmove(own->Data + la, VmStrData(R(C)), static_cast<size_t>(lb));
                    own->Len = la + lb;
                    own->Data[la + lb] = 0;
                }
                ++pc;
                KV_NEXT;
            } else {
                // Reached when the target is another variable or the left string is shared. Its
                // other holders must not see the appended text.
                TStrRep* rep = NewString(la + lb);
                std::memcpy(rep->Data, VmStrData(R(B)), static_cast<size_t>(la));
                std::memcpy(rep->Data + la, VmStrData(R(C)), static_cast<size_t>(lb));
                result = rep;
            }
            Release(R(A));
            R(A).P = result;
            ++pc;
            KV_NEXT;
        }
        L_CmpStr : {
            const int64_t la = VmStrLen(R(B)), lb = VmStrLen(R(C));
            // Bytes are compared as unsigned values. On a tie over the common length the shorter
            // string is the smaller, so 'ab' comes before 'abc'.
            int c = std::memcmp(VmStrData(R(B)), VmStrData(R(C)),
                                static_cast<size_t>(std::min(la, lb)));
            if (c == 0)
                c = la < lb ? -1 : la > lb ? 1 : 0;
            bool r = false;
            // D carries the comparison operator, and the default branch stands for greater or
            // equal.
            switch (static_cast<TBinaryOp>(pc->D)) {
            case TBinaryOp::boEqual:
                r = c == 0;
                break;
            case TBinaryOp::boNotEqual:
                r = c != 0;
                break;
            case TBinaryOp::boLess:
                r = c < 0;
                break;
            case TBinaryOp::boLessEqual:
                r = c <= 0;
                break;
            case TBinaryOp::boGreater:
                r = c > 0;
                break;
            default:
                r = c >= 0;
                break;
            }
            R(A).I = r;
            ++pc;
            KV_NEXT;
        }
        L_CharToStr : {
            KV_SAVE;
            TStrRep* rep = NewString(1);
            rep->Data[0] = static_cast<char>(R(B).I);
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_StrGetChar : {
            // Characters count from 1. Index 0 becomes -1, which as an unsigned number is beyond
            // any length, so one test covers both ends.
            const auto i = static_cast<uint64_t>(R(C).I - 1);
            if (i >= static_cast<uint64_t>(VmStrLen(R(B))))
                KV_RANGE_ERROR();
            // Through unsigned char a byte such as 200 reads as 200 and not as -56.
            R(A).I = static_cast<unsigned char>(VmStrData(R(B))[i]);
            ++pc;
            KV_NEXT;
        }
        L_StrSetChar : {
            TSlot& slot = *static_cast<TSlot*>(R(A).P);
            const auto i = static_cast<uint64_t>(R(B).I - 1);
            // The empty string is nil with length 0, so the check also guarantees that slot.P is
            // not null below.
            if (i >= static_cast<uint64_t>(VmStrLen(slot)))
                KV_RANGE_ERROR();
            auto* rep = static_cast<TStrRep*>(slot.P);
            if (rep->H.Ref > 1) { // copy on write: the other holders keep their text
                KV_SAVE;
                TStrRep* copy = NewString(rep->Len);
                std::memcpy(copy->Data, rep->Data, static_cast<size_t>(rep->Len));
                Release(slot);
                slot.P = copy;
                rep = copy;
            }
            rep->Data[i] = static_cast<char>(R(C).I);
            ++pc;
            KV_NEXT;
        }
        L_LenStr:
            R(A).I = VmStrLen(R(B));
            ++pc;
            KV_NEXT;
        L_LenArr:
            R(A).I = R(B).P ? static_cast<TArrRep*>(R(B).P)->Len : 0;
            ++pc;
            KV_NEXT;
        L_SetLenStr : {
            KV_SAVE;
            TSlot& slot = *static_cast<TSlot*>(R(A).P);
            const int64_t length = R(B).I;
            if (length < 0)
                KV_RANGE_ERROR();
            // Always builds a new string, so other holders of the old text are unaffected. 'abc'
            // set to 2 gives 'ab', set to 5 gives 'abc' followed by two zero characters, and set
            // to 0 gives nil.
            TStrRep* rep = nullptr;
            if (length > 0) {
                rep = NewString(length);
                const int64_t keep = std::min(length, VmStrLen(slot));
                std::memcpy(rep->Data, VmStrData(slot), static_cast<size_t>(keep));
                std::memset(rep->Data + keep, 0, static_cast<size_t>(length - keep));
            }
            Release(slot);
            slot.P = rep;
            ++pc;
            KV_NEXT;
        }
        L_SetLenArr : {
            KV_SAVE;
            TSlot& slot = *static_cast<TSlot*>(R(A).P);
            const int64_t length = R(B).I;
            if (length < 0)
                KV_RANGE_ERROR();
            // The element layout comes from the instruction because the old array may be nil and
            // unable to supply it.
            const TLayout* element = m_program.Layouts[static_cast<size_t>(pc->C)].get();
            auto* old = static_cast<TArrRep*>(slot.P);
            TArrRep* rep = length > 0 ? NewArray(length, element) : nullptr;
            if (rep && old) {
                // Kept elements are copied with references of their own, and added ones are zero
                // from NewArray. Even an unchanged length yields a separate array, which ends
                // sharing with other variables.
                const int64_t keep = std::min(length, old->Len);
                for (int64_t i = 0; i < keep; ++i)
                    CopyBlock(rep->Data + i * element->Slots, old->Data + i * element->Slots,
                              *element);
            }
            Release(slot); // a shared array keeps its elements for its other holders
            slot.P = rep;
            ++pc;
            KV_NEXT;
        }
        L_CopyStr : {
            KV_SAVE;
            const int64_t length = VmStrLen(R(B));
            int64_t index = R(C).I, count = R(D).I;
            // A start below 1 is moved to 1 without shortening the count, so index 0 with count 3
            // still gives the first three characters.
            if (index < 1)
                index = 1;
            TStrRep* rep = nullptr;
            if (index <= length && count > 0) {
                // Written as what remains from index on, so a huge count cannot overflow. For
                // 'hello' with index 4 and count 10, min(10, 2) gives 'lo'.
                count = std::min(count, length - index + 1);
                rep = NewString(count);
                std::memcpy(rep->Data, VmStrData(R(B)) + index - 1, static_cast<size_t>(count));
            }
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_CopyArr : {
            KV_SAVE;
            auto* source = static_cast<TArrRep*>(R(B).P);
            const int64_t length = source ? source->Len : 0;
            // Arrays count from 0, unlike strings, so the remainder is length - index without the
            // extra 1.
            int64_t index = R(C).I, count = R(D).I;
            if (index < 0)
                index = 0;
            TArrRep* rep = nullptr;
            if (index < length && count > 0) {
                count = std::min(count, length - index);
                const TLayout* element = source->Element;
                rep = NewArray(count, element);
                for (int64_t i = 0; i < count; ++i)
                    CopyBlock(rep->Data + i * element->Slots,
                              source->Data + (index + i) * element->Slots, *element);
            }
            // The source was read before this, so A and B may be the same slot.
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_PosStr : {
            const std::string_view sub(VmStrData(R(B)), static_cast<size_t>(VmStrLen(R(B))));
            const std::string_view text(VmStrData(R(C)), static_cast<size_t>(VmStrLen(R(C))));
            // An empty search text is defined as not found, whereas find would report position 0.
            // Results count from 1, which leaves 0 for not found.
            const size_t found = sub.empty() ? std::string_view::npos : text.find(sub);
            R(A).I = found == std::string_view::npos ? 0 : static_cast<int64_t>(found) + 1;
            ++pc;
            KV_NEXT;
        }
        L_DeleteStr : {
            KV_SAVE;
            TSlot& slot = *static_cast<TSlot*>(R(A).P);
            const int64_t length = VmStrLen(slot);
            const int64_t index = R(B).I;
            int64_t count = R(C).I;
            // A start outside the text or a count of zero or less changes nothing and is no error.
            if (index >= 1 && index <= length && count > 0) {
                count = std::min(count, length - index + 1);
                // For 'hello' with index 2 and count 3, the 1 character before and the 5 - 2 + 1 -
                // 3 = 1 character after remain: 'ho'. When nothing remains the string becomes nil.
                TStrRep* rep = length - count > 0 ? NewString(length - count) : nullptr;
                if (rep) {
                    std::memcpy(rep->Data, VmStrData(slot), static_cast<size_t>(index - 1));
                    std::memcpy(rep->Data + index - 1, VmStrData(slot) + index - 1 + count,
                                static_cast<size_t>(length - index + 1 - count));
                }
                Release(slot);
                slot.P = rep;
            }
            ++pc;
            KV_NEXT;
        }
        L_InsertStr : {
            KV_SAVE;
            TSlot& slot = *static_cast<TSlot*>(R(B).P);
            const int64_t length = VmStrLen(slot), add = VmStrLen(R(A));
            if (add > 0) {
                // Positions are clamped: below 1 inserts in front, beyond the end appends. 'XY'
                // inserted into 'abc' at 2 copies 1 character, then the 2 new ones, then the
                // remaining 3 - 2 + 1 = 2, giving 'aXYbc'.
                int64_t index = std::clamp<int64_t>(R(C).I, 1, length + 1);
                TStrRep* rep = NewString(length + add);
                std::memcpy(rep->Data, VmStrData(slot), static_cast<size_t>(index - 1));
                std::memcpy(rep->Data + index - 1, VmStrData(R(A)), static_cast<size_t>(add));
                std::memcpy(rep->Data + index - 1 + add, VmStrData(slot) + index - 1,
                            static_cast<size_t>(length - index + 1));
                // The inserted text may be the same string as the target, so the old one is given
                // up after all three copies.
                Release(slot);
                slot.P = rep;
            }
            ++pc;
            KV_NEXT;
        }
        L_IntToStr : {
            KV_SAVE;
            // Locals with destructors live in their own function: computed goto may not leave
            // their scope.
            [&] {
                const std::string text = std::to_string(R(B).I);
                TStrRep* rep = NewString(static_cast<int64_t>(text.size()));
                std::memcpy(rep->Data, text.data(), text.size());
                Release(R(A));
                R(A).P = rep;
            }();
            ++pc;
            KV_NEXT;
        }
        L_StrToInt : {
            KV_SAVE;
            R(A).I = [&] {
                const std::string text(VmStrData(R(B)), static_cast<size_t>(VmStrLen(R(B))));
                size_t i = 0;
                // Blanks are skipped in front only. One behind the number is not a digit and makes
                // the conversion fail.
                while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                    ++i;
                bool negative = false;
                if (i < text.size() && (text[i] == '-' || text[i] == '+'))
                    negative = text[i++] == '-';
                int base10 = 10;
                if (i < text.size() && text[i] == '$') {
                    base10 = 16;
                    ++i;
                } else if (i + 1 < text.size() && text[i] == '0' &&
                           (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                    base10 = 16;
                    i += 2;
                }
                // A sign or a hexadecimal prefix without digits leaves nothing to read and is
                // refused.
                bool ok = i < text.size();
                uint64_t value = 0;
                for (; ok && i < text.size(); ++i) {
                    const char c = text[i];
                    int digit = c >= '0' && c <= '9'                   ? c - '0'
                                : base10 == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : base10 == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                       : -1;
                    if (digit < 0)
                        ok = false;
                    else
                        value =
                            value * static_cast<uint64_t>(base10) + static_cast<uint64_t>(digit);
                    // Stopping once the value passes 32 bits keeps the 64-bit accumulator from
                    // wrapping back to an acceptable number on long input.
                    if (value > 0xFFFFFFFFull)
                        ok = false;
                }
                int64_t result =
                    negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
                // Unsigned hexadecimal text is read as a 32-bit pattern, so '$FFFFFFFF' gives -1,
                // while the decimal text of the same value is refused as out of range.
                if (base10 == 16 && !negative && value <= 0xFFFFFFFFull)
                    result = static_cast<int32_t>(static_cast<uint32_t>(value));
                if (!ok || result < INT32_MIN || result > INT32_MAX)
                    Raise(m_program.EConvertError, "\"" + text + "\" is an invalid integer");
                return result;
            }();
            ++pc;
            KV_NEXT;
        }
        L_CaseStr : {
            KV_SAVE;
            const int64_t length = VmStrLen(R(B));
            // An empty source yields nil. The loop does not run then, so rep is never followed.
            TStrRep* rep = length ? NewString(length) : nullptr;
            const char* source = VmStrData(R(B));
            for (int64_t i = 0; i < length; ++i) {
                char c = source[i];
                // D selects upper case when non-zero and lower case otherwise. Only the ASCII
                // letters change, by the fixed distance of 32; other bytes are copied as they are.
                if (pc->D && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
                if (!pc->D && c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 32);
                rep->Data[i] = c;
            }
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_TrimStr : {
            KV_SAVE;
            const char* source = VmStrData(R(B));
            int64_t first = 0, last = VmStrLen(R(B));
            // Control characters count as blanks too. The cast matters: as a signed char, bytes
            // from 128 up would be negative and be trimmed away.
            while (first < last && static_cast<unsigned char>(source[first]) <= ' ')
                ++first;
            while (last > first && static_cast<unsigned char>(source[last - 1]) <= ' ')
                --last;
            TStrRep* rep = last > first ? NewString(last - first) : nullptr;
            if (rep)
                std::memcpy(rep->Data, source + first, static_cast<size_t>(last - first));
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_StringOfChar : {
            KV_SAVE;
            const int64_t count = R(C).I;
            // A count of zero or less gives the empty string instead of a range error.
            TStrRep* rep = count > 0 ? NewString(count) : nullptr;
            if (rep)
                std::memset(rep->Data, static_cast<int>(R(B).I & 0xFF), static_cast<size_t>(count));
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_SetClear:
            for (int i = 0; i < 4; ++i)
                base[pc->A + i].I = 0;
            ++pc;
            KV_NEXT;
        L_SetAdd:
        L_SetRemove : {
            const int64_t m = R(B).I;
            if (m < 0 || m > 255)
                KV_RANGE_ERROR();
            // Member 70 is in word 1, bit 6. The range test above keeps the word number between 0
            // and 3, so the write stays inside the set.
            auto& word = base[pc->A + m / 64].I;
            const int64_t bit = int64_t(1) << (m % 64);
            word = pc->Op == TOpcode::SetAdd ? (word | bit) : (word & ~bit);
            ++pc;
            KV_NEXT;
        }
        L_SetAddRange : {
            const int64_t low = R(B).I, high = R(C).I;
            // A range whose low end exceeds its high end is empty and is not checked at all. For
            // the rest, testing the low end against 0 and the high end against 255 covers the
            // members between.
            if (low <= high) {
                if (low < 0 || high > 255)
                    KV_RANGE_ERROR();
                for (int64_t m = low; m <= high; ++m)
                    base[pc->A + m / 64].I |= int64_t(1) << (m % 64);
            }
            ++pc;
            KV_NEXT;
        }
// All four words are computed before the first is stored, so the target may overlap an operand.
#define KV_SET(name, expr)                                                                         \
    L_##name : {                                                                                   \
        int64_t out[4];                                                                            \
        for (int i = 0; i < 4; ++i) {                                                              \
            const int64_t x = base[pc->B + i].I, y = base[pc->C + i].I;                            \
            out[i] = (expr);                                                                       \
        }                                                                                          \
        for (int i = 0; i < 4; ++i)                                                                \
            base[pc->A + i].I = out[i];                                                            \
        ++pc;                                                                                      \
        KV_NEXT;                                                                                   \
    }
            KV_SET(SetUnion, x | y)
            KV_SET(SetDiff, x & ~y)
            KV_SET(SetInter, x & y)
        L_SetEq:
        L_SetLe : {
            bool r = true;
            for (int i = 0; i < 4; ++i) {
                const int64_t x = base[pc->B + i].I, y = base[pc->C + i].I;
                // Less or equal means subset: no bit of x may be missing in y. For [1, 2] and [1,
                // 2, 3] the words are 6 and 14, and 6 & ~14 is 0.
                r = r && (pc->Op == TOpcode::SetEq ? x == y : (x & ~y) == 0);
            }
            R(A).I = r;
            ++pc;
            KV_NEXT;
        }
        L_SetIn : {
            const int64_t m = R(B).I;
            // A number outside 0 to 255 is simply not a member, whereas adding one raises. The
            // range test runs first, so the word index is valid.
            R(A).I = m >= 0 && m <= 255 &&
                     ((static_cast<uint64_t>(base[pc->C + m / 64].I) >> (m % 64)) & 1);
            ++pc;
            KV_NEXT;
        }
        L_IsNil:
            R(A).I = R(B).P == nullptr;
            ++pc;
            KV_NEXT;
        L_ToVar:
            // The variant handlers do their work in other methods, so pc is saved first to give
            // errors raised there this instruction's position.
            KV_SAVE;
            ToVariant(R(A), R(B), static_cast<TVarKind>(pc->D));
            ++pc;
            KV_NEXT;
        L_FromVar:
            KV_SAVE;
            FromVariant(R(A), R(B), static_cast<TVarKind>(pc->D), pc->K, pc->K2,
                        &m_program.Strings[static_cast<size_t>(pc->C)]);
            ++pc;
            KV_NEXT;
        L_VarOp:
            KV_SAVE;
            VariantBinary(R(A), R(B), R(C), pc->D);
            ++pc;
            KV_NEXT;
        L_VarUnary:
            KV_SAVE;
            VariantUnary(R(A), R(B), pc->D);
            ++pc;
            KV_NEXT;
        L_CallLib:
            KV_SAVE;
            CallLibrary(static_cast<TLibRoutine>(pc->A), &R(B), &R(C));
            ++pc;
            KV_NEXT;
        L_CallExt:
            KV_SAVE;
            // A negative C means that the caller does not want the result, a convention shared
            // with the host and member calls below.
            CallExternal(pc->A, &R(B), pc->C >= 0 ? &R(C) : nullptr);
            ++pc;
            KV_NEXT;
        L_MakeVarArray : {
            KV_SAVE;
            // No elements means nil and a loop that does not run. The elements are single slots
            // taken from C neighbouring slots starting at B.
            TArrRep* array = pc->C > 0 ? NewArray(pc->C, m_program.Layouts[static_cast<size_t>(pc->D)].get())
                                       : nullptr;
            for (int32_t i = 0; i < pc->C; ++i) {
                array->Data[i] = base[pc->B + i];
                // The array gets references of its own; the source slots keep theirs and are
                // released separately.
                VmAddRef(array->Data[i].P);
            }
            Release(R(A));
            R(A).P = array;
            ++pc;
            KV_NEXT;
        }
        L_LoadProc:
            KV_SAVE;
            LoadProc(&R(A), pc->B, pc->C, base);
            ++pc;
            KV_NEXT;
        L_EqProc : {
            const TSlot* a = &R(B);
            const TSlot* b = &R(C);
            // nil equals nil whatever the rest holds; a routine of the outer level has -1 and 0.
            R(A).I = a[0].I == b[0].I && (a[0].I == 0 || (a[1].I == b[1].I && a[2].I == b[2].I));
            ++pc;
            KV_NEXT;
        }
        L_CallProc : {
            const TSlot* value = &R(A);
            // Slot 0 of a procedural value decides the route: -3 is host routine 2, 3 is script
            // routine 2, and 0 is nil, refused below.
            if (value[0].I < 0) {
                KV_SAVE;
                CallHost(static_cast<int32_t>(-value[0].I - 1), &R(B), pc->C >= 0 ? &R(C) : nullptr);
                ++pc;
                KV_NEXT;
            }
            calleeHops = -1;
            if (value[1].I >= 0) {
                // A nested routine runs only inside the run of its enclosing routine it came from.
                const auto depth = static_cast<size_t>(value[1].I);
                // The frame must still be on the stack and carry the stamp recorded in the value.
                // The INT64_MAX that LoadProc leaves for a missing frame fails the first test, and
                // a different activation at the same depth fails the last. The second test keeps
                // the index into m_stamps valid.
                if (depth >= m_frames.size() || depth >= m_stampLimit ||
                    m_stamps[depth] != value[2].I) {
                    KV_SAVE;
                    Raise(m_program.EAccessViolation, "Access violation");
                }
                calleeLink = m_frames[depth].Base;
                calleeHops = -2;
            }
            if (!value[0].I) {
                KV_SAVE;
                Raise(m_program.EAccessViolation, "Access violation");
            }
            calleeIndex = static_cast<int32_t>(value[0].I - 1);
            goto call_script;
        }
        L_CallScript:
            // D is the number of static links between the caller's frame and the one the callee is
            // nested in, or -1 for a routine that needs none.
            calleeIndex = pc->A;
            calleeHops = pc->D;
        call_script : {
            // Calls count as ticks because recursion can run on without a backward jump and would
            // otherwise escape the budget and the stop flag.
            if (--m_ticks <= 0) {
                KV_SAVE;
                m_stopPos = PositionOf(m_frames.back(), pc);
                Check();
            }
            const TCodeRoutine& callee = *m_program.Routines[static_cast<size_t>(calleeIndex)];
            TSlot* next = base + m_frames.back().Routine->FrameSlots;
            // Tested before the new frame is touched, so a refused call leaves the arguments with
            // the caller, whose unwinding releases them.
            if (static_cast<int>(m_frames.size()) >= m_limits.MaxCallDepth ||
                next + callee.FrameSlots > m_stack + m_stackSlots) {
                KV_SAVE;
                Raise(m_program.EStackOverflow, "Stack overflow");
            }
            TSlot* link = nullptr;
            if (calleeHops >= 0) {
                // With 0 hops the callee is nested directly in the caller and links to the
                // caller's frame. With 1 hop both share the same enclosing routine.
                link = base;
                for (int i = 0; i < calleeHops; ++i)
                    link = static_cast<TSlot*>(link[0].P);
            } else if (calleeHops == -2) {
                link = calleeLink;
            }
            next[0].P = link;
            // Arguments move into the new frame (their references with them); the rest starts
            // empty. Frames are small: plain loops beat the library calls here.
            TSlot* args = &R(B);
            for (uint32_t i = 0; i < callee.ArgSlots; ++i) {
                next[1 + i] = args[i];
                // Clearing the caller's copy completes the move. Otherwise both frames would
                // release the same reference.
                args[i].I = 0;
            }
            // Counted locals must be nil from the start, as the first assignment and the end of
            // the frame release whatever they hold.
            for (uint32_t i = 1 + callee.ArgSlots; i < callee.FrameSlots; ++i)
                next[i].I = 0;
            // Keeps what Ret needs: the instruction after the call, the destination slot and the
            // base that slot counts from. A negative C discards the result.
            m_frames.push_back(
                TFrame{&callee, calleeIndex, next, pc + 1, pc->C, base});
            base = next;
            code = m_code[static_cast<size_t>(calleeIndex)].data();
            pc = code;
            KV_NEXT;
        }
        L_CallHost:
            KV_SAVE;
            CallHost(pc->A, &R(B), pc->C >= 0 ? &R(C) : nullptr);
            ++pc;
            KV_NEXT;
        L_CallIntf:
            KV_SAVE;
            CallIntf(R(A), pc->K, &R(B), pc->C >= 0 ? &R(C) : nullptr);
            ++pc;
            KV_NEXT;
        L_IntfAs:
        L_IntfIs:
            KV_SAVE;
            // K holds the address of the target's TType, so the type object must outlive the code
            // that refers to it.
            QueryInterface(R(A), R(B), reinterpret_cast<const TType*>(static_cast<intptr_t>(pc->K)),
                           pc->Op == TOpcode::IntfIs);
            ++pc;
            KV_NEXT;
        L_EqIntf : {
            const auto* a = static_cast<const TIntfRep*>(R(B).P);
            const auto* b = static_cast<const TIntfRep*>(R(C).P);
            // The same host object may sit in several boxes, so the host references are compared,
            // not just the addresses. An empty reference, as in a freed object, equals only its
            // own box, and nil equals nil through the first test.
            R(A).I = a == b || (a && b && a->H.Kind == TRcKind::rkInterface &&
                                b->H.Kind == TRcKind::rkInterface && a->Ref && a->Ref == b->Ref);
            ++pc;
            KV_NEXT;
        }
        L_NewObj:
            KV_SAVE;
            NewObject(R(A), pc->K, &R(B));
            ++pc;
            KV_NEXT;
        L_CallMember:
            KV_SAVE;
            CallMember(R(A), pc->K, &R(B), pc->C >= 0 ? &R(C) : nullptr);
            ++pc;
            KV_NEXT;
        L_FreeObj:
            KV_SAVE;
            FreeObject(R(A));
            ++pc;
            KV_NEXT;
        L_Ret : {
            // A copy, because the frame is popped before its return address is used.
            const TFrame frame = m_frames.back();
            const TCodeRoutine& routine = *frame.Routine;
            // An unwanted result stays in the frame, where ReleaseFrame drops it if it is counted.
            if (routine.ResultSlot >= 0 && frame.ReturnDest >= 0) {
                TSlot* dst = frame.ReturnBase + frame.ReturnDest;
                TSlot* src = frame.Base + routine.ResultSlot;
                const TLayout& layout = *routine.ResultLayout;
                if (layout.Managed.empty() && layout.Slots == 1) {
                    dst[0] = src[0];
                } else {
                    // The result is moved, not copied: the destination gives up its old
                    // references, takes the bits over, and the source slots are set to nil.
                    // Without that last step ReleaseFrame would drop a reference the caller now
                    // owns.
                    for (uint32_t m : layout.Managed)
                        Release(dst[m]);
                    std::memcpy(dst, src, layout.Slots * sizeof(TSlot));
                    for (uint32_t m : layout.Managed)
                        src[m].P = nullptr;
                }
            }
            if (!routine.Managed.empty())
                ReleaseFrame(frame);
            m_frames.pop_back();
            DropStamps();
            // This was the frame Invoke pushed, so control goes back to it. Its ReturnPc is null
            // and must not be dispatched.
            if (m_frames.size() <= entryDepth)
                return;
            enterTop();
            pc = frame.ReturnPc;
            KV_NEXT;
        }
        L_Halt:
            // Without an exception object no script handler applies, so the throw unwinds and
            // releases the frames of this run and reaches Invoke. A negative A means the exit code
            // 0.
            throw TThrow{nullptr, 3, pc->A >= 0 ? static_cast<int>(R(A).I) : 0};
        L_NewExc : {
            KV_SAVE;
            const uint64_t bytes = sizeof(TExcRep);
            // Unlike Raise, this obeys the plain memory limit without the extra margin. The object
            // gets no position yet, since creating an exception does not raise it.
            auto* rep = static_cast<TExcRep*>(Allocate(bytes));
            rep->H = TRcHeader{1, TRcKind::rkException, bytes};
            rep->Class = reinterpret_cast<const TType*>(static_cast<intptr_t>(pc->K));
            rep->Message = new std::string(VmStrData(R(B)), static_cast<size_t>(VmStrLen(R(B))));
            rep->Pos = {};
            rep->Placed = false;
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_ExcMessage : {
            KV_SAVE;
            auto* exception = static_cast<TExcRep*>(R(B).P);
            // Tested because the message is read through the pointer directly; a nil variable
            // raises an access violation in the script.
            if (!exception)
                Raise(m_program.EAccessViolation, "Access violation");
            TStrRep* rep = nullptr;
            if (!exception->Message->empty()) {
                rep = NewString(static_cast<int64_t>(exception->Message->size()));
                std::memcpy(rep->Data, exception->Message->data(), exception->Message->size());
            }
            Release(R(A));
            R(A).P = rep;
            ++pc;
            KV_NEXT;
        }
        L_ExcClassName:
            KV_SAVE;
            ObjectClassName(R(A), R(B));
            ++pc;
            KV_NEXT;
        L_ExcIs : {
            const TType* objectClass = ClassOfObject(R(B).P);
            // Nil and objects without a known class match nothing, so the test gives 0 and raises
            // no error.
            R(A).I = objectClass && InheritsFrom(objectClass, reinterpret_cast<const TType*>(
                                                                  static_cast<intptr_t>(pc->K)));
            ++pc;
            KV_NEXT;
        }
        L_AsClass : {
            void* object = R(B).P;
            const TType* objectClass = ClassOfObject(object);
            // Nil passes the cast unchanged. An object whose class is unknown, or does not descend
            // from the wanted one, raises. The result is another reference to the same object, not
            // a new one.
            if (object && !(objectClass && InheritsFrom(objectClass, reinterpret_cast<const TType*>(
                                                                         static_cast<intptr_t>(pc->K))))) {
                KV_SAVE;
                Raise(m_program.EInvalidCast, "Invalid type cast");
            }
            VmAddRef(object);
            Release(R(A));
            R(A).P = object;
            ++pc;
            KV_NEXT;
        }
        L_Raise : {
            KV_SAVE;
            auto* exception = static_cast<TExcRep*>(R(A).P);
            if (!exception)
                Raise(m_program.EAccessViolation, "Access violation");
            if (exception->H.Kind != TRcKind::rkException)
                Raise(m_program.EInvalidCast, "Invalid type cast"); // only exception objects fly
            // The throw carries a reference of its own, since the slot keeps its reference and is
            // released on its own account. Clearing Placed makes the catch record this raise as
            // the position, even if the object was raised before.
            VmAddRef(exception);
            exception->Placed = false;
            throw TThrow{exception, 0, 0};
        }
        L_Reraise : {
            KV_SAVE;
            auto* exception = static_cast<TExcRep*>(R(A).P);
            if (!exception)
                Raise(m_program.EAccessViolation, "Access violation");
            // Placed is left alone, so the exception keeps the position of its first raise.
            VmAddRef(exception);
            throw TThrow{exception, 0, 0};
        }
        L_EndFinally : {
            // A finally block is shared by several ways of reaching it. The state -1 means an
            // exception is pending; other values pick where to go on from the block's own list of
            // targets.
            const int64_t state = R(A).I;
            if (state < 0) {
                KV_SAVE;
                auto* exception = static_cast<TExcRep*>(R(B).P);
                // The reference moves from the slot into the throw, so the frame's release does
                // not drop it during unwinding.
                R(B).P = nullptr;
                throw TThrow{exception, 0, 0};
            }
            const auto& targets =
                m_frames.back().Routine->FinallyTargets[static_cast<size_t>(pc->C)];
            pc = code + targets[static_cast<size_t>(state)];
            KV_NEXT;
        }
        } catch (TThrow& thrown) {
            // Unwind: the innermost handler covering the failing instruction, frame by frame.
            TExcRep* exception = thrown.Exception;
            // Only the first catch after a raise sets the position, while m_pc still points at the
            // failing instruction. Passing through finally blocks or reraising does not change it.
            if (exception && !exception->Placed) {
                exception->Pos = PositionOf(m_frames.back(), m_pc);
                exception->Placed = true;
            }
            bool handled = false;
            // Stops at this run's own frames. An exception that finds no handler here reaches the
            // outer script through Invoke and CallProgram.
            while (m_frames.size() > entryDepth) {
                TFrame& frame = m_frames.back();
                const TInsn* frameCode = m_code[static_cast<size_t>(frame.Index)].data();
                const auto at = static_cast<int32_t>(m_pc - frameCode);
                // Stops, halts and a lack of memory without an object skip the tables, so neither
                // except nor finally blocks of the script run for them.
                if (!thrown.Stop && exception) {
                    // The first entry that covers the instruction wins, so with nested blocks the
                    // inner one has to stand first in the table. The range includes Start and
                    // excludes End.
                    for (const THandlerEntry& entry : frame.Routine->Handlers) {
                        if (at < entry.Start || at >= entry.End)
                            continue;
                        // The handler's slot takes over the reference the throw carried, after
                        // giving up an older exception left from an earlier pass.
                        Release(frame.Base[entry.ExceptionSlot]);
                        frame.Base[entry.ExceptionSlot].P = exception;
                        // Only entries with a state slot need it set: -1 tells EndFinally to throw
                        // the exception on once the block is done.
                        if (entry.StateSlot >= 0)
                            frame.Base[entry.StateSlot].I = -1;
                        enterTop();
                        pc = frameCode + entry.Handler;
                        handled = true;
                        break;
                    }
                }
                if (handled)
                    break;
                // A copy, because the reference into m_frames ends with pop_back while the return
                // address is still needed.
                const TFrame done = frame;
                ReleaseFrame(done);
                m_frames.pop_back();
                DropStamps();
                // The search goes on at the call instruction itself. ReturnPc is the one after it,
                // which may already lie outside the protected range when the call is the last
                // instruction in it. The entry frame has no caller in this run.
                m_pc = done.ReturnPc ? done.ReturnPc - 1 : nullptr;
            }
            // The original object is thrown on to Invoke. By now the frames of this run are
            // released and popped, so the stack is as it was before Invoke pushed its frame.
            if (!handled)
                throw;
        }
    }
#undef KV_NEXT
#undef KV_SAVE
#undef KV_JUMP
#undef R
#undef KV_RANGE_ERROR
#undef KV_CMPJ
#undef KV_CMPJK
#undef KV_BINCHK
#undef KV_BIN
#undef KV_SET
}

} // namespace kestrova::pascal
