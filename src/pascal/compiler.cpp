// Checked tree to byte code. Every value lives in frame slots: scalars in one, strings, dynamic
// arrays and exception objects as one counted reference, sets in four, records and static arrays
// in their fields' slots laid end to end. Temporaries are slots after the variables; one-slot
// temporaries are reused between statements only for values of the same class (scalar or counted),
// so the routine's table of managed slots stays true for the whole run of the routine.

#include "pascal/compiler.h"
#include "pascal/external_call.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>

namespace kestrova::pascal {

// The table is built by including opcodes.def with OP defined to turn its first argument into a
// string, so the names stand in the order of that list, and the lookup holds only while the values
// of TOpcode follow the same order. A value past the end of the table gives "?" instead of reading
// beyond it.
const char* OpcodeName(TOpcode op) {
    static const char* const kNames[] = {
#define OP(name, layout) #name,
#include "pascal/opcodes.def"
#undef OP
    };
    return static_cast<size_t>(op) < std::size(kNames) ? kNames[static_cast<size_t>(op)] : "?";
}

// One line an instruction: its index, the opcode name, then A, B, C, D and K. After CompileBody
// has patched the jumps their targets are instruction indexes, so a line "3 Jmp 7 0 0 0 0" goes on
// at the line that starts with 7. K2, the handler table and the finally targets are not printed,
// so a checked operation shows its lower limit but not its upper one.
std::string DisassembleRoutine(const TCodeRoutine& routine) {
    std::string out = routine.Name + ":\n";
    for (size_t i = 0; i < routine.Code.size(); ++i) {
        const TInsn& insn = routine.Code[i];
        out += std::to_string(i) + " " + OpcodeName(insn.Op) + " " + std::to_string(insn.A) + " " +
               std::to_string(insn.B) + " " + std::to_string(insn.C) + " " +
               std::to_string(insn.D) + " " + std::to_string(insn.K) + "\n";
    }
    return out;
}

namespace {

// Thrown by Refuse from any depth of the generator and caught in CompileToByteCode, which turns it
// into a message. It does not derive from std::exception, so a handler for that class would not
// see it.
struct TCgRefused {
    TSourcePos Pos;
    std::string Text;
};

// How a value is held: ccScalar is one plain slot, ccRef one slot with a counted reference,
// ccBlock a run of slots copied as a whole. The class decides, for example, whether a nil can be
// loaded as an empty reference.
enum class TCgClass : uint8_t { ccScalar, ccRef, ccBlock };

// Where a variable or a part of one is stored. The meaning of R depends on Kind: for Reg it is the
// frame slot of the value itself, for Global the slot among the globals, for Addr the frame slot
// that holds the address of the value. Mixing up Reg and Addr would read an address as if it were
// the value.
struct TCgPlace {
    enum TKind : uint8_t { Reg, Global, Addr } Kind = Reg;
    int32_t R = 0;
};

// The jump labels of a running loop, and how many try..finally statements were open when it began.
// Break and Continue hand that depth to JumpOut, so just the finally parts opened inside the loop
// run on the way out.
struct TCgLoop {
    int Break = 0, Continue = 0;
    size_t FinallyDepth = 0;
};

// A try..finally whose body is being compiled. JumpOut adds to Pending while the body is emitted,
// and TryFinally turns the entries into jump targets once the finally part has been written.
struct TCgFinally {
    // Tells the end of the finally part where to go on: 0 after a body that ran to its end, n for
    // the jump-out stored as Pending[n - 1].
    int32_t StateSlot = 0;
    int Entry = 0;                               // label of the finally part
    std::vector<std::pair<int, size_t>> Pending; // jump-outs: target label, finally depth there
};

bool CgSameName(std::string_view a, std::string_view b) {
    return TNameEqual{}(a, b);
}

// Walks the checked tree once and appends instructions to the routine R points to. Statements call
// Expr for values, Cond for tests and PlaceOf for storage; Load and Store then pick the opcode
// from the layout. Frame slots are handed out by Temp, Permanent and the argument blocks from one
// counter, m_next, which only grows within a routine. Jumps are emitted with labels and get their
// real targets at the end of CompileBody. Anything the script machine cannot do ends the whole
// compile through Refuse.
class TCodeGen {
public:
    TCodeGen(TCodeProgram& program, const TBoundProgram& bound, const TLibraryLoadLog& libraryLog)
        : P(program), B(bound), m_libraryLog(libraryLog) {
        // These four layouts are shared by all types of their kind and are told apart by pointer:
        // Temp, Load and Store compare with m_scalar and m_ref directly. A second layout object
        // for a plain scalar would therefore be treated as a block. They take the indexes 0 to 3
        // in P.Layouts, in the order they are pushed here.
        auto scalar = std::make_unique<TLayout>();
        m_scalar = scalar.get();
        P.Layouts.push_back(std::move(scalar));
        auto ref = std::make_unique<TLayout>();
        ref->Managed.push_back(0);
        m_ref = ref.get();
        P.Layouts.push_back(std::move(ref));
        // Procedural values and method pointers: the routine (a script routine's number plus
        // one, a program routine's as minus one less, 0 for nil), then for a nested routine the
        // depth and serial of its enclosing routine's frame (-1 and 0 otherwise). The frame is
        // found again by depth and checked by serial, so no pointer lives in script data.
        auto proc = std::make_unique<TLayout>();
        proc->Slots = 3;
        m_proc = proc.get();
        P.Layouts.push_back(std::move(proc));
        // An untyped parameter: the argument's address and its type, so what reaches the program
        // is read and written as what it is.
        auto untyped = std::make_unique<TLayout>();
        untyped->Slots = 2;
        m_untyped = untyped.get();
        P.Layouts.push_back(std::move(untyped));
    }

    // The order matters. Externals are resolved before any code is made, then globals and routine
    // frames get their slots, and the bodies come last, because a body may call a routine declared
    // later or reach a variable of an enclosing one. The bodies themselves could be compiled in
    // another order, since a call needs just what PrepareRoutine filled in.
    void Run() {
        FindRuntimeClasses();
        ResolveExternals();
        // Globals, then every routine's variables, so nested routines know their parents' slots.
        for (const TSymbol* global : B.Globals) {
            const TLayout* layout = Layout(global->Type, global->Pos);
            P.GlobalSlotOf[global] = static_cast<int32_t>(P.GlobalSlots);
            // The managed list of a layout counts from the start of the value, so the global's own
            // slot is added. With the globals i: Integer and s: string, i gets slot 0 and s slot
            // 1, and GlobalManaged ends up as {1}.
            for (uint32_t m : layout->Managed)
                P.GlobalManaged.push_back(P.GlobalSlots + m);
            P.GlobalSlots += layout->Slots;
        }
        // The main block is pushed first, so it is routine 0 and the script routine B.Routines[i]
        // becomes P.Routines[i + 1]. The loop that compiles the bodies depends on that shift by
        // one. The one frame slot is slot 0, which PrepareRoutine also keeps free in the other
        // frames.
        auto main = std::make_unique<TCodeRoutine>();
        main->Name = "main";
        main->Level = -1;
        main->FrameSlots = 1;
        P.Routines.push_back(std::move(main));
        for (const auto& routine : B.Routines)
            PrepareRoutine(*routine);
        for (size_t i = 0; i < B.Routines.size(); ++i) {
            // Code inside a routine runs one level deeper than the routine is declared. A routine
            // of the outermost block has Level 0, and its parameters and locals are found when
            // m_level is 1. The main block is compiled at level 0, the level whose variables
            // VariablePlace looks up as globals.
            CompileBody(*P.Routines[i + 1], B.Routines[i]->Body, B.Routines[i]->Routine->Level + 1);
        }
        CompileBody(*P.Routines[0], B.Main, 0);
    }

private:
    TCodeProgram& P;
    const TBoundProgram& B;
    const TLibraryLoadLog& m_libraryLog;
    const TLayout* m_scalar = nullptr;
    const TLayout* m_ref = nullptr;
    const TLayout* m_proc = nullptr;
    const TLayout* m_untyped = nullptr;
    // Layouts of sets, records and static arrays, built once a type and keyed by the type's
    // address. The layouts themselves belong to P.Layouts; this map just points to them.
    std::unordered_map<const TType*, const TLayout*> m_layouts;
    // Not cleared between routines: a nested routine needs the slot numbers of its parents'
    // variables to build an AddrUp. The keys are symbol addresses, so equal names in different
    // routines do not collide.
    std::unordered_map<const TSymbol*, int32_t> m_localSlot;
    // Filled by With before it compiles the body and read by PlaceOf for beWithSubject. The key is
    // the index the checked tree gave the subject.
    std::unordered_map<int, TCgPlace> m_withPlaces; // with subjects by index

    // The routine being compiled.
    TCodeRoutine* R = nullptr;
    int m_level = 0;
    // The next frame slot that was never handed out. It starts behind the routine's variables, and
    // its last value becomes the size of the frame.
    uint32_t m_next = 0;
    // Slots given back by finished statements. There are two lists because a slot entered in
    // R->Managed is treated as a counted reference for the whole run of the routine, so it must
    // never be reused for a plain number.
    std::vector<int32_t> m_freeScalar, m_freeRef;
    std::vector<std::pair<int32_t, bool>>
        m_stmtTemps; // one-slot temporaries of the running statement
    // The instruction index of each label, -1 until Place has set it. Label numbers are indexes
    // into this list and start again with every routine.
    std::vector<int32_t> m_labels;
    std::vector<std::pair<size_t, int>> m_fixups; // instruction, label (operand chosen by opcode)
    std::vector<TCgLoop> m_loops;
    std::vector<TCgFinally> m_finally;
    // The exception slots of the handlers around the current statement, the innermost last. A
    // raise without an operand takes the last one; an empty list means there is nothing to raise
    // again.
    std::vector<int32_t> m_handlerExc;
    int m_exitLabel = 0;
    // The source position Emit records for the next instruction. Code that emits after compiling
    // operands sets it again, so a run-time error is reported at the operator rather than at an
    // operand.
    TSourcePos m_pos;

    // Ends the compile with the first thing that cannot be translated. Because it never returns,
    // the functions below can end with a call to it and need no result for the refused case. The
    // half-built program is dropped in CompileToByteCode.
    [[noreturn]] void Refuse(TSourcePos pos, std::string text) {
        throw TCgRefused{pos, std::move(text)};
    }

    void FindRuntimeClasses() {
        // The exception types are taken from the scope of the System unit by name. A name that is
        // not found there leaves its pointer null; no message is made for it here.
        const TScope& scope = SystemUnit()->Scope();
        auto find = [&](const char* name) {
            const TSymbol* symbol = scope.Find(name);
            return symbol ? symbol->Type : nullptr;
        };
        P.ERangeError = find("ERangeError");
        P.EDivByZero = find("EDivByZero");
        P.EAccessViolation = find("EAccessViolation");
        P.EConvertError = find("EConvertError");
        P.EOutOfMemory = find("EOutOfMemory");
        P.EStackOverflow = find("EStackOverflow");
        P.EInvalidCast = find("EInvalidCast");
        P.EInvalidPointer = find("EInvalidPointer");
        P.EIntfCastError = find("EIntfCastError");
    }

    // ---- types --------------------------------------------------------------------------------

    static TCgClass ClassOf(const TType* type) {
        // Types not listed count as scalars, also ones for which Layout refuses to make slots. So
        // this answers how a supported value is held, not whether the type is supported.
        // Procedural values are blocks because they take three slots.
        switch (type->Category) {
        case TTypeCategory::tcString:
        case TTypeCategory::tcDynArray:
        case TTypeCategory::tcClass:
        case TTypeCategory::tcInterface:
        case TTypeCategory::tcVariant:
            return TCgClass::ccRef;
        case TTypeCategory::tcSet:
        case TTypeCategory::tcRecord:
        case TTypeCategory::tcStaticArray:
        case TTypeCategory::tcProcedural:
            return TCgClass::ccBlock;
        default:
            return TCgClass::ccScalar;
        }
    }

    // For types with a fixed shape the shared layouts are returned, so that comparing pointers is
    // enough to recognise them. Sets, records and static arrays get a layout of their own, made on
    // first use; records and arrays call back into this method for their parts, and an unsupported
    // field or element type is refused from there with the same position.
    const TLayout* Layout(const TType* type, TSourcePos pos) {
        switch (type->Category) {
        case TTypeCategory::tcInteger:
        case TTypeCategory::tcChar:
        case TTypeCategory::tcBoolean:
        case TTypeCategory::tcEnum:
        case TTypeCategory::tcFloat:
        case TTypeCategory::tcNil:
            return m_scalar;
        case TTypeCategory::tcProcedural:
            return m_proc;
        case TTypeCategory::tcString:
        case TTypeCategory::tcDynArray:
        case TTypeCategory::tcClass:
        case TTypeCategory::tcInterface:
        case TTypeCategory::tcVariant:
            return m_ref;
        case TTypeCategory::tcSet:
        case TTypeCategory::tcRecord:
        case TTypeCategory::tcStaticArray:
            break;
        default:
            Refuse(pos, "Values of type " + TypeName(type) +
                            " are not supported by the script runtime yet");
        }
        if (auto it = m_layouts.find(type); it != m_layouts.end())
            return it->second;
        auto layout = std::make_unique<TLayout>();
        if (type->Category == TTypeCategory::tcSet) {
            // Four words of 64 bits, one bit a member. Const fills the same four words, and no
            // slot of a set is managed.
            layout->Slots = 4;
        } else if (type->Category == TTypeCategory::tcRecord) {
            // A new layout counts one slot, so the sum over the fields has to start from zero. For
            // the fields Integer, string, Double the result is three slots with slot 1 managed. An
            // empty record takes no slots at all.
            layout->Slots = 0;
            for (const auto& field : type->Fields) {
                const TLayout* part = Layout(field.Type, pos);
                for (uint32_t m : part->Managed)
                    layout->Managed.push_back(layout->Slots + m);
                layout->Slots += part->Slots;
            }
        } else {
            const TLayout* part = Layout(type->Element, pos);
            const uint64_t count = type->Index->Count();
            if (count * part->Slots > kDefaultScriptMemoryLimit / 8)
                Refuse(pos, "Data too large");
            layout->Slots = static_cast<uint32_t>(count * part->Slots);
            // The managed slots of the element are repeated for each element. An array of 3
            // records that hold an Integer and a string has 2 slots an element with slot 1
            // managed, which gives 6 slots and the managed slots 1, 3 and 5.
            for (uint64_t i = 0; i < count; ++i)
                for (uint32_t m : part->Managed)
                    layout->Managed.push_back(static_cast<uint32_t>(i * part->Slots + m));
        }
        // The pointer is taken before the layout is moved into the list. It stays valid when the
        // list grows, because only the owning pointers move and not the layouts they own.
        const TLayout* result = layout.get();
        P.Layouts.push_back(std::move(layout));
        m_layouts[type] = result;
        return result;
    }

    // Instructions name a layout by its index, since their operands are numbers. The search is by
    // pointer, so it needs a layout that came from Layout or from the constructor; for a pointer
    // not in the list the answer is 0, the index of the scalar layout.
    int32_t LayoutIndex(const TLayout* layout) {
        for (size_t i = 0; i < P.Layouts.size(); ++i)
            if (P.Layouts[i].get() == layout)
                return static_cast<int32_t>(i);
        return 0;
    }

    // Adds up the slots of the fields before this one, in the same order in which Layout laid them
    // out; the two must stay in step. With the fields Integer, a set and a string, field 2 starts
    // at 1 + 4 = 5, and field 0 starts at 0.
    uint32_t FieldOffset(const TType* record, int field, TSourcePos pos) {
        uint32_t offset = 0;
        for (int i = 0; i < field; ++i)
            offset += Layout(record->Fields[static_cast<size_t>(i)].Type, pos)->Slots;
        return offset;
    }

    // True for any ordinal type whose range is smaller than that of a 64-bit integer, so
    // enumerations, characters and subranges count too, despite the name. Arithmetic is done in 64
    // bits, which is why results for these types need a range check and results for a full Int64
    // have no narrower range to check against.
    static bool IsNarrowInteger(const TType* type) {
        if (!type->IsOrdinal())
            return false;
        return type->Low > INT64_MIN || type->High < INT64_MAX;
    }

    // ---- routines -----------------------------------------------------------------------------

    void PrepareRoutine(const TBoundRoutine& bound) {
        // Lays out the frame before any body is compiled: slot 0, the parameters, the result, the
        // locals, and behind them the temporaries that CompileBody adds. For function F(var a:
        // Integer; s: string): Integer with one Integer local, a is slot 1, s slot 2, the result
        // slot 3 and the local slot 4. ArgSlots is then 2, FrameSlots 5 and the managed list {2}.
        auto code = std::make_unique<TCodeRoutine>();
        code->Name = bound.Routine->Name;
        code->Routine = bound.Routine;
        code->Level = bound.Routine->Level;
        uint32_t next = 1; // slot 0: the frame of the enclosing routine
        for (size_t i = 0; i < bound.Params.size(); ++i) {
            const TSymbol* param = bound.Params[i];
            TCodeParam info;
            info.Slot = static_cast<int32_t>(next);
            info.Type = param->Type;
            info.ByRef = param->Mode == TParamMode::pmVar || param->Mode == TParamMode::pmOut;
            // An untyped parameter is marked by a null Type, whichever way the tree expressed it,
            // and ArgumentsFrom recognises it by that. It counts as passed by reference, so its
            // two slots, address and type, are never listed as managed.
            const bool untyped =
                !param->Type || param->Type->Category == TTypeCategory::tcUntyped;
            if (untyped) {
                info.Type = nullptr;
                info.ByRef = true;
            }
            info.Layout = untyped ? m_untyped : info.ByRef ? m_scalar : Layout(param->Type, param->Pos);
            m_localSlot[param] = info.Slot;
            // A by-reference slot holds an address and not a counted reference, even if the
            // parameter is a string. Listing it as managed would have the machine release an
            // address.
            if (!info.ByRef)
                for (uint32_t m : info.Layout->Managed)
                    code->Managed.push_back(next + m);
            next += info.Layout->Slots;
            code->Params.push_back(info);
        }
        // Slot 0 is no argument, so the block a caller fills is one shorter than the next free
        // slot. A parameter in frame slot n lies at place n - 1 of that block.
        code->ArgSlots = next - 1;
        auto addLocal = [&](const TSymbol* symbol) {
            const TLayout* layout = Layout(symbol->Type, symbol->Pos);
            m_localSlot[symbol] = static_cast<int32_t>(next);
            for (uint32_t m : layout->Managed)
                code->Managed.push_back(next + m);
            next += layout->Slots;
            return layout;
        };
        // The result is an ordinary local as far as the body is concerned. Its slot and layout are
        // kept as well, because exit with a value writes the slot and a caller that ignores the
        // result needs a temporary of that layout.
        if (bound.Result) {
            code->ResultLayout = addLocal(bound.Result);
            code->ResultSlot = m_localSlot[bound.Result];
        }
        for (const TSymbol* local : bound.Locals)
            addLocal(local);
        code->FrameSlots = next;
        // The number is taken before the push, so it is the index the routine is about to get.
        // Calls look it up here, which is why recursion and calls to routines compiled later work.
        P.ByRoutine[bound.Routine] = static_cast<int>(P.Routines.size());
        P.Routines.push_back(std::move(code));
    }

    // Compiles one body into the given routine. Slot counters, free lists and labels belong to a
    // single frame, so they start afresh; the variable slots in m_localSlot are kept on purpose.
    // Exit, and falling off the end, both arrive at the one Ret instruction, and the jumps are
    // patched after it, when every label has its place.
    void CompileBody(TCodeRoutine& routine, const TBoundStmtList& body, int level) {
        R = &routine;
        m_level = level;
        m_next = routine.FrameSlots;
        m_freeScalar.clear();
        m_freeRef.clear();
        m_labels.clear();
        m_fixups.clear();
        m_loops.clear();
        m_finally.clear();
        m_handlerExc.clear();
        m_exitLabel = NewLabel();
        m_pos = routine.Routine ? routine.Routine->Pos : TSourcePos{};
        for (const auto& stmt : body)
            Stmt(*stmt);
        Place(m_exitLabel);
        Emit(TOpcode::Ret);
        // A label's instruction index may be unknown when a jump to it is emitted, so the target
        // is filled in now. Which operand takes it depends on the opcode: Jmp uses A, JmpT and
        // JmpF use B because A is the tested value, and the comparing jumps and ForStepI use C
        // because A and B hold their values. A new jump opcode has to fit one of these three
        // forms.
        for (auto [at, label] : m_fixups) {
            TInsn& insn = R->Code[at];
            const int32_t target = m_labels[static_cast<size_t>(label)];
            switch (insn.Op) {
            case TOpcode::Jmp:
                insn.A = target;
                break;
            case TOpcode::JmpT:
            case TOpcode::JmpF:
                insn.B = target;
                break;
            default:
                insn.C = target;
                break;
            }
        }
        // TryFinally stored label numbers in these tables. They are turned into instruction
        // indexes here, after the last label has been placed.
        for (auto& targets : R->FinallyTargets)
            for (int32_t& target : targets)
                target = m_labels[static_cast<size_t>(target)];
        // Replaces the provisional size from PrepareRoutine, so that temporaries, argument blocks
        // and permanent slots are part of the frame.
        R->FrameSlots = m_next;
    }

    // ---- emitting -----------------------------------------------------------------------------

    size_t Emit(TOpcode op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0,
                int64_t k = 0, int64_t k2 = 0) {
        // Code and Positions grow together, one position for one instruction, so the index of an
        // instruction also finds its source line. Instructions must therefore be added through
        // here and not by pushing to Code directly. The returned index is what EmitJump records
        // for patching.
        R->Code.push_back(TInsn{nullptr, op, a, b, c, d, k, k2});
        R->Positions.push_back(m_pos);
        return R->Code.size() - 1;
    }
    int NewLabel() {
        m_labels.push_back(-1);
        return static_cast<int>(m_labels.size() - 1);
    }
    // The label stands for the instruction emitted next. Two labels placed in a row mean the same
    // spot, and a label at the very end of a body is still valid because CompileBody adds a Ret
    // behind it.
    void Place(int label) {
        m_labels[static_cast<size_t>(label)] = static_cast<int32_t>(R->Code.size());
    }
    // Emits the jump with an empty target and records it for the patching at the end of
    // CompileBody. The parameters a and b are the values to test and k is the constant of the
    // forms that compare with one.
    void EmitJump(TOpcode op, int label, int32_t a = 0, int32_t b = 0, int64_t k = 0) {
        m_fixups.emplace_back(Emit(op, a, b, 0, 0, k), label);
    }
    int32_t Here() const { return static_cast<int32_t>(R->Code.size()); }

    // ---- temporaries --------------------------------------------------------------------------

    int32_t Temp(const TLayout* layout) {
        // One-slot values come from the pool of their kind and go back to it when the enclosing
        // TTempScope ends. A block gets fresh slots at each request and is not reused. A slot is
        // handed out without being cleared, so the caller must write it before reading it.
        if (layout == m_scalar || layout == m_ref) {
            const bool ref = layout == m_ref;
            auto& pool = ref ? m_freeRef : m_freeScalar;
            int32_t slot;
            if (!pool.empty()) {
                slot = pool.back();
                pool.pop_back();
            } else {
                slot = static_cast<int32_t>(m_next++);
                // Entered once, when the slot is first made. A slot taken from the reference pool
                // is in the managed list already, and a second entry would have it released twice.
                if (ref)
                    R->Managed.push_back(static_cast<uint32_t>(slot));
            }
            m_stmtTemps.emplace_back(slot, ref);
            return slot;
        }
        const auto slot = static_cast<int32_t>(m_next);
        for (uint32_t m : layout->Managed)
            R->Managed.push_back(m_next + m);
        m_next += layout->Slots;
        return slot;
    }
    int32_t TempFor(const TType* type, TSourcePos pos) { return Temp(Layout(type, pos)); }
    // A slot that stays the statement's own for the whole routine (handler and finally state).
    int32_t Permanent(const TLayout* layout) {
        const auto slot = static_cast<int32_t>(m_next);
        for (uint32_t m : layout->Managed)
            R->Managed.push_back(m_next + m);
        m_next += layout->Slots;
        return slot;
    }

    // Gives back the one-slot temporaries taken since it was made. Statements nest, and so do the
    // marks: the inner statements of a loop return their own slots, while the limit of a
    // surrounding for stays reserved until the for itself is done. Only temporaries of the routine
    // being compiled may be in the list.
    struct TTempScope {
        TCodeGen& G;
        size_t Mark;
        explicit TTempScope(TCodeGen& g) : G(g), Mark(g.m_stmtTemps.size()) {}
        ~TTempScope() {
            while (G.m_stmtTemps.size() > Mark) {
                auto [slot, ref] = G.m_stmtTemps.back();
                G.m_stmtTemps.pop_back();
                (ref ? G.m_freeRef : G.m_freeScalar).push_back(slot);
            }
        }
    };

    // ---- statements ---------------------------------------------------------------------------

    void Stmts(const TBoundStmtList& list) {
        for (const auto& stmt : list)
            Stmt(*stmt);
    }

    void Stmt(const TBoundStmt& stmt) {
        TTempScope scope(*this);
        m_pos = stmt.Pos;
        switch (stmt.Kind) {
        case TStmtKind::skEmpty:
            break;
        case TStmtKind::skCompound:
            Stmts(stmt.Body);
            break;
        case TStmtKind::skAssign:
            Assign(*stmt.Exprs[0], *stmt.Exprs[1]);
            break;
        case TStmtKind::skCall: {
            const TBoundExpr& call = *stmt.Exprs[0];
            // The call stands as a statement, so its value is not wanted. The result still needs a
            // slot if the routine returns something, and the last argument tells the call code to
            // use a temporary for it.
            Expr(call, -1, true);
            break;
        }
        case TStmtKind::skIf: {
            // Cond jumps to the else label when the condition is false, so the then part follows
            // directly. The jump over the else part is left out if there is none; both labels then
            // mark the same instruction.
            const int elseLabel = NewLabel(), end = NewLabel();
            Cond(*stmt.Exprs[0], false, elseLabel);
            Stmts(stmt.Body);
            if (!stmt.Else.empty())
                EmitJump(TOpcode::Jmp, end);
            Place(elseLabel);
            Stmts(stmt.Else);
            Place(end);
            break;
        }
        case TStmtKind::skWhile: {
            // The test stands behind the body and the loop is entered by a jump to it, so a pass
            // costs one conditional jump and no extra jump back. A condition that is false at the
            // start skips the body. Continue goes to the test, not to the top.
            const int top = NewLabel(), cond = NewLabel(), end = NewLabel();
            EmitJump(TOpcode::Jmp, cond);
            Place(top);
            Loop(stmt.Body, end, cond);
            Place(cond);
            // The statements of the body have moved m_pos on. It is set back so that an error in
            // the condition is reported at the loop statement.
            m_pos = stmt.Pos;
            Cond(*stmt.Exprs[0], true, top);
            Place(end);
            break;
        }
        case TStmtKind::skRepeat: {
            // The body runs before the first test, and the loop goes back to the top while the
            // until condition is still false. Continue has to evaluate the condition too, so it
            // gets the label in front of the test and not the top.
            const int top = NewLabel(), cond = NewLabel(), end = NewLabel();
            Place(top);
            Loop(stmt.Body, end, cond);
            Place(cond);
            m_pos = stmt.Pos;
            Cond(*stmt.Exprs[0], false, top);
            Place(end);
            break;
        }
        case TStmtKind::skFor:
            For(stmt);
            break;
        case TStmtKind::skCase:
            Case(stmt);
            break;
        case TStmtKind::skTryExcept:
            TryExcept(stmt);
            break;
        case TStmtKind::skTryFinally:
            TryFinally(stmt);
            break;
        case TStmtKind::skRaise:
            if (stmt.Exprs.empty()) {
                if (m_handlerExc.empty())
                    Refuse(stmt.Pos, "Re-raise outside an exception handler");
                // Raises the exception kept in the slot of the innermost handler. TryExcept pushes
                // that slot after its body is compiled, so a bare raise inside the try part
                // belongs to an outer handler, or is refused if there is none.
                Emit(TOpcode::Reraise, m_handlerExc.back());
            } else {
                Emit(TOpcode::Raise, Expr(*stmt.Exprs[0]));
            }
            break;
        case TStmtKind::skBreak:
            // Needs a loop on m_loops, which Loop has pushed for the body being compiled. The
            // depth stored with it limits which finally parts are run: a try..finally around the
            // whole loop is not left by a break.
            JumpOut(m_loops.back().Break, m_loops.back().FinallyDepth);
            break;
        case TStmtKind::skContinue:
            JumpOut(m_loops.back().Continue, m_loops.back().FinallyDepth);
            break;
        case TStmtKind::skExit:
            if (!stmt.Exprs.empty()) {
                // The value goes into the result slot before the jump, so the finally parts run
                // after it has been computed. Depth 0 makes JumpOut pass through all open finally
                // parts of the routine.
                const TBoundExpr& value = *stmt.Exprs[0];
                CheckedInto(value, value.Type, R->ResultSlot, R->ResultLayout);
            }
            JumpOut(m_exitLabel, 0);
            break;
        case TStmtKind::skWith:
            With(stmt);
            break;
        }
    }

    // Each subject is found once, before the body: a variable's place (an array it indexes held
    // for the whole body, so the body cannot resize it away), any other value in a temporary.
    void With(const TBoundStmt& stmt) {
        // The subjects are handled from left to right, and each is registered before the next is
        // compiled, so a later subject can refer to an earlier one. The places stay good for the
        // whole body because the temporaries behind them belong to the with statement, whose
        // TTempScope ends after the body.
        for (size_t i = 0; i < stmt.Exprs.size(); ++i) {
            const TBoundExpr& subject = *stmt.Exprs[i];
            TCgPlace place;
            if (IsPlace(subject)) {
                place = PlaceOf(subject, true);
            } else {
                const TLayout* layout = Layout(subject.Type, subject.Pos);
                const int32_t value = layout == m_scalar || layout == m_ref ? Temp(layout)
                                                                             : Permanent(layout);
                Expr(subject, value);
                place = {TCgPlace::Reg, value};
            }
            m_withPlaces[stmt.WithIndex + static_cast<int>(i)] = place;
        }
        Stmts(stmt.Body);
    }

    void Loop(const TBoundStmtList& body, int breakLabel, int continueLabel) {
        // Shared by while, repeat and for. Break and Continue find their labels in the last entry,
        // so the entry must be there exactly while the body is compiled and be gone before the
        // code after it.
        m_loops.push_back(TCgLoop{breakLabel, continueLabel, m_finally.size()});
        Stmts(body);
        m_loops.pop_back();
    }

    // A jump leaving try..finally parts runs each finally part on the way.
    void JumpOut(int target, size_t depth) {
        // The mechanism for break, continue and exit. With no finally part in between it is a
        // plain jump. Otherwise the innermost part is entered with a state that names this jump,
        // and TryFinally calls back here from behind that part to go one step further out. An exit
        // inside two nested try..finally statements passes through the inner part, then the outer
        // one, and then jumps to the exit label.
        if (m_finally.size() <= depth) {
            EmitJump(TOpcode::Jmp, target);
            return;
        }
        TCgFinally& inner = m_finally.back();
        inner.Pending.emplace_back(target, depth);
        // The state is the number of the pending jump counted from 1, because 0 is kept for a body
        // that ended normally.
        Emit(TOpcode::LoadK, inner.StateSlot, 0, 0, 0, static_cast<int64_t>(inner.Pending.size()));
        EmitJump(TOpcode::Jmp, inner.Entry);
    }

    // The stop value is computed once into a temporary that the body cannot reach, so changing the
    // variables it was made from does not move the limit. A control variable in a frame slot is
    // stepped in place; a global one, or one of an enclosing routine, is worked on in a temporary
    // and written back.
    void For(const TBoundStmt& stmt) {
        const TSymbol* variable = stmt.Variable;
        const TCgPlace place = VariablePlace(*variable, stmt.Pos);
        const int32_t limit = Temp(m_scalar);
        const int top = NewLabel(), cont = NewLabel(), end = NewLabel();
        const int64_t step = stmt.Downto ? -1 : 1;
        if (place.Kind == TCgPlace::Reg) {
            const int32_t start = Expr(*stmt.Exprs[0]);
            Expr(*stmt.Exprs[1], limit);
            // The variable is set after the stop value is known, so a stop value that reads the
            // variable still sees its old content. With i = 3, the loop "for i := 1 to i" gets the
            // limit 3.
            Emit(TOpcode::Move, place.R, start);
            // Skips the loop if the range is empty: "for i := 5 to 3" jumps to the end at once.
            // The variable has been given the start value by then.
            EmitJump(stmt.Downto ? TOpcode::JLtI : TOpcode::JGtI, end, place.R, limit);
            Place(top);
            Loop(stmt.Body, end, cont);
            Place(cont);
            m_pos = stmt.Pos;
            EmitJump(TOpcode::ForStepI, top, place.R, limit, step);
        } else {
            const int32_t value = Temp(m_scalar);
            Expr(*stmt.Exprs[0], value);
            Expr(*stmt.Exprs[1], limit);
            Store(place, value, m_scalar);
            EmitJump(stmt.Downto ? TOpcode::JLtI : TOpcode::JGtI, end, value, limit);
            Place(top);
            Loop(stmt.Body, end, cont);
            Place(cont);
            m_pos = stmt.Pos;
            // The body may have written the variable through its storage, so the value is read
            // again and not taken from the temporary.
            Load(place, value, m_scalar);
            // The limit is tested before the step, so the variable is never moved past it. For 1
            // to 3 the body runs with 1, 2 and 3, and at 3 the loop ends without adding. This also
            // keeps a limit at the very end of the integer range from overflowing.
            EmitJump(TOpcode::JEqI, end, value, limit);
            Emit(TOpcode::AddIK, value, value, 0, 0, step);
            Store(place, value, m_scalar);
            EmitJump(TOpcode::Jmp, top);
        }
        Place(end);
    }

    // The code is all the tests in source order, then the else part, then the bodies. The selector
    // is computed once, and the first branch with a matching range wins. If no test jumps, control
    // simply falls into the else part.
    void Case(const TBoundStmt& stmt) {
        const int32_t selector = Expr(*stmt.Exprs[0]);
        const int32_t bound = Temp(m_scalar);
        const int end = NewLabel();
        std::vector<int> bodies;
        for (const auto& branch : stmt.Branches) {
            const int body = NewLabel();
            bodies.push_back(body);
            for (auto [low, high] : branch.Ranges) {
                Emit(TOpcode::LoadK, bound, 0, 0, 0, low);
                if (low == high) {
                    EmitJump(TOpcode::JEqI, body, selector, bound);
                    continue;
                }
                // A selector below the range goes on to the next test; otherwise the same scratch
                // slot is reloaded with the upper end. For 3..5 and the selector 4, the test 4 < 3
                // fails, 5 is loaded, and 4 <= 5 jumps to the body. Single values need just the
                // one comparison above.
                const int next = NewLabel();
                EmitJump(TOpcode::JLtI, next, selector, bound);
                Emit(TOpcode::LoadK, bound, 0, 0, 0, high);
                EmitJump(TOpcode::JLeI, body, selector, bound);
                Place(next);
            }
        }
        Stmts(stmt.Else);
        EmitJump(TOpcode::Jmp, end);
        for (size_t i = 0; i < stmt.Branches.size(); ++i) {
            Place(bodies[i]);
            Stmts(stmt.Branches[i].Body);
            EmitJump(TOpcode::Jmp, end);
        }
        Place(end);
    }

    // The body comes first, followed by a jump over the handlers. The exception slot is permanent
    // because the handler table names it and a re-raise inside nested statements still needs it; a
    // temporary could be reused by one of the handler's own statements.
    void TryExcept(const TBoundStmt& stmt) {
        const int32_t exc = Permanent(m_ref);
        const int32_t start = Here();
        Stmts(stmt.Body);
        const int32_t stop = Here();
        const int after = NewLabel();
        EmitJump(TOpcode::Jmp, after);
        // The entry covers the instructions of the body; the jump at stop and the handlers lie
        // outside, so an exception raised in a handler goes to an outer try. The -1 says there is
        // no finally state. Entries of try statements inside the body were added while it was
        // compiled, so the table lists inner ones before outer ones.
        R->Handlers.push_back(THandlerEntry{start, stop, Here(), exc, -1});
        m_handlerExc.push_back(exc);
        const int32_t test = Permanent(m_scalar);
        if (stmt.Handlers.empty()) {
            Stmts(stmt.Else);
        } else {
            // Handlers are tested in source order and the first class that fits takes the
            // exception, so a general class written first hides the special ones after it. A
            // handler with a variable gets its own reference to the exception object.
            for (const auto& handler : stmt.Handlers) {
                const int next = NewLabel();
                Emit(TOpcode::ExcIs, test, exc, 0, 0,
                     static_cast<int64_t>(reinterpret_cast<intptr_t>(handler.Class)));
                EmitJump(TOpcode::JmpF, next, test);
                if (handler.Variable)
                    Store(VariablePlace(*handler.Variable, stmt.Pos), exc, m_ref);
                Stmts(handler.Body);
                EmitJump(TOpcode::Jmp, after);
                Place(next);
            }
            // If no handler fits and there is no else part, the exception goes on outwards.
            // HasElse is asked and not the list, so an else part without statements still swallows
            // the exception.
            if (stmt.HasElse)
                Stmts(stmt.Else);
            else
                Emit(TOpcode::Reraise, exc);
        }
        m_handlerExc.pop_back();
        Place(after);
    }

    // One copy of the finally part serves three ways in: the normal end of the body, a jump-out
    // and an exception. The state slot and the exception slot tell EndFinally how it was entered
    // and so where to go on. Both are permanent, since the statements of the finally part run
    // between writing and reading them.
    void TryFinally(const TBoundStmt& stmt) {
        TCgFinally fin;
        fin.StateSlot = Permanent(m_scalar);
        fin.Entry = NewLabel();
        const int32_t exc = Permanent(m_ref);
        m_finally.push_back(fin);
        const int32_t start = Here();
        Stmts(stmt.Body);
        const int32_t stop = Here();
        // The entry on the stack is taken back, not the local fin, because JumpOut recorded its
        // pending jumps in the copy on the stack. It is removed before the finally part is
        // compiled, so a jump inside that part leads to the next outer one and not back into
        // itself.
        TCgFinally done = std::move(m_finally.back());
        m_finally.pop_back();
        // Marks a normal end. It stands in front of the entry label, so a jump-out, which arrives
        // at the label with its own number, does not have it overwritten.
        Emit(TOpcode::LoadK, done.StateSlot, 0, 0, 0, 0);
        Place(done.Entry);
        R->Handlers.push_back(THandlerEntry{start, stop, Here(), exc, done.StateSlot});
        Stmts(stmt.Else);
        const int after = NewLabel();
        // The table is indexed by the state: place 0 leads behind the statement and place n to the
        // code for Pending[n - 1]. A body with a break and an exit gives them the states 1 and 2
        // and a table of three targets.
        std::vector<int32_t> targets{after};
        std::vector<int> trampolines;
        for (size_t i = 0; i < done.Pending.size(); ++i) {
            trampolines.push_back(NewLabel());
            targets.push_back(trampolines.back());
        }
        R->FinallyTargets.push_back(targets); // labels now, instructions after CompileBody
        Emit(TOpcode::EndFinally, done.StateSlot, exc,
             static_cast<int32_t>(R->FinallyTargets.size() - 1));
        // Behind the finally part each pending jump is sent on by JumpOut. As this statement is no
        // longer on the stack, that is either a plain jump or the entry of the next outer finally
        // part.
        for (size_t i = 0; i < done.Pending.size(); ++i) {
            Place(trampolines[i]);
            JumpOut(done.Pending[i].first, done.Pending[i].second);
        }
        Place(after);
    }

    // ---- conditions ---------------------------------------------------------------------------

    static bool IsOrdinalCompare(const TBoundExpr& expr) {
        // Tells Cond that a comparison can be fused with its jump. Both sides must be ordinals;
        // strings, floats, sets and references are compared by Binary into a Boolean that is
        // tested afterwards.
        if (expr.Kind != TBoundExprKind::beBinary)
            return false;
        switch (expr.BinaryOp) {
        case TBinaryOp::boEqual:
        case TBinaryOp::boNotEqual:
        case TBinaryOp::boLess:
        case TBinaryOp::boLessEqual:
        case TBinaryOp::boGreater:
        case TBinaryOp::boGreaterEqual:
            return expr.Operands[0]->Type->IsOrdinal() && expr.Operands[1]->Type->IsOrdinal();
        default:
            return false;
        }
    }

    // Jumps to target when the condition equals jumpIf.
    void Cond(const TBoundExpr& expr, bool jumpIf, int target) {
        // Compiles a condition as control flow, so that most tests never create a Boolean value. A
        // not costs no instruction: it just swaps the wanted outcome. And and or are split into
        // their operands, which gives short-circuit evaluation, and whatever is left is evaluated
        // and tested with JmpT or JmpF.
        if (expr.Kind == TBoundExprKind::beUnary && expr.UnaryOp == TUnaryOp::uoNot &&
            expr.Type->Category == TTypeCategory::tcBoolean) {
            Cond(*expr.Operands[0], !jumpIf, target);
            return;
        }
        if (expr.Kind == TBoundExprKind::beBinary &&
            expr.Type->Category == TTypeCategory::tcBoolean &&
            (expr.BinaryOp == TBinaryOp::boAnd || expr.BinaryOp == TBinaryOp::boOr)) {
            const bool isAnd = expr.BinaryOp == TBinaryOp::boAnd;
            if (isAnd != jumpIf) { // and/false or or/true: either operand decides
                Cond(*expr.Operands[0], jumpIf, target);
                Cond(*expr.Operands[1], jumpIf, target);
            } else {
                // Here both operands are needed to reach the target. For an "and" that jumps when
                // true, a false left operand jumps to skip and the right one is never run;
                // otherwise the right operand alone decides.
                const int skip = NewLabel();
                Cond(*expr.Operands[0], !jumpIf, skip);
                Cond(*expr.Operands[1], jumpIf, target);
                Place(skip);
            }
            return;
        }
        if (IsOrdinalCompare(expr)) {
            const int32_t a = Expr(*expr.Operands[0]);
            // A constant on the right that fits 32 bits goes into the jump instruction itself and
            // needs no slot. A constant on the left is not looked for and is loaded like any other
            // value.
            const auto k = SmallConst(*expr.Operands[1]);
            const int32_t b = k ? 0 : Expr(*expr.Operands[1]);
            TBinaryOp op = expr.BinaryOp;
            // To jump when the comparison is false, the opposite one is used: "a < b" becomes "a
            // >= b". For ordinals exactly one of the two holds. With floats both can be false when
            // a NaN is involved, so the swap must not be extended to them.
            if (!jumpIf) {
                switch (op) {
                case TBinaryOp::boEqual:
                    op = TBinaryOp::boNotEqual;
                    break;
                case TBinaryOp::boNotEqual:
                    op = TBinaryOp::boEqual;
                    break;
                case TBinaryOp::boLess:
                    op = TBinaryOp::boGreaterEqual;
                    break;
                case TBinaryOp::boLessEqual:
                    op = TBinaryOp::boGreater;
                    break;
                case TBinaryOp::boGreater:
                    op = TBinaryOp::boLessEqual;
                    break;
                default:
                    op = TBinaryOp::boLess;
                    break;
                }
            }
            TOpcode code = TOpcode::JEqI;
            switch (op) {
            case TBinaryOp::boEqual:
                code = TOpcode::JEqI;
                break;
            case TBinaryOp::boNotEqual:
                code = TOpcode::JNeI;
                break;
            case TBinaryOp::boLess:
                code = TOpcode::JLtI;
                break;
            case TBinaryOp::boLessEqual:
                code = TOpcode::JLeI;
                break;
            case TBinaryOp::boGreater:
                code = TOpcode::JGtI;
                break;
            default:
                code = TOpcode::JGeI;
                break;
            }
            if (k) {
                // The constant form is found by its distance from the register form, so
                // opcodes.def has to list the six constant jumps in the same order as the six
                // register jumps. Inserting an opcode within one group alone would select the
                // wrong comparison.
                code = static_cast<TOpcode>(
                    static_cast<int>(code) +
                    (static_cast<int>(TOpcode::JEqIK) - static_cast<int>(TOpcode::JEqI)));
                EmitJump(code, target, a, 0, *k);
            } else {
                EmitJump(code, target, a, b);
            }
            return;
        }
        const int32_t value = Expr(expr);
        EmitJump(jumpIf ? TOpcode::JmpT : TOpcode::JmpF, target, value);
    }

    // ---- places -------------------------------------------------------------------------------

    TCgPlace VariablePlace(const TSymbol& symbol, TSourcePos pos) {
        // There are three cases: globals have a slot of their own, variables of the running
        // routine are in its frame, and variables of enclosing routines are reached by address. A
        // var or out parameter holds an address in its slot, so its place is that address and not
        // the slot.
        if (symbol.Level == 0) {
            auto it = P.GlobalSlotOf.find(&symbol);
            if (it == P.GlobalSlotOf.end())
                Refuse(pos, "Unknown variable " + symbol.Name);
            return {TCgPlace::Global, it->second};
        }
        auto it = m_localSlot.find(&symbol);
        if (it == m_localSlot.end())
            Refuse(pos, "Unknown variable " + symbol.Name);
        const bool byRef = symbol.VarKind == TVariableKind::vkParam &&
                           (symbol.Mode == TParamMode::pmVar || symbol.Mode == TParamMode::pmOut);
        if (symbol.Level == m_level)
            return byRef ? TCgPlace{TCgPlace::Addr, it->second}
                         : TCgPlace{TCgPlace::Reg, it->second};
        // Walks out by the difference in levels: code at level 3 that uses a variable of level 1
        // goes 2 frames up. If that variable is itself a by-reference parameter, the slot found
        // there holds an address, and one more load is needed to get at the argument.
        const int32_t address = Temp(m_scalar);
        Emit(TOpcode::AddrUp, address, m_level - symbol.Level, it->second);
        if (byRef)
            Emit(TOpcode::LoadInd, address, address);
        return {TCgPlace::Addr, address};
    }

    static bool HasCall(const TBoundExpr& expr) {
        // Looks for calls anywhere in the expression; intrinsics and operators count only through
        // their operands. The test for null is needed because set constructors keep an empty
        // operand where a member has no upper bound.
        switch (expr.Kind) {
        case TBoundExprKind::beCall:
        case TBoundExprKind::beMethodCall:
        case TBoundExprKind::beClassMember:
        case TBoundExprKind::beProcCall:
            return true;
        default:
            break;
        }
        for (const auto& operand : expr.Operands)
            if (operand && HasCall(*operand))
                return true;
        return false;
    }

    // Tells whether the expression names storage, so that PlaceOf can be used on it. An element of
    // a dynamic array always does, even in a function result, because the array is held by
    // reference. A field or a static array element does so only if the record or array around it
    // does. A character of a string does not, and is handled by the callers.
    bool IsPlace(const TBoundExpr& expr) const {
        if (expr.Kind == TBoundExprKind::beVariable || expr.Kind == TBoundExprKind::beWithSubject)
            return true;
        if (expr.Kind == TBoundExprKind::beField)
            return IsPlace(*expr.Operands[0]);
        if (expr.Kind == TBoundExprKind::beIndex) {
            const TTypeCategory base = expr.Operands[0]->Type->Category;
            if (base == TTypeCategory::tcDynArray)
                return true;
            if (base == TTypeCategory::tcStaticArray)
                return IsPlace(*expr.Operands[0]);
        }
        return false;
    }

    // Turns a place into a register that holds its address. An Addr place already has one and
    // costs nothing; the returned slot may then be a by-reference parameter's own slot, so callers
    // must not write to it.
    int32_t AddressOf(const TCgPlace& place) {
        if (place.Kind == TCgPlace::Addr)
            return place.R;
        const int32_t address = Temp(m_scalar);
        Emit(place.Kind == TCgPlace::Reg ? TOpcode::AddrLocal : TOpcode::AddrGlobal, address,
             place.R);
        return address;
    }

    // pin: the array a dynamic index goes through is held while the place is used, so a call
    // that resizes it cannot leave the place dangling.
    TCgPlace PlaceOf(const TBoundExpr& expr, bool pin) {
        switch (expr.Kind) {
        case TBoundExprKind::beVariable:
            return VariablePlace(*expr.Symbol, expr.Pos);
        case TBoundExprKind::beWithSubject:
            return m_withPlaces.at(expr.WithIndex);
        case TBoundExprKind::beField: {
            const TCgPlace base = PlaceOf(*expr.Operands[0], pin);
            const auto offset = static_cast<int32_t>(
                FieldOffset(expr.Operands[0]->Type, expr.FieldIndex, expr.Pos));
            // Inside the frame or the globals the field's slot is known at compile time and no
            // code is made. With a record at frame slot 5, the field at offset 2 is simply frame
            // slot 7. Only a record known by address needs an AddrOff.
            if (base.Kind != TCgPlace::Addr)
                return {base.Kind, base.R + offset};
            if (offset == 0)
                return base;
            const int32_t address = Temp(m_scalar);
            Emit(TOpcode::AddrOff, address, base.R, offset);
            return {TCgPlace::Addr, address};
        }
        case TBoundExprKind::beIndex: {
            const TType* arrayType = expr.Operands[0]->Type;
            const TLayout* element = Layout(arrayType->Element, expr.Pos);
            if (arrayType->Category == TTypeCategory::tcStaticArray) {
                const TCgPlace base = PlaceOf(*expr.Operands[0], pin);
                const TBoundExpr& index = *expr.Operands[1];
                const TType* range = arrayType->Index;
                // A constant index inside the bounds is worked out now. In an array[3..7] with
                // elements of 2 slots, index 5 gives the offset (5 - 3) * 2 = 4. An index outside
                // the bounds is not refused here: it takes the path below, whose instruction
                // carries the lower bound and the count.
                if (index.IsConst() && std::holds_alternative<int64_t>(index.Value)) {
                    const int64_t i = std::get<int64_t>(index.Value);
                    if (i >= range->Low && i <= range->High) {
                        const auto offset = static_cast<int32_t>((i - range->Low) * element->Slots);
                        if (base.Kind != TCgPlace::Addr)
                            return {base.Kind, base.R + offset};
                        const int32_t address = Temp(m_scalar);
                        Emit(TOpcode::AddrOff, address, base.R, offset);
                        return {TCgPlace::Addr, address};
                    }
                }
                const int32_t baseAddress = AddressOf(base);
                const int32_t i = Expr(index);
                const int32_t address = Temp(m_scalar);
                m_pos = expr.Pos;
                Emit(TOpcode::AddrStatic, address, baseAddress, i,
                     static_cast<int32_t>(element->Slots), range->Low,
                     static_cast<int64_t>(range->Count()));
                return {TCgPlace::Addr, address};
            }
            if (arrayType->Category == TTypeCategory::tcDynArray) {
                // With pin the array gets an additional counted reference in a temporary, whatever
                // the index looks like, because the caller keeps the place for longer. Without it
                // the cheaper choice is left to DynArrayRegister.
                const int32_t array = pin ? PinnedArray(*expr.Operands[0])
                                          : DynArrayRegister(*expr.Operands[0], *expr.Operands[1]);
                const int32_t i = Expr(*expr.Operands[1]);
                const int32_t address = Temp(m_scalar);
                m_pos = expr.Pos;
                Emit(TOpcode::AddrDyn, address, array, i, static_cast<int32_t>(element->Slots));
                return {TCgPlace::Addr, address};
            }
            break;
        }
        default:
            break;
        }
        Refuse(expr.Pos, "Variable required");
    }

    int32_t PinnedArray(const TBoundExpr& array) {
        // A destination is passed on purpose. Without one, Expr would hand back the variable's own
        // slot, and no second reference would exist. The temporary stays reserved until the
        // statement ends.
        const int32_t held = Temp(m_ref);
        Expr(array, held);
        return held;
    }

    // The register holding a dynamic array being indexed: the variable itself when it is a local
    // the index cannot change; otherwise a counted copy that keeps the storage alive.
    int32_t DynArrayRegister(const TBoundExpr& array, const TBoundExpr& index) {
        // For a[i] with a local a, the slot of a is used directly. For a[F(i)] a copy is taken,
        // since F may be a nested routine that resizes a before the element is reached.
        if (!HasCall(index) && array.Kind == TBoundExprKind::beVariable &&
            VariableIsRegister(*array.Symbol))
            return m_localSlot[array.Symbol];
        return PinnedArray(array);
    }

    bool VariableIsRegister(const TSymbol& symbol) const {
        // Must agree with the case in which VariablePlace returns a Reg place, because callers
        // take the slot from m_localSlot on the strength of this answer.
        const bool byRef = symbol.VarKind == TVariableKind::vkParam &&
                           (symbol.Mode == TParamMode::pmVar || symbol.Mode == TParamMode::pmOut);
        return symbol.Level != 0 && symbol.Level == m_level && !byRef;
    }

    // Copies a value from its place into frame slot dst. The layout picks the opcode: scalars are
    // copied as they are, references through the counting forms, blocks with the index of their
    // layout so that the managed slots inside are known. Using a scalar form for a reference would
    // leave its count wrong.
    void Load(const TCgPlace& place, int32_t dst, const TLayout* layout) {
        const bool ref = layout == m_ref;
        switch (place.Kind) {
        case TCgPlace::Reg:
            if (place.R == dst)
                return;
            if (layout == m_scalar)
                Emit(TOpcode::Move, dst, place.R);
            else if (ref)
                Emit(TOpcode::MoveRef, dst, place.R);
            else
                Emit(TOpcode::MoveBlock, dst, place.R, LayoutIndex(layout));
            return;
        case TCgPlace::Global:
            // Only scalars have an opcode that reads a global directly. References and blocks fall
            // through to the code below, which takes the address first.
            if (layout == m_scalar) {
                Emit(TOpcode::LoadGlobal, dst, place.R);
                return;
            }
            break;
        case TCgPlace::Addr:
            break;
        }
        const int32_t address = AddressOf(place);
        if (layout == m_scalar)
            Emit(TOpcode::LoadInd, dst, address);
        else if (ref)
            Emit(TOpcode::LoadIndRef, dst, address);
        else
            Emit(TOpcode::LoadIndBlock, dst, address, LayoutIndex(layout));
    }

    void Store(const TCgPlace& place, int32_t src, const TLayout* layout) {
        if (place.Kind == TCgPlace::Reg) {
            // Storing into a frame slot is a load with the roles swapped, so moving a slot onto
            // itself is dropped here as well.
            Load(TCgPlace{TCgPlace::Reg, src}, place.R, layout);
            return;
        }
        if (place.Kind == TCgPlace::Global && layout == m_scalar) {
            Emit(TOpcode::StoreGlobal, place.R, src);
            return;
        }
        const int32_t address = AddressOf(place);
        if (layout == m_scalar)
            Emit(TOpcode::StoreInd, address, src);
        else if (layout == m_ref)
            Emit(TOpcode::StoreIndRef, address, src);
        else
            Emit(TOpcode::StoreIndBlock, address, src, LayoutIndex(layout));
    }

    // ---- assignment ---------------------------------------------------------------------------

    static bool IsComputed(const TBoundExpr& expr) {
        // Picks out the values that may lie outside their own type, because they were calculated
        // in 64 bits. A variable or a constant is expected to fit its type already and gets no
        // check for that reason.
        return expr.Kind == TBoundExprKind::beBinary || expr.Kind == TBoundExprKind::beUnary ||
               (expr.Kind == TBoundExprKind::beIntrinsic && expr.Type->IsInteger());
    }

    // The value into dst (a temporary when dst < 0), range-checked when the value was computed in
    // 64 bits for a narrower ordinal.
    static std::optional<int64_t> SmallConst(const TBoundExpr& expr) {
        // The constant must be an ordinal held as a number within 32 bits. A character constant
        // may be held as text; it gives no value here and is loaded in the ordinary way.
        if (!expr.IsConst() || !expr.Type->IsOrdinal())
            return std::nullopt;
        const auto* value = std::get_if<int64_t>(&expr.Value);
        if (!value || *value < INT32_MIN || *value > INT32_MAX)
            return std::nullopt;
        return *value;
    }

    // Returns the register of the checked value. There are three ways: a sum, difference or
    // product of ordinals uses an opcode with the check built in; other computed values are
    // checked by a separate CheckRange; anything else is taken as it is, since a change of type is
    // a Convert node with its own check. For a Byte b, "b := x + y" becomes one AddIChk with the
    // limits 0 and 255 in K and K2.
    int32_t CheckedInto(const TBoundExpr& value, const TType* type, int32_t dst,
                        const TLayout* layout) {
        if (value.Kind == TBoundExprKind::beBinary && IsNarrowInteger(type) &&
            value.Operands[0]->Type->IsOrdinal() && value.Operands[1]->Type->IsOrdinal() &&
            (value.BinaryOp == TBinaryOp::boAdd || value.BinaryOp == TBinaryOp::boSubtract ||
             value.BinaryOp == TBinaryOp::boMultiply)) {
            // The check fused into the last operation, which writes only a value that fits.
            const int32_t a = Expr(*value.Operands[0]);
            const auto k = SmallConst(*value.Operands[1]);
            if (dst < 0)
                dst = Temp(m_scalar);
            if (k && value.BinaryOp != TBinaryOp::boMultiply) {
                m_pos = value.Pos;
                Emit(TOpcode::AddIKChk, dst, a, 0,
                     static_cast<int32_t>(value.BinaryOp == TBinaryOp::boAdd ? *k : -*k), type->Low,
                     type->High);
                return dst;
            }
            const int32_t b = Expr(*value.Operands[1]);
            m_pos = value.Pos;
            const TOpcode op = value.BinaryOp == TBinaryOp::boAdd        ? TOpcode::AddIChk
                               : value.BinaryOp == TBinaryOp::boSubtract ? TOpcode::SubIChk
                                                                         : TOpcode::MulIChk;
            Emit(op, dst, a, b, 0, type->Low, type->High);
            return dst;
        }
        if (IsComputed(value) && IsNarrowInteger(type)) {
            // The value is checked in a register of its own and moved only afterwards, so a
            // failing check leaves the old content of dst in place.
            const int32_t temp = Expr(value);
            Emit(TOpcode::CheckRange, temp, 0, 0, 0, type->Low, type->High);
            if (dst < 0)
                return temp;
            Emit(TOpcode::Move, dst, temp);
            return dst;
        }
        (void)layout;
        return Expr(value, dst);
    }

    void Assign(const TBoundExpr& target, const TBoundExpr& value) {
        if (target.Kind == TBoundExprKind::beClassMember &&
            target.Member->Kind == TClassMemberKind::cmProperty) {
            // Writing a property is a call and not a store. The right side is handed on as an
            // expression and becomes the last argument, after any index arguments.
            HostClassMember(target, -1, &value);
            return;
        }
        // A character has no slot of its own, so this case comes before the test for a place,
        // which would refuse it. The instruction gets the address of the string variable and not
        // the string.
        if (target.Kind == TBoundExprKind::beIndex && target.Operands[0]->Type->IsString()) {
            const int32_t ch = Expr(value);
            const int32_t address = AddressOf(PlaceOf(*target.Operands[0], false));
            const int32_t index = Expr(*target.Operands[1]);
            m_pos = target.Pos;
            Emit(TOpcode::StrSetChar, address, index, ch);
            return;
        }
        if (!IsPlace(target))
            Refuse(target.Pos,
                   "Assignment to this target is not supported by the script runtime yet");
        const TLayout* layout = Layout(target.Type, target.Pos);
        if (target.Kind == TBoundExprKind::beVariable && VariableIsRegister(*target.Symbol)) {
            CheckedInto(value, target.Type, m_localSlot[target.Symbol], layout);
            return;
        }
        const int32_t v = CheckedInto(value, target.Type, -1, layout);
        // One-slot elements of dynamic arrays have an opcode that indexes and stores in one step.
        // The value was computed above, before the array and the index. References and blocks take
        // the general way through an address.
        if (layout == m_scalar && target.Kind == TBoundExprKind::beIndex &&
            target.Operands[0]->Type->Category == TTypeCategory::tcDynArray) {
            const int32_t array = DynArrayRegister(*target.Operands[0], *target.Operands[1]);
            const int32_t index = Expr(*target.Operands[1]);
            m_pos = target.Pos;
            Emit(TOpcode::StoreDyn, array, index, v);
            return;
        }
        // The value is computed first: no call runs between finding the place and storing.
        const TCgPlace place = PlaceOf(target, false);
        Store(place, v, layout);
    }

    // ---- expressions --------------------------------------------------------------------------

    int32_t Dst(int32_t dst, const TType* type, TSourcePos pos) {
        // A negative dst means that the caller does not care where the value goes. A temporary of
        // the right layout is then taken, and the caller learns the slot from the return value.
        return dst >= 0 ? dst : TempFor(type, pos);
    }

    // Loads a constant into dst. The type is asked before the stored value, because the same value
    // is loaded differently for a Variant, a float or a character. The order of the tests matters:
    // what is left near the end has no usable value and becomes zero or nil.
    void Const(const TBoundExpr& expr, int32_t dst) {
        const TType* type = expr.Type;
        if (type->Category == TTypeCategory::tcVariant) {
            // A constant as a Variant: the value in its own kind, then boxed.
            const TBuiltinTypes& builtin = BuiltinTypes();
            const TType* natural = std::holds_alternative<int64_t>(expr.Value)       ? builtin.Int64
                                   : std::holds_alternative<double>(expr.Value)      ? builtin.Double
                                   : std::holds_alternative<std::string>(expr.Value) ? builtin.String
                                                                                     : nullptr;
            if (!natural) {
                Emit(TOpcode::LoadKStr, dst, -1); // Unassigned
                return;
            }
            // The constant is loaded in its natural type by a second call and boxed by ToVar. That
            // type is Int64, Double or String and never a Variant, so the call does not recurse
            // further.
            TBoundExpr plain;
            plain.Kind = TBoundExprKind::beConst;
            plain.Pos = expr.Pos;
            plain.Type = natural;
            plain.Value = expr.Value;
            const int32_t value = TempFor(natural, expr.Pos);
            Const(plain, value);
            Emit(TOpcode::ToVar, dst, value, 0, static_cast<int32_t>(VariantKind(natural, expr.Pos)));
            return;
        }
        if (ClassOf(type) == TCgClass::ccRef) {
            // The index -1 stands for the empty reference: an empty string, nil or an empty array,
            // depending on the type. Other texts are added to P.Strings, one entry a constant;
            // equal texts are not merged.
            int32_t index = -1;
            if (const auto* text = std::get_if<std::string>(&expr.Value); text && !text->empty()) {
                index = static_cast<int32_t>(P.Strings.size());
                P.Strings.push_back(*text);
            }
            Emit(TOpcode::LoadKStr, dst, index);
            return;
        }
        if (const auto* bits = std::get_if<TSetBits>(&expr.Value)) {
            // Member i goes to bit i % 64 of word i / 64, so member 70 is bit 6 of word 1. The
            // four words match the four slots Layout gives a set, which limits kMaxSetMembers to
            // 256.
            std::vector<int64_t> words(4, 0);
            for (int i = 0; i < kMaxSetMembers; ++i)
                if (bits->test(static_cast<size_t>(i)))
                    words[static_cast<size_t>(i / 64)] |= int64_t(1) << (i % 64);
            P.Blocks.push_back(words);
            Emit(TOpcode::LoadKBlock, dst, static_cast<int32_t>(P.Blocks.size() - 1), 4);
            return;
        }
        if (type->Category == TTypeCategory::tcSet) { // the empty set []
            Emit(TOpcode::SetClear, dst);
            return;
        }
        if (const auto* real = std::get_if<double>(&expr.Value)) {
            // K is an integer, so the bit pattern of the double is stored in it and not its
            // rounded value. Slots hold floats the same way.
            Emit(TOpcode::LoadK, dst, 0, 0, 0, std::bit_cast<int64_t>(*real));
            return;
        }
        if (const auto* integer = std::get_if<int64_t>(&expr.Value)) {
            // A whole-number constant may carry a float type. It must be converted before the bits
            // are taken, as the integer 1 and the double 1.0 have different bit patterns.
            if (type->IsFloat())
                Emit(TOpcode::LoadK, dst, 0, 0, 0,
                     std::bit_cast<int64_t>(static_cast<double>(*integer)));
            else
                Emit(TOpcode::LoadK, dst, 0, 0, 0, *integer);
            return;
        }
        if (const auto* text = std::get_if<std::string>(&expr.Value);
            text && type->Category == TTypeCategory::tcChar) {
            // The character goes through unsigned char, so the codes from 128 up stay positive and
            // match the ordinal values used in comparisons and ranges. An empty text counts as
            // character 0.
            Emit(TOpcode::LoadK, dst, 0, 0, 0,
                 text->empty() ? 0 : static_cast<unsigned char>((*text)[0]));
            return;
        }
        if (ClassOf(type) == TCgClass::ccScalar) {
            Emit(TOpcode::LoadK, dst, 0, 0, 0, 0);
            return;
        }
        if (type->Category == TTypeCategory::tcProcedural) { // nil
            Emit(TOpcode::LoadProc, dst, 0, -1);
            return;
        }
        Refuse(expr.Pos, "Constant of type " + TypeName(type) +
                             " is not supported by the script runtime yet");
    }

    // Returns the slot that holds the value. With dst given, the value ends up there; without it,
    // the result can be the slot of a variable itself, which the caller may read but must not
    // change. A call that yields nothing returns -1. The saved position is put back, so the code a
    // caller emits after an operand is reported at the caller's own position.
    int32_t Expr(const TBoundExpr& expr, int32_t dst = -1, bool discard = false) {
        const TSourcePos saved = m_pos;
        const int32_t result = ExprAt(expr, dst, discard);
        m_pos = saved;
        return result;
    }

    int32_t ExprAt(const TBoundExpr& expr, int32_t dst, bool discard) {
        switch (expr.Kind) {
        case TBoundExprKind::beConst: {
            dst = Dst(dst, expr.Type, expr.Pos);
            Const(expr, dst);
            return dst;
        }
        case TBoundExprKind::beVariable:
        case TBoundExprKind::beWithSubject:
        case TBoundExprKind::beField:
        case TBoundExprKind::beIndex: {
            if (expr.Kind == TBoundExprKind::beIndex && expr.Operands[0]->Type->IsString()) {
                const int32_t s = Expr(*expr.Operands[0]);
                const int32_t i = Expr(*expr.Operands[1]);
                dst = Dst(dst, expr.Type, expr.Pos);
                m_pos = expr.Pos;
                Emit(TOpcode::StrGetChar, dst, s, i);
                return dst;
            }
            if (!IsPlace(expr)) {
                // A field of a value that is no variable (a function's record result).
                if (expr.Kind == TBoundExprKind::beField) {
                    // A record result lies in consecutive slots of the frame, so the field is read
                    // at the base plus its offset. An element of a static array that is no
                    // variable has no such path and is refused below.
                    const int32_t base = Expr(*expr.Operands[0]);
                    const auto offset = static_cast<int32_t>(
                        FieldOffset(expr.Operands[0]->Type, expr.FieldIndex, expr.Pos));
                    const TLayout* layout = Layout(expr.Type, expr.Pos);
                    dst = Dst(dst, expr.Type, expr.Pos);
                    Load(TCgPlace{TCgPlace::Reg, base + offset}, dst, layout);
                    return dst;
                }
                Refuse(expr.Pos, "This expression is not supported by the script runtime yet");
            }
            const TLayout* layout = Layout(expr.Type, expr.Pos);
            if (layout == m_scalar && expr.Kind == TBoundExprKind::beIndex &&
                expr.Operands[0]->Type->Category == TTypeCategory::tcDynArray) {
                const int32_t array = DynArrayRegister(*expr.Operands[0], *expr.Operands[1]);
                const int32_t index = Expr(*expr.Operands[1]);
                dst = Dst(dst, expr.Type, expr.Pos);
                m_pos = expr.Pos;
                Emit(TOpcode::LoadDyn, dst, array, index);
                return dst;
            }
            const TCgPlace place = PlaceOf(expr, false);
            // Nothing is emitted for a variable in the frame: its own slot is the result. This is
            // why callers that need a separate copy have to pass a destination.
            if (place.Kind == TCgPlace::Reg && dst < 0)
                return place.R;
            dst = Dst(dst, expr.Type, expr.Pos);
            Load(place, dst, layout);
            return dst;
        }
        case TBoundExprKind::beCall:
            return Call(expr, dst, discard);
        case TBoundExprKind::beIntrinsic:
            return Intrinsic(expr, dst);
        case TBoundExprKind::beConvert:
            return Convert(expr, dst);
        case TBoundExprKind::beTypecast:
            return Typecast(expr, dst);
        case TBoundExprKind::beUnary:
            return Unary(expr, dst);
        case TBoundExprKind::beBinary:
            return Binary(expr, dst);
        case TBoundExprKind::beSet: {
            if (expr.Type->Category == TTypeCategory::tcDynArray) {
                // The values of an "array of const" argument, each as a Variant.
                const auto first = static_cast<int32_t>(m_next);
                std::vector<int32_t> values;
                for (size_t i = 0; i < expr.Operands.size(); i += 2)
                    values.push_back(Permanent(m_ref));
                for (size_t i = 0; i < values.size(); ++i)
                    IntoVariant(*expr.Operands[i * 2], values[i], expr.Operands[i * 2]->Pos);
                dst = Dst(dst, expr.Type, expr.Pos);
                m_pos = expr.Pos;
                Emit(TOpcode::MakeVarArray, dst, first, static_cast<int32_t>(values.size()),
                     LayoutIndex(m_ref));
                return dst;
            }
            dst = Dst(dst, expr.Type, expr.Pos);
            const int32_t set = dst;
            Emit(TOpcode::SetClear, set);
            // Operands stand in pairs of low and high, with null for a single member: [1, 3..5] is
            // stored as 1, null, 3, 5 and gives one SetAdd and one SetAddRange.
            for (size_t i = 0; i + 1 < expr.Operands.size() || i < expr.Operands.size(); i += 2) {
                const int32_t low = Expr(*expr.Operands[i]);
                m_pos = expr.Operands[i]->Pos;
                if (i + 1 < expr.Operands.size() && expr.Operands[i + 1]) {
                    const int32_t high = Expr(*expr.Operands[i + 1]);
                    Emit(TOpcode::SetAddRange, set, low, high);
                } else {
                    Emit(TOpcode::SetAdd, set, low);
                }
            }
            return dst;
        }
        case TBoundExprKind::beClassMember:
            return ClassMember(expr, dst);
        case TBoundExprKind::beMethodCall:
            return MethodCall(expr, dst);
        case TBoundExprKind::beIs:
        case TBoundExprKind::beAs: {
            // Objects of scripts are exception objects; an interface is asked for the target's GUID.
            if (expr.Target->Interface) {
                const TType* from = expr.Operands[0]->Type;
                // Lets interfaces through and objects of classes that do not descend from
                // Exception. Exception objects are refused, and so is anything that is neither a
                // class nor an interface.
                if (!from->Interface && !(from->Class && !InheritsFrom(from, BuiltinTypes().Exception)))
                    Refuse(expr.Pos, "is and as from objects to interfaces are not supported by the "
                                     "script runtime yet");
                const int32_t value = Expr(*expr.Operands[0]);
                dst = Dst(dst, expr.Type, expr.Pos);
                m_pos = expr.Pos;
                Emit(expr.Kind == TBoundExprKind::beIs ? TOpcode::IntfIs : TOpcode::IntfAs, dst,
                     value, 0, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(expr.Target)));
                return dst;
            }
            if (!expr.Target->Class)
                Refuse(expr.Pos, "This expression is not supported by the script runtime yet");
            const int32_t object = Expr(*expr.Operands[0]);
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = expr.Pos;
            Emit(expr.Kind == TBoundExprKind::beIs ? TOpcode::ExcIs : TOpcode::AsClass, dst,
                 object, 0, 0, static_cast<int64_t>(reinterpret_cast<intptr_t>(expr.Target)));
            return dst;
        }
        case TBoundExprKind::beRoutineRef: {
            const TRoutine& routine = *expr.Routine;
            // The value 0 would mean nil, so script routines are counted from 1 upwards and host
            // routines from -1 downwards: script routine 4 is stored as 5 and host routine 0 as
            // -1. The hops tell how many frames up the enclosing routine's frame is, with -1 for a
            // routine that has none; in the body of the enclosing routine itself it is 0.
            int32_t code = 0, hops = -1;
            if (routine.Origin == TRoutineOrigin::roScript) {
                auto it = P.ByRoutine.find(&routine);
                if (it == P.ByRoutine.end())
                    Refuse(expr.Pos, "Routine " + routine.Name + " has no body");
                code = it->second + 1;
                if (routine.Level != 0)
                    hops = m_level - routine.Level;
            } else if (routine.Origin == TRoutineOrigin::roHost && !MachineRoutine(routine)) {
                // The parameters are tested when the reference is made, because a later call
                // through the value does not know which routine it will reach and makes no such
                // test.
                for (const auto& param : routine.Signature.Params)
                    if (param.Type && !HostPassable(param.Type))
                        Refuse(expr.Pos, "Calls into the program with " +
                                             (param.Type ? TypeName(param.Type) : "untyped") +
                                             " parameters come later");
                code = -(HostRoutineIndex(routine) + 1);
            } else {
                Refuse(expr.Pos, "Routine " + routine.Name + " cannot be a procedural value");
            }
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::LoadProc, dst, code, hops);
            return dst;
        }
        case TBoundExprKind::beProcCall: {
            // The callee is only known at run time and may be a script or a host routine.
            // HostParams lays the arguments out from the signature in the way PrepareRoutine does
            // for a script routine, so one block suits both.
            const int32_t callee = Expr(*expr.Operands[0]);
            const TSignature& signature = *expr.Operands[0]->Type->Signature;
            uint32_t slots = 0;
            const auto params = HostParams(signature, slots, expr.Pos);
            const int32_t args = Arguments(params, expr.Operands, 1, slots, expr.Pos);
            int32_t result = -1;
            if (signature.Result)
                result = discard ? TempFor(signature.Result, expr.Pos)
                                 : Dst(dst, signature.Result, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::CallProc, callee, args, result);
            return result;
        }
        default:
            break;
        }
        Refuse(expr.Pos, "This expression is not supported by the script runtime yet");
    }

    // Self, then the arguments, then the call, which fails on a nil Self.
    int32_t MethodCall(const TBoundExpr& expr, int32_t dst) {
        const int32_t self = Expr(*expr.Operands[0]);
        uint32_t slots = 0;
        const auto params = HostParams(expr.Method->Signature, slots, expr.Pos);
        const int32_t args = Arguments(params, expr.Operands, 1, slots, expr.Pos);
        const TType* resultType = expr.Method->Signature.Result;
        const int32_t result = resultType ? Dst(dst, resultType, expr.Pos) : -1;
        int64_t method = -1;
        // A method already used on the same interface keeps its entry, so repeated calls share one
        // index. The interface is compared too, as an inherited method can be reached through more
        // than one.
        for (size_t i = 0; i < P.HostMethods.size(); ++i)
            if (P.HostMethods[i].Method == expr.Method && P.HostMethods[i].Interface == expr.Target)
                method = static_cast<int64_t>(i);
        if (method < 0) {
            method = static_cast<int64_t>(P.HostMethods.size());
            P.HostMethods.push_back({expr.Target, expr.Method, expr.Slot});
        }
        m_pos = expr.Pos;
        Emit(TOpcode::CallIntf, self, args, result, 0, method);
        return result;
    }

    int32_t ClassMember(const TBoundExpr& expr, int32_t dst) {
        // Exception objects are handled by opcodes of their own, other classes by calls into the
        // program. The special members are tried first; whatever an exception class still has left
        // is refused, and the rest goes to HostClassMember. The members are recognised by kind,
        // name and number of operands together.
        const TClassMember& member = *expr.Member;
        const bool exceptionClass = InheritsFrom(expr.Target, BuiltinTypes().Exception);
        // Operand 0 is the place for an object and is unused in a constructor, so two operands
        // mean a single argument, the message. The object gets the class in expr.Type.
        if (exceptionClass && member.Kind == TClassMemberKind::cmConstructor &&
            expr.Operands.size() == 2) {
            const int32_t message = Expr(*expr.Operands[1]);
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::NewExc, dst, message, 0, 0,
                 static_cast<int64_t>(reinterpret_cast<intptr_t>(expr.Type)));
            return dst;
        }
        if (exceptionClass && member.Kind == TClassMemberKind::cmConstructor &&
            CgSameName(member.Name, "CreateFmt") && expr.Operands.size() == 3) {
            // The message as Format makes it, then the object as Create makes it.
            uint32_t slots = 0;
            const auto params = HostParams(member.Signature, slots, expr.Pos);
            std::vector<const TBoundExpr*> args{expr.Operands[1].get(), expr.Operands[2].get()};
            const int32_t block = ArgumentsFrom(params, args, slots, expr.Pos);
            const int32_t message = Temp(m_ref);
            m_pos = expr.Pos;
            Emit(TOpcode::CallLib, static_cast<int32_t>(TLibRoutine::lrFormat), block, message);
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::NewExc, dst, message, 0, 0,
                 static_cast<int64_t>(reinterpret_cast<intptr_t>(expr.Type)));
            return dst;
        }
        if (exceptionClass && member.Kind == TClassMemberKind::cmProperty &&
            CgSameName(member.Name, "Message")) {
            const int32_t object = Expr(*expr.Operands[0]);
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::ExcMessage, dst, object);
            return dst;
        }
        if (exceptionClass && member.Kind == TClassMemberKind::cmMethod &&
            CgSameName(member.Name, "ClassName")) {
            const int32_t object = Expr(*expr.Operands[0]);
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::ExcClassName, dst, object);
            return dst;
        }
        if (member.Kind == TClassMemberKind::cmMethod && CgSameName(member.Name, "Free") &&
            member.Signature.Params.empty()) {
            const int32_t object = Expr(*expr.Operands[0]);
            m_pos = expr.Pos;
            // Returns -1, since Free yields no value. It applies to exception objects and host
            // objects alike.
            Emit(TOpcode::FreeObj, object);
            return -1;
        }
        if (member.Kind == TClassMemberKind::cmMethod && CgSameName(member.Name, "ClassName") &&
            expr.Target == BuiltinTypes().TObject) {
            const int32_t object = Expr(*expr.Operands[0]);
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::ExcClassName, dst, object);
            return dst;
        }
        if (exceptionClass)
            Refuse(expr.Pos,
                   "Class member " + member.Name + " is not supported by the script runtime yet");
        return HostClassMember(expr, dst, nullptr);
    }

    // A member of a host class: constructor, method, or property read (or written: value).
    int32_t HostClassMember(const TBoundExpr& expr, int32_t dst, const TBoundExpr* value) {
        // Builds a signature that describes the access as if it were a plain call, then compiles
        // it like one. A property read has the property's type as its result; a write has none and
        // takes the new value as an additional last parameter. An indexed write such as Items[2]
        // := x therefore passes 2 and x.
        const TClassMember& member = *expr.Member;
        TCodeProgram::THostMember info;
        info.Class = expr.Target;
        info.Member = &member;
        info.Write = value != nullptr;
        // A copy, because the result and the parameters are changed below and the member's own
        // signature has to stay as it is. The copy is owned by the entry in P.HostMembers, so it
        // lives as long as the code that uses it.
        info.Signature = std::make_unique<TSignature>(member.Signature);
        if (member.Kind == TClassMemberKind::cmConstructor)
            info.Class = info.Signature->Result = expr.Type;
        else if (member.Kind == TClassMemberKind::cmProperty)
            info.Signature->Result = value ? nullptr : member.Type;
        if (value)
            info.Signature->Params.push_back(TParam{"Value", TParamMode::pmConst, member.Type, {}});
        for (const auto& param : info.Signature->Params)
            if (param.Type && !HostPassable(param.Type))
                Refuse(expr.Pos, "Calls into the program with " +
                                     (param.Type ? TypeName(param.Type) : "untyped") +
                                     " parameters come later");
        if (info.Signature->Result && !HostPassable(info.Signature->Result))
            Refuse(expr.Pos, "Calls into the program with a " + TypeName(info.Signature->Result) +
                                 " result come later");
        const bool constructor = member.Kind == TClassMemberKind::cmConstructor;
        // A constructor has no object yet. Otherwise the object is evaluated first, then the
        // arguments from left to right, and the value written to a property last.
        const int32_t self = constructor ? -1 : Expr(*expr.Operands[0]);
        uint32_t slots = 0;
        const auto params = HostParams(*info.Signature, slots, expr.Pos);
        std::vector<const TBoundExpr*> args;
        for (size_t i = 1; i < expr.Operands.size(); ++i)
            args.push_back(expr.Operands[i].get());
        if (value)
            args.push_back(value);
        const int32_t block = ArgumentsFrom(params, args, slots, expr.Pos);
        const TType* resultType = info.Signature->Result;
        const int32_t result = resultType ? Dst(dst, resultType, expr.Pos) : -1;
        // Every use in the script adds an entry of its own; unlike interface methods, equal ones
        // are not shared.
        const auto index = static_cast<int64_t>(P.HostMembers.size());
        P.HostMembers.push_back(std::move(info));
        m_pos = expr.Pos;
        if (constructor)
            Emit(TOpcode::NewObj, result, block, 0, 0, index);
        else
            Emit(TOpcode::CallMember, self, block, result, 0, index);
        return result;
    }

    int32_t Convert(const TBoundExpr& expr, int32_t dst) {
        const TBoundExpr& operand = *expr.Operands[0];
        switch (expr.Conversion) {
        case TConversion::cvIntegerResize: {
            const TType* from = operand.Type;
            const TType* to = expr.Type;
            // A check is needed if the source type reaches beyond the target, or if the operand
            // was computed in 64 bits and may exceed even its own type. Passing a Byte variable
            // where an Integer is expected needs none; a sum of two Bytes does.
            const bool needsCheck =
                (from->Low < to->Low || from->High > to->High) || IsComputed(operand);
            if (!needsCheck || !IsNarrowInteger(to))
                return Expr(operand, dst);
            const int32_t value = Expr(operand);
            dst = Dst(dst, to, expr.Pos);
            m_pos = expr.Pos;
            // The check is made on the source register, before anything is copied, so dst keeps
            // its content if it fails.
            Emit(TOpcode::CheckRange, value, 0, 0, 0, to->Low, to->High);
            if (dst != value)
                Emit(TOpcode::Move, dst, value);
            return dst;
        }
        case TConversion::cvIntegerToFloat: {
            const int32_t value = Expr(operand);
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::IToF, dst, value);
            // Slots always hold a double. A Single is a double rounded to single precision, so the
            // rounding is a step of its own after the conversion.
            if (expr.Type->Float == TFloatKind::fkSingle)
                Emit(TOpcode::ToSingle, dst, dst);
            return dst;
        }
        case TConversion::cvFloatResize: {
            // Going to a wider type changes nothing, because the slot holds a double already;
            // narrowing to Single is the one case that needs an instruction.
            if (expr.Type->Float != TFloatKind::fkSingle)
                return Expr(operand, dst);
            const int32_t value = Expr(operand);
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::ToSingle, dst, value);
            return dst;
        }
        case TConversion::cvCharToString: {
            const int32_t value = Expr(operand);
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::CharToStr, dst, value);
            return dst;
        }
        case TConversion::cvStringKind:
        case TConversion::cvClassUpcast:
        case TConversion::cvInterfaceUpcast:
        case TConversion::cvSetBase:
            // These conversions change the type and not the stored value: both kinds of string, a
            // class and its ancestor, and compatible sets look the same in their slots.
            return Expr(operand, dst);
        case TConversion::cvToVariant:
            return IntoVariant(operand, dst, expr.Pos);
        case TConversion::cvFromVariant:
            return OutOfVariant(operand, expr.Type, dst, expr.Pos);
        case TConversion::cvNilToReference:
            if (ClassOf(expr.Type) == TCgClass::ccRef) {
                dst = Dst(dst, expr.Type, expr.Pos);
                // Nil is the empty reference, loaded with the same instruction as an empty string.
                // The operand itself is not evaluated.
                Emit(TOpcode::LoadKStr, dst, -1);
                return dst;
            }
            if (expr.Type->Category == TTypeCategory::tcProcedural) {
                dst = Dst(dst, expr.Type, expr.Pos);
                Emit(TOpcode::LoadProc, dst, 0, -1);
                return dst;
            }
            break;
        default:
            break;
        }
        Refuse(expr.Pos, std::string("Conversion ") + ConversionName(expr.Conversion) +
                             " is not supported by the script runtime yet");
    }

    // The kind a Variant made from a value of the type has.
    uint8_t VariantKind(const TType* type, TSourcePos pos) {
        // The order matters: Booleans and characters are ordinals too and would become plain
        // integers if the ordinal test came first. Types without a kind, such as records, sets and
        // classes, are refused.
        if (type->IsFloat())
            return static_cast<uint8_t>(TVarKind::vkFloat);
        if (type->Category == TTypeCategory::tcBoolean)
            return static_cast<uint8_t>(TVarKind::vkBool);
        if (type->Category == TTypeCategory::tcChar)
            return static_cast<uint8_t>(TVarKind::vkChar);
        if (type->IsOrdinal())
            return static_cast<uint8_t>(TVarKind::vkInt);
        if (type->IsString())
            return static_cast<uint8_t>(TVarKind::vkString);
        if (type->Category == TTypeCategory::tcInterface)
            return static_cast<uint8_t>(TVarKind::vkIntf);
        if (type->Category == TTypeCategory::tcNil)
            return static_cast<uint8_t>(TVarKind::vkEmpty);
        Refuse(pos, "A Variant cannot hold a value of type " + TypeName(type));
    }

    int32_t IntoVariant(const TBoundExpr& operand, int32_t dst, TSourcePos pos) {
        if (operand.Type->Category == TTypeCategory::tcVariant)
            return Expr(operand, dst);
        const uint8_t kind = VariantKind(operand.Type, pos);
        // Nil as a Variant becomes the empty reference, the same one Const loads for Unassigned,
        // and there is no value to evaluate.
        if (kind == static_cast<uint8_t>(TVarKind::vkEmpty)) {
            dst = Dst(dst, BuiltinTypes().Variant, pos);
            Emit(TOpcode::LoadKStr, dst, -1);
            return dst;
        }
        const int32_t value = Expr(operand);
        dst = Dst(dst, BuiltinTypes().Variant, pos);
        m_pos = pos;
        Emit(TOpcode::ToVar, dst, value, 0, kind);
        return dst;
    }

    int32_t OutOfVariant(const TBoundExpr& operand, const TType* to, int32_t dst, TSourcePos pos) {
        if (to->Category == TTypeCategory::tcVariant)
            return Expr(operand, dst);
        const uint8_t kind = VariantKind(to, pos);
        if (kind == static_cast<uint8_t>(TVarKind::vkEmpty))
            Refuse(pos, "Invalid typecast");
        const int32_t value = Expr(operand);
        dst = Dst(dst, to, pos);
        m_pos = pos;
        // The limits are given only for integers and enumerations; other targets get the full
        // 64-bit range, which excludes nothing. Reading a Variant into a Byte passes 0 and 255, so
        // a 300 can be told apart from a fitting value at run time.
        const bool ordinal = to->IsOrdinal() && kind == static_cast<uint8_t>(TVarKind::vkInt);
        const auto name = static_cast<int32_t>(P.Strings.size()); // for a failing conversion
        P.Strings.push_back(TypeName(to));
        Emit(TOpcode::FromVar, dst, value, name, kind, ordinal ? to->Low : INT64_MIN,
             ordinal ? to->High : INT64_MAX);
        if (to->IsFloat() && to->Float == TFloatKind::fkSingle)
            Emit(TOpcode::ToSingle, dst, dst);
        return dst;
    }

    int32_t Typecast(const TBoundExpr& expr, int32_t dst) {
        const TBoundExpr& operand = *expr.Operands[0];
        const TType* to = expr.Type;
        const TType* from = operand.Type;
        if (to->Category == TTypeCategory::tcVariant)
            return IntoVariant(operand, dst, expr.Pos);
        if (from->Category == TTypeCategory::tcVariant)
            return OutOfVariant(operand, to, dst, expr.Pos);
        // A typecast between ordinals cuts the value to the width of the target instead of
        // checking its range: Byte(300) keeps the low 8 bits and gives 44. Subranges use the width
        // of their base type. Enumerations, characters and Booleans as targets keep the value as
        // it is.
        if (to->IsOrdinal() && from->IsOrdinal()) {
            const int32_t value = Expr(operand);
            dst = Dst(dst, to, expr.Pos);
            const TType* base = to->Base();
            int bits = 64;
            bool isSigned = true;
            // The width is found from the range. A span up to 255 means 8 bits, up to 65535 means
            // 16, and otherwise 32; the upper limit of 4294967295 lets a 32-bit unsigned type in
            // and keeps Int64 out. For -128..127 the span is 255, so it is 8 bits, signed because
            // the low end is negative.
            if (base->IsInteger() && base->High <= INT32_MAX * int64_t{2} + 1) {
                const uint64_t span = static_cast<uint64_t>(base->High - base->Low);
                bits = span <= 0xFF ? 8 : span <= 0xFFFF ? 16 : 32;
                isSigned = base->Low < 0;
            }
            if (bits < 64)
                Emit(TOpcode::WrapInt, dst, value, 0, 0, bits, isSigned ? 1 : 0);
            else if (dst != value)
                Emit(TOpcode::Move, dst, value);
            return dst;
        }
        if (to->IsFloat() && from->IsInteger()) {
            const int32_t value = Expr(operand);
            dst = Dst(dst, to, expr.Pos);
            Emit(TOpcode::IToF, dst, value);
            return dst;
        }
        if ((to->IsFloat() && from->IsFloat()) || (to->IsString() && from->IsString()) ||
            (to->Category == TTypeCategory::tcSet && from->Category == TTypeCategory::tcSet) ||
            (to->Class && from->Class))
            return Expr(operand, dst);
        if (to->IsString() && from->Category == TTypeCategory::tcChar) {
            const int32_t value = Expr(operand);
            dst = Dst(dst, to, expr.Pos);
            Emit(TOpcode::CharToStr, dst, value);
            return dst;
        }
        Refuse(expr.Pos, "Typecast from " + TypeName(from) + " to " + TypeName(to) +
                             " is not supported by the script runtime yet");
    }

    int32_t Unary(const TBoundExpr& expr, int32_t dst) {
        const TType* type = expr.Type;
        if (expr.UnaryOp == TUnaryOp::uoPlus)
            return Expr(*expr.Operands[0], dst);
        if (type->Category == TTypeCategory::tcVariant) {
            const int32_t value = Expr(*expr.Operands[0]);
            dst = Dst(dst, type, expr.Pos);
            m_pos = expr.Pos;
            // For Variants the kind of the value is known only at run time, so the operator
            // travels along in D and one opcode serves them all.
            Emit(TOpcode::VarUnary, dst, value, 0, static_cast<int32_t>(expr.UnaryOp));
            return dst;
        }
        const int32_t value = Expr(*expr.Operands[0]);
        dst = Dst(dst, type, expr.Pos);
        m_pos = expr.Pos;
        if (expr.UnaryOp == TUnaryOp::uoNegate) {
            Emit(type->IsFloat() ? TOpcode::NegF : TOpcode::NegI, dst, value);
            return dst;
        }
        if (expr.UnaryOp == TUnaryOp::uoNot) {
            if (type->Category == TTypeCategory::tcBoolean) {
                Emit(TOpcode::NotB, dst, value);
                return dst;
            }
            if (type->IsInteger()) {
                const TType* base = type->Base();
                // An unsigned type has to drop the high bits that a 64-bit not would set. For a
                // Byte, not 5 is kept to 8 bits and gives 250. Signed types and Int64 use a mask
                // of all ones, which changes nothing.
                int64_t mask = -1;
                if (base->Low >= 0 && base->High <= 0xFF)
                    mask = 0xFF;
                else if (base->Low >= 0 && base->High <= 0xFFFF)
                    mask = 0xFFFF;
                else if (base->Low >= 0 && base->High <= 0xFFFFFFFF)
                    mask = 0xFFFFFFFF;
                Emit(TOpcode::NotI, dst, value, 0, 0, mask);
                return dst;
            }
        }
        Refuse(expr.Pos, "This operator is not supported by the script runtime yet");
    }

    // The operand types choose the family, tried in a fixed order: short-circuit Booleans,
    // membership, Variants, sets, strings, floats, ordinals, procedural values, then references.
    // The float test has to come before the ordinal one, because a mixed expression has one
    // operand of each kind. An operator the chosen family does not know ends at the refusal at the
    // bottom.
    int32_t Binary(const TBoundExpr& expr, int32_t dst) {
        const TBoundExpr& left = *expr.Operands[0];
        const TBoundExpr& right = *expr.Operands[1];
        const TType* lt = left.Type;
        const TType* rt = right.Type;
        const TBinaryOp op = expr.BinaryOp;
        if (expr.Type->Category == TTypeCategory::tcBoolean &&
            lt->Category == TTypeCategory::tcBoolean &&
            (op == TBinaryOp::boAnd || op == TBinaryOp::boOr)) {
            // Short-circuit: the right operand runs only when the left does not decide.
            dst = Dst(dst, expr.Type, expr.Pos);
            const int end = NewLabel();
            Expr(left, dst);
            EmitJump(op == TBinaryOp::boAnd ? TOpcode::JmpF : TOpcode::JmpT, end, dst);
            Expr(right, dst);
            Place(end);
            return dst;
        }
        if (op == TBinaryOp::boIn) {
            const int32_t member = Expr(left);
            const int32_t set = Expr(right);
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::SetIn, dst, member, set);
            return dst;
        }
        if (lt->Category == TTypeCategory::tcVariant && rt->Category == TTypeCategory::tcVariant) {
            if (op == TBinaryOp::boIn)
                Refuse(expr.Pos, "This operator is not supported by the script runtime yet");
            const int32_t x = Expr(left);
            const int32_t y = Expr(right);
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::VarOp, dst, x, y, static_cast<int32_t>(op));
            return dst;
        }
        const int32_t a = Expr(left);
        const int32_t b = Expr(right);
        const TSourcePos opPos = expr.Pos;
        // Sets dst of the enclosing method as well as returning it, so code after the call can go
        // on working with the result register, as the set comparison with NotB does.
        auto emit3 = [&](TOpcode code, int32_t d = 0) {
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = opPos;
            Emit(code, dst, a, b, d);
            return dst;
        };
        const bool isCompare = op == TBinaryOp::boEqual || op == TBinaryOp::boNotEqual ||
                               op == TBinaryOp::boLess || op == TBinaryOp::boLessEqual ||
                               op == TBinaryOp::boGreater || op == TBinaryOp::boGreaterEqual;
        if (lt->Category == TTypeCategory::tcSet || rt->Category == TTypeCategory::tcSet) {
            switch (op) {
            case TBinaryOp::boAdd:
                return emit3(TOpcode::SetUnion);
            case TBinaryOp::boSubtract:
                return emit3(TOpcode::SetDiff);
            case TBinaryOp::boMultiply:
                return emit3(TOpcode::SetInter);
            case TBinaryOp::boEqual:
                return emit3(TOpcode::SetEq);
            case TBinaryOp::boNotEqual:
                emit3(TOpcode::SetEq);
                Emit(TOpcode::NotB, dst, dst);
                return dst;
            case TBinaryOp::boLessEqual:
                return emit3(TOpcode::SetLe);
            // There is no opcode of its own: "a >= b" asks whether b is contained in a, so the
            // operands are swapped.
            case TBinaryOp::boGreaterEqual: {
                dst = Dst(dst, expr.Type, expr.Pos);
                Emit(TOpcode::SetLe, dst, b, a);
                return dst;
            }
            default:
                break;
            }
        } else if (lt->IsString() || rt->IsString()) {
            if (op == TBinaryOp::boAdd)
                return emit3(TOpcode::ConcatStr);
            if (isCompare)
                return emit3(TOpcode::CmpStr, static_cast<int32_t>(op));
        } else if (lt->IsFloat() || rt->IsFloat() || expr.Type->IsFloat()) {
            // An integer operand is converted into a new temporary and not in place, because its
            // register may be the slot of a variable. The type of the result is part of the test
            // above, so 7 / 2 with two integers comes here too and gives 3.5.
            auto asFloat = [&](int32_t reg, const TType* type) {
                if (type->IsFloat())
                    return reg;
                const int32_t converted = Temp(m_scalar);
                Emit(TOpcode::IToF, converted, reg);
                return converted;
            };
            const int32_t fa = asFloat(a, lt), fb = asFloat(b, rt);
            dst = Dst(dst, expr.Type, expr.Pos);
            m_pos = opPos;
            TOpcode code = TOpcode::Nop;
            switch (op) {
            case TBinaryOp::boAdd:
                code = TOpcode::AddF;
                break;
            case TBinaryOp::boSubtract:
                code = TOpcode::SubF;
                break;
            case TBinaryOp::boMultiply:
                code = TOpcode::MulF;
                break;
            case TBinaryOp::boDivide:
                code = TOpcode::DivF;
                break;
            case TBinaryOp::boEqual:
                code = TOpcode::EqF;
                break;
            case TBinaryOp::boNotEqual:
                code = TOpcode::NeF;
                break;
            case TBinaryOp::boLess:
                code = TOpcode::LtF;
                break;
            case TBinaryOp::boLessEqual:
                code = TOpcode::LeF;
                break;
            case TBinaryOp::boGreater:
                code = TOpcode::GtF;
                break;
            case TBinaryOp::boGreaterEqual:
                code = TOpcode::GeF;
                break;
            default:
                Refuse(expr.Pos, "This operator is not supported by the script runtime yet");
            }
            Emit(code, dst, fa, fb);
            if (expr.Type->IsFloat() && expr.Type->Float == TFloatKind::fkSingle)
                Emit(TOpcode::ToSingle, dst, dst);
            return dst;
        } else if (lt->IsOrdinal() && rt->IsOrdinal()) {
            // Shifts behave differently in 32 and 64 bits, so the width has to be fixed here. It
            // is 64 bits if the left operand or the result is an Int64; the type of the shift
            // count has no say.
            const bool wide =
                lt->Base() == BuiltinTypes().Int64 || expr.Type->Base() == BuiltinTypes().Int64;
            if (const auto k = SmallConst(right);
                k && (op == TBinaryOp::boAdd || op == TBinaryOp::boSubtract)) {
                dst = Dst(dst, expr.Type, expr.Pos);
                // Subtracting a small constant is adding its negative: x - 5 becomes an AddIK with
                // -5. The constant is kept in K, which has 64 bits, so the negative always fits.
                Emit(TOpcode::AddIK, dst, a, 0, 0, op == TBinaryOp::boAdd ? *k : -*k);
                return dst;
            }
            switch (op) {
            case TBinaryOp::boAdd:
                return emit3(TOpcode::AddI);
            case TBinaryOp::boSubtract:
                return emit3(TOpcode::SubI);
            case TBinaryOp::boMultiply:
                return emit3(TOpcode::MulI);
            case TBinaryOp::boIntDiv:
                return emit3(TOpcode::DivI);
            case TBinaryOp::boMod:
                return emit3(TOpcode::ModI);
            case TBinaryOp::boAnd:
                return emit3(TOpcode::AndI);
            case TBinaryOp::boOr:
                return emit3(TOpcode::OrI);
            case TBinaryOp::boXor:
                return emit3(TOpcode::XorI);
            case TBinaryOp::boShl:
                return emit3(wide ? TOpcode::Shl64 : TOpcode::Shl32);
            case TBinaryOp::boShr:
                return emit3(wide ? TOpcode::Shr64 : TOpcode::Shr32);
            case TBinaryOp::boEqual:
                return emit3(TOpcode::EqI);
            case TBinaryOp::boNotEqual:
                return emit3(TOpcode::NeI);
            case TBinaryOp::boLess:
                return emit3(TOpcode::LtI);
            case TBinaryOp::boLessEqual:
                return emit3(TOpcode::LeI);
            case TBinaryOp::boGreater:
                return emit3(TOpcode::GtI);
            case TBinaryOp::boGreaterEqual:
                return emit3(TOpcode::GeI);
            default:
                break;
            }
        } else if (isCompare && lt->Category == TTypeCategory::tcProcedural &&
                   (op == TBinaryOp::boEqual || op == TBinaryOp::boNotEqual)) {
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::EqProc, dst, a, b);
            if (op == TBinaryOp::boNotEqual)
                Emit(TOpcode::NotB, dst, dst);
            return dst;
        } else if (isCompare &&
                   ((lt->Interface && rt->Interface) || (lt->Class && rt->Class)) &&
                   (op == TBinaryOp::boEqual || op == TBinaryOp::boNotEqual)) {
            dst = Dst(dst, expr.Type, expr.Pos);
            // References are compared by identity, with the same opcode for objects and
            // interfaces. A comparison with nil has its own case below, which expects nil on the
            // right side.
            Emit(TOpcode::EqIntf, dst, a, b);
            if (op == TBinaryOp::boNotEqual)
                Emit(TOpcode::NotB, dst, dst);
            return dst;
        } else if (isCompare && (lt->Class || lt->Interface) &&
                   rt->Category == TTypeCategory::tcNil) {
            dst = Dst(dst, expr.Type, expr.Pos);
            Emit(TOpcode::IsNil, dst, a);
            if (op == TBinaryOp::boNotEqual)
                Emit(TOpcode::NotB, dst, dst);
            return dst;
        }
        Refuse(expr.Pos, "This operator is not supported by the script runtime yet");
    }

    // ---- calls --------------------------------------------------------------------------------

    int32_t Arguments(const std::vector<TCodeParam>& params, const std::vector<TBoundExprPtr>& args,
                      size_t first, uint32_t argSlots, TSourcePos pos) {
        // Skips the leading operands that are not arguments, the object or the procedural value in
        // front, and passes the rest on.
        std::vector<const TBoundExpr*> list;
        for (size_t i = first; i < args.size(); ++i)
            list.push_back(args[i].get());
        return ArgumentsFrom(params, list, argSlots, pos);
    }

    int32_t ArgumentsFrom(const std::vector<TCodeParam>& params,
                          const std::vector<const TBoundExpr*>& args, uint32_t argSlots,
                          TSourcePos pos) {
        const size_t first = 0;
        // A fresh block per call site: its slots are laid out like the callee's parameters.
        const auto base = static_cast<int32_t>(m_next);
        // The block is reserved before any argument is compiled, so the temporaries and the blocks
        // of calls inside the arguments land behind it and cannot overlap it. The parameter in the
        // callee's slot 1 is at base, the next ones follow in the callee's order.
        m_next += argSlots;
        for (size_t i = 0; i < params.size(); ++i) {
            const TCodeParam& param = params[i];
            const int32_t slot = base + param.Slot - 1;
            if (!param.ByRef)
                for (uint32_t m : param.Layout->Managed)
                    R->Managed.push_back(static_cast<uint32_t>(slot) + m);
        }
        for (size_t i = 0; i < params.size(); ++i) {
            const TCodeParam& param = params[i];
            const int32_t slot = base + param.Slot - 1;
            if (first + i >= args.size())
                Refuse(pos, "Not enough actual parameters");
            const TBoundExpr& arg = *args[first + i];
            if (!param.Type) {
                UntypedArgument(arg, slot);
            } else if (param.ByRef) {
                if (arg.Kind == TBoundExprKind::beIndex && arg.Operands[0]->Type->IsString())
                    Refuse(arg.Pos, "A character of a string cannot be passed as a var parameter");
                // The place is pinned because its address has to stay good while the later
                // arguments are computed and during the call itself, either of which may resize
                // the array it lies in.
                const TCgPlace place = PlaceOf(arg, true);
                if (place.Kind == TCgPlace::Addr)
                    Emit(TOpcode::Move, slot, place.R);
                else
                    Emit(place.Kind == TCgPlace::Reg ? TOpcode::AddrLocal : TOpcode::AddrGlobal,
                         slot, place.R);
            } else {
                // The value is checked against the parameter's type and written straight into the
                // block.
                CheckedInto(arg, param.Type, slot, param.Layout);
            }
        }
        return base;
    }

    // The address and type of an argument for an untyped parameter: a variable's own place, an
    // untyped parameter passed on, or a value in a temporary (for const).
    void UntypedArgument(const TBoundExpr& arg, int32_t slot) {
        if (arg.Kind == TBoundExprKind::beVariable && arg.Type->Category == TTypeCategory::tcUntyped) {
            const TSymbol& symbol = *arg.Symbol;
            auto it = m_localSlot.find(&symbol);
            // The argument's type is known only from the second slot of the parameter, so both
            // slots are passed on unchanged. They are read from the running frame, so just the
            // routine's own parameters can be used.
            if (symbol.Level != m_level || it == m_localSlot.end())
                Refuse(arg.Pos, "An untyped parameter of an enclosing routine cannot be passed on");
            Emit(TOpcode::Move, slot, it->second);
            Emit(TOpcode::Move, slot + 1, it->second + 1);
            return;
        }
        // A variable is passed by its own address only if it may be assigned. Constants, computed
        // values and read-only variables go through a copy, so writes by the callee do not reach
        // the original.
        if (IsPlace(arg) && arg.Assignable) {
            const TCgPlace place = PlaceOf(arg, true);
            if (place.Kind == TCgPlace::Addr)
                Emit(TOpcode::Move, slot, place.R);
            else
                Emit(place.Kind == TCgPlace::Reg ? TOpcode::AddrLocal : TOpcode::AddrGlobal, slot,
                     place.R);
        } else {
            // The copy sits in a permanent slot, as its address is in use during the call and the
            // slot must not be handed to anything else.
            const int32_t value = Permanent(Layout(arg.Type, arg.Pos));
            CheckedInto(arg, arg.Type, value, Layout(arg.Type, arg.Pos));
            Emit(TOpcode::AddrLocal, slot, value);
        }
        Emit(TOpcode::LoadK, slot + 1, 0, 0, 0,
             static_cast<int64_t>(reinterpret_cast<intptr_t>(arg.Type)));
    }

    // What crosses into the program as a TConstValue.
    // The library's routines without a callback of their own: the machine carries them out.
    static bool MachineRoutine(const TRoutine& routine) {
        return routine.Origin == TRoutineOrigin::roHost && !routine.Binding && !routine.HostId &&
               IsLibraryUnitName(routine.UnitName);
    }

    // An "array of const" value parameter: a routine with a callback gets its values.
    static bool ConstArrayParam(const TParam& param) {
        return param.Type && param.Type->Category == TTypeCategory::tcDynArray &&
               param.Type->Element == BuiltinTypes().Variant &&
               (param.Mode == TParamMode::pmValue || param.Mode == TParamMode::pmConst);
    }

    static bool HostPassable(const TType* type) {
        // The type must not be null; callers test for untyped parameters first. Records, arrays,
        // procedural values and exception objects are not passed into the program.
        return type->IsOrdinal() || type->IsFloat() || type->IsString() ||
               type->Category == TTypeCategory::tcSet ||
               type->Category == TTypeCategory::tcInterface ||
               type->Category == TTypeCategory::tcVariant ||
               (type->Category == TTypeCategory::tcClass &&
                !InheritsFrom(type, BuiltinTypes().Exception));
    }

    // Numbers the slots from 1 as PrepareRoutine does, and returns the size of the block in slots.
    // An Integer, an untyped parameter and a set get the slots 1, 2 and 4, and the block has 1 + 2
    // + 4 = 7 slots.
    std::vector<TCodeParam> HostParams(const TSignature& signature, uint32_t& slots,
                                       TSourcePos pos) {
        std::vector<TCodeParam> params;
        uint32_t next = 1;
        for (const auto& param : signature.Params) {
            TCodeParam info;
            info.Slot = static_cast<int32_t>(next);
            info.Type = param.Type;
            info.ByRef = param.Mode == TParamMode::pmVar || param.Mode == TParamMode::pmOut ||
                         !param.Type;
            info.Layout = !param.Type ? m_untyped : info.ByRef ? m_scalar : Layout(param.Type, pos);
            next += info.Layout->Slots;
            params.push_back(info);
        }
        slots = next - 1;
        return params;
    }

    // The kind of routine decides the path. The library routines carried out by the machine have
    // the same origin as host routines, so they must be sorted out before the general host case,
    // which would otherwise look for a callback they do not have.
    int32_t Call(const TBoundExpr& expr, int32_t dst, bool discard) {
        const TRoutine& routine = *expr.Routine;
        const TType* resultType = routine.Signature.Result;
        if (routine.Origin == TRoutineOrigin::roScript) {
            auto it = P.ByRoutine.find(&routine);
            if (it == P.ByRoutine.end())
                Refuse(expr.Pos, "Routine " + routine.Name + " has no body");
            // Reads just what PrepareRoutine has filled in, so the callee's body need not be
            // compiled yet.
            const TCodeRoutine& callee = *P.Routines[static_cast<size_t>(it->second)];
            const int32_t args =
                Arguments(callee.Params, expr.Operands, 0, callee.ArgSlots, expr.Pos);
            int32_t result = -1;
            if (resultType)
                result = discard ? Temp(callee.ResultLayout) : Dst(dst, resultType, expr.Pos);
            m_pos = expr.Pos;
            // The number of frames to go up to the routine that encloses the callee. When a
            // routine calls one nested directly in it, this is 0, its own frame; when the nested
            // one calls itself, it is 1. Routines of the outermost block have no such frame and
            // get -1.
            const int32_t hops = routine.Level == 0 ? -1 : m_level - routine.Level;
            Emit(TOpcode::CallScript, it->second, args, result, hops);
            return result;
        }
        if (MachineRoutine(routine))
            return SystemCall(expr, dst);
        if (routine.Origin == TRoutineOrigin::roExternal)
            return ExternalCall(expr, dst, discard);
        if (routine.Origin != TRoutineOrigin::roHost)
            Refuse(expr.Pos, "Routine " + routine.Name + " cannot be called");
        uint32_t slots = 0;
        const auto params = HostParams(routine.Signature, slots, expr.Pos);
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].Type && !HostPassable(params[i].Type) &&
                !(routine.Binding && ConstArrayParam(routine.Signature.Params[i])))
                Refuse(expr.Pos, "Calls into the program with " + TypeName(params[i].Type) +
                                     " parameters come later");
        if (resultType && !HostPassable(resultType))
            Refuse(expr.Pos, "Calls into the program with a " + TypeName(resultType) +
                                 " result come later");
        const int32_t args = Arguments(params, expr.Operands, 0, slots, expr.Pos);
        int32_t result = -1;
        if (resultType)
            result = discard ? TempFor(resultType, expr.Pos) : Dst(dst, resultType, expr.Pos);
        const int32_t host = HostRoutineIndex(routine);
        m_pos = expr.Pos;
        Emit(TOpcode::CallHost, host, args, result);
        return result;
    }

    // Every external declaration is resolved while compiling, called or not, so a missing
    // library or function is a message at the declaration.
    void ResolveExternals() {
        // Runs before any code is made. The index is noted before the push, so it equals the
        // position of the new entry, and ExternalCall relies on finding every external routine in
        // that map.
        for (const auto& routine : B.ScriptRoutines) {
            if (routine->Origin != TRoutineOrigin::roExternal)
                continue;
            std::string path;
            try {
                P.ExternalOf[routine.get()] = static_cast<int32_t>(P.Externals.size());
                P.Externals.push_back(ResolveExternal(*routine, path));
            } catch (const TExternalError& error) {
                Refuse(routine->Pos, error.Text);
            }
            // A library used by several declarations is listed and reported once. The log function
            // is optional and is tested before it is called.
            if (std::find(P.LoadedLibraries.begin(), P.LoadedLibraries.end(), path) == P.LoadedLibraries.end()) {
                P.LoadedLibraries.push_back(path);
                if (m_libraryLog)
                    m_libraryLog(path);
            }
        }
    }

    int32_t ExternalCall(const TBoundExpr& expr, int32_t dst, bool discard) {
        const TRoutine& routine = *expr.Routine;
        // Works like a host call with its own opcode and its own table. No test for the parameter
        // types is made here.
        const auto it = P.ExternalOf.find(&routine);
        if (it == P.ExternalOf.end())
            Refuse(expr.Pos, "Routine " + routine.Name + " cannot be called");
        uint32_t slots = 0;
        const auto params = HostParams(routine.Signature, slots, expr.Pos);
        const int32_t args = Arguments(params, expr.Operands, 0, slots, expr.Pos);
        const TType* resultType = routine.Signature.Result;
        int32_t result = -1;
        if (resultType)
            result = discard ? TempFor(resultType, expr.Pos) : Dst(dst, resultType, expr.Pos);
        m_pos = expr.Pos;
        Emit(TOpcode::CallExt, it->second, args, result);
        return result;
    }

    int32_t HostRoutineIndex(const TRoutine& routine) {
        // A routine gets its index at first use and keeps it, so calls and procedural values that
        // name the same routine agree on the number.
        for (size_t i = 0; i < P.HostRoutines.size(); ++i)
            if (P.HostRoutines[i] == &routine)
                return static_cast<int32_t>(i);
        P.HostRoutines.push_back(&routine);
        return static_cast<int32_t>(P.HostRoutines.size() - 1);
    }

    int32_t SystemCall(const TBoundExpr& expr, int32_t dst) {
        // These routines are told apart by name, and most have an opcode of their own. Operands
        // are taken by position, so the argument count must have been checked before. A routine
        // without a result returns -1.
        const std::string& name = expr.Routine->Name;
        const auto& args = expr.Operands;
        const TType* type = expr.Type;
        auto unary = [&](TOpcode code) {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, expr.Pos);
            m_pos = expr.Pos;
            Emit(code, dst, value);
            return dst;
        };
        if (CgSameName(name, "IntToStr"))
            return unary(TOpcode::IntToStr);
        if (CgSameName(name, "StrToInt"))
            return unary(TOpcode::StrToInt);
        if (CgSameName(name, "Sqrt"))
            return unary(TOpcode::SqrtF);
        if (CgSameName(name, "Frac"))
            return unary(TOpcode::FracF);
        if (CgSameName(name, "Int"))
            return unary(TOpcode::IntF);
        if (CgSameName(name, "Trim"))
            return unary(TOpcode::TrimStr);
        if (CgSameName(name, "Odd")) {
            const int32_t value = Expr(*args[0]);
            // Tests the lowest bit by an "and" with 1. That also holds for negative numbers: -3
            // and 1 gives 1, while a remainder by 2 would give -1.
            const int32_t one = Temp(m_scalar);
            Emit(TOpcode::LoadK, one, 0, 0, 0, 1);
            dst = Dst(dst, type, expr.Pos);
            Emit(TOpcode::AndI, dst, value, one);
            return dst;
        }
        if (CgSameName(name, "UpperCase") || CgSameName(name, "LowerCase")) {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, expr.Pos);
            Emit(TOpcode::CaseStr, dst, value, 0, CgSameName(name, "UpperCase") ? 1 : 0);
            return dst;
        }
        if (CgSameName(name, "Pos")) {
            const int32_t sub = Expr(*args[0]);
            const int32_t s = Expr(*args[1]);
            dst = Dst(dst, type, expr.Pos);
            Emit(TOpcode::PosStr, dst, sub, s);
            return dst;
        }
        if (CgSameName(name, "StringOfChar")) {
            const int32_t c = Expr(*args[0]);
            const int32_t n = Expr(*args[1]);
            dst = Dst(dst, type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::StringOfChar, dst, c, n);
            return dst;
        }
        if (CgSameName(name, "Delete")) {
            // Index and count are computed before the address is taken, so no call in them runs
            // between finding the string and changing it.
            const int32_t index = Expr(*args[1]);
            const int32_t count = Expr(*args[2]);
            const int32_t address = AddressOf(PlaceOf(*args[0], true));
            m_pos = expr.Pos;
            Emit(TOpcode::DeleteStr, address, index, count);
            return -1;
        }
        if (CgSameName(name, "Insert")) {
            // Takes the operands in the order source, index, target, although the target stands
            // second in the source text, so its address is found last.
            const int32_t source = Expr(*args[0]);
            const int32_t index = Expr(*args[2]);
            const int32_t address = AddressOf(PlaceOf(*args[1], true));
            m_pos = expr.Pos;
            Emit(TOpcode::InsertStr, source, address, index);
            return -1;
        }
        if (CgSameName(name, "Halt")) {
            // Without an argument the operand is -1, which is no slot, and so tells the machine
            // that no exit code was given.
            const int32_t code = args.empty() ? -1 : Expr(*args[0]);
            m_pos = expr.Pos;
            Emit(TOpcode::Halt, code);
            return -1;
        }
        // Routines with varying parameters share one opcode. Their arguments are laid out in a
        // block from the declared signature, and the operand says which routine is meant. A
        // routine without parameters gets an empty block.
        static const std::pair<const char*, TLibRoutine> kLibrary[] = {
            {"StrToIntDef", TLibRoutine::lrStrToIntDef},
            {"FloatToStr", TLibRoutine::lrFloatToStr},
            {"StrToFloat", TLibRoutine::lrStrToFloat},
            {"Now", TLibRoutine::lrNow},
            {"Date", TLibRoutine::lrDate},
            {"Time", TLibRoutine::lrTime},
            {"FormatDateTime", TLibRoutine::lrFormatDateTime},
            {"DateTimeToStr", TLibRoutine::lrDateTimeToStr},
            {"Format", TLibRoutine::lrFormat},
        };
        for (const auto& [libName, routine] : kLibrary) {
            if (!CgSameName(name, libName))
                continue;
            uint32_t slots = 0;
            const auto params = HostParams(expr.Routine->Signature, slots, expr.Pos);
            const int32_t block = Arguments(params, args, 0, slots, expr.Pos);
            dst = Dst(dst, type, expr.Pos);
            m_pos = expr.Pos;
            Emit(TOpcode::CallLib, static_cast<int32_t>(routine), block, dst);
            return dst;
        }
        Refuse(expr.Pos, "Routine " + name + " is not available to scripts yet");
    }

    int32_t Intrinsic(const TBoundExpr& expr, int32_t dst) {
        const auto& args = expr.Operands;
        const TType* type = expr.Type;
        const TSourcePos pos = expr.Pos;
        switch (expr.Intrinsic) {
        case TIntrinsic::inInc:
        case TIntrinsic::inDec: {
            const TType* varType = args[0]->Type;
            const TCgPlace place = PlaceOf(*args[0], false);
            // A variable in the frame is changed in its own slot, and the Load below then emits
            // nothing. Any other variable is worked on in a temporary and stored back. The place
            // is found once, so an index in it is evaluated once.
            int32_t value = place.Kind == TCgPlace::Reg ? place.R : Temp(m_scalar);
            Load(place, value, m_scalar);
            m_pos = pos;
            const bool dec = expr.Intrinsic == TIntrinsic::inDec;
            if (args.size() > 1 &&
                !(args[1]->IsConst() && std::holds_alternative<int64_t>(args[1]->Value))) {
                const int32_t step = Expr(*args[1]);
                m_pos = pos;
                if (IsNarrowInteger(varType)) {
                    // Checked before writing, as with a constant step.
                    Emit(dec ? TOpcode::SubIChk : TOpcode::AddIChk, value, value, step, 0,
                         varType->Low, varType->High);
                    if (place.Kind != TCgPlace::Reg)
                        Store(place, value, m_scalar);
                    return -1;
                }
                Emit(dec ? TOpcode::SubI : TOpcode::AddI, value, value, step);
            } else {
                int64_t step = args.size() > 1 ? std::get<int64_t>(args[1]->Value) : 1;
                // Negated as an unsigned number, because negating the smallest 64-bit integer
                // directly would overflow.
                step = dec ? static_cast<int64_t>(0 - static_cast<uint64_t>(step)) : step;
                // The opcode takes the step in a 32-bit operand, as K and K2 hold the limits. A
                // larger step, or a variable of the full 64-bit range, uses the plain addition
                // below.
                if (IsNarrowInteger(varType) && step >= INT32_MIN && step <= INT32_MAX) {
                    // Checked before writing: a failing Inc leaves the variable as it was.
                    Emit(TOpcode::AddIKChk, value, value, 0, static_cast<int32_t>(step),
                         varType->Low, varType->High);
                    if (place.Kind != TCgPlace::Reg)
                        Store(place, value, m_scalar);
                    return -1;
                }
                Emit(TOpcode::AddIK, value, value, 0, 0, step);
            }
            if (IsNarrowInteger(varType))
                Emit(TOpcode::CheckRange, value, 0, 0, 0, varType->Low, varType->High);
            if (place.Kind != TCgPlace::Reg)
                Store(place, value, m_scalar);
            return -1;
        }
        case TIntrinsic::inOrd:
        case TIntrinsic::inChr:
            // Characters and enumerations are kept in slots as their ordinal numbers, so there is
            // nothing to convert.
            return Expr(*args[0], dst);
        case TIntrinsic::inSucc:
        case TIntrinsic::inPred: {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, pos);
            m_pos = pos;
            Emit(TOpcode::AddIK, dst, value, 0, 0, expr.Intrinsic == TIntrinsic::inSucc ? 1 : -1);
            if (IsNarrowInteger(type))
                Emit(TOpcode::CheckRange, dst, 0, 0, 0, type->Low, type->High);
            return dst;
        }
        case TIntrinsic::inLength:
        case TIntrinsic::inHigh: {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, pos);
            Emit(args[0]->Type->IsString() ? TOpcode::LenStr : TOpcode::LenArr, dst, value);
            // Dynamic arrays start at 0, so High is the length less 1, and -1 for an empty array,
            // which makes a loop from 0 to High run zero times. Strings start at 1, so for them
            // High is the length itself.
            if (expr.Intrinsic == TIntrinsic::inHigh && !args[0]->Type->IsString())
                Emit(TOpcode::AddIK, dst, dst, 0, 0, -1);
            return dst;
        }
        case TIntrinsic::inSetLength: {
            // The new length is computed first and the address taken last, so a call in the length
            // cannot move the variable's storage in between. For arrays the layout of the element
            // is passed along, as the machine has to know its size and its managed slots.
            const int32_t length = Expr(*args[1]);
            const int32_t address = AddressOf(PlaceOf(*args[0], true));
            m_pos = pos;
            if (args[0]->Type->IsString())
                Emit(TOpcode::SetLenStr, address, length);
            else
                Emit(TOpcode::SetLenArr, address, length,
                     LayoutIndex(Layout(args[0]->Type->Element, pos)));
            return -1;
        }
        case TIntrinsic::inAssigned: {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, pos);
            // Assigned is the opposite of the nil test, so it takes two instructions on the same
            // slot.
            Emit(TOpcode::IsNil, dst, value);
            Emit(TOpcode::NotB, dst, dst);
            return dst;
        }
        case TIntrinsic::inInclude:
        case TIntrinsic::inExclude: {
            const int32_t member = Expr(*args[1]);
            const TLayout* layout = Layout(args[0]->Type, pos);
            // A set in the frame is changed where it is. Otherwise its four slots are copied out,
            // changed and stored back. The member is computed before the place is looked up.
            const TCgPlace place = PlaceOf(*args[0], false);
            const int32_t set = place.Kind == TCgPlace::Reg ? place.R : Temp(layout);
            Load(place, set, layout);
            m_pos = pos;
            Emit(expr.Intrinsic == TIntrinsic::inInclude ? TOpcode::SetAdd : TOpcode::SetRemove,
                 set, member);
            if (place.Kind != TCgPlace::Reg)
                Store(place, set, layout);
            return -1;
        }
        case TIntrinsic::inAbs: {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, pos);
            Emit(type->IsFloat() ? TOpcode::AbsF : TOpcode::AbsI, dst, value);
            return dst;
        }
        case TIntrinsic::inSqr: {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, pos);
            // The operand is evaluated once and the register multiplied by itself, so a call
            // inside it runs once. An integer result counts as computed, and the assignment that
            // takes it checks its range.
            Emit(type->IsFloat() ? TOpcode::MulF : TOpcode::MulI, dst, value, value);
            return dst;
        }
        case TIntrinsic::inRound:
        case TIntrinsic::inTrunc: {
            const int32_t value = Expr(*args[0]);
            dst = Dst(dst, type, pos);
            m_pos = pos;
            Emit(expr.Intrinsic == TIntrinsic::inRound ? TOpcode::RoundF : TOpcode::TruncF, dst,
                 value);
            return dst;
        }
        case TIntrinsic::inCopy: {
            const int32_t source = Expr(*args[0]);
            int32_t index, count;
            // A missing index means the first element, 1 for a string and 0 for an array. A
            // missing count is the largest 32-bit number, which stands for the rest from there on.
            if (args.size() > 1) {
                index = Expr(*args[1]);
            } else {
                index = Temp(m_scalar);
                Emit(TOpcode::LoadK, index, 0, 0, 0, args[0]->Type->IsString() ? 1 : 0);
            }
            if (args.size() > 2) {
                count = Expr(*args[2]);
            } else {
                count = Temp(m_scalar);
                Emit(TOpcode::LoadK, count, 0, 0, 0, INT32_MAX);
            }
            dst = Dst(dst, type, pos);
            m_pos = pos;
            Emit(args[0]->Type->IsString() ? TOpcode::CopyStr : TOpcode::CopyArr, dst, source,
                 index, count);
            return dst;
        }
        default:
            break;
        }
        Refuse(pos, "This intrinsic is not supported by the script runtime yet");
    }
};

} // namespace

// Returns the finished program, or null after adding one message, since the first refusal ends the
// work; messages already in the list are kept. Other exceptions are not caught here. The byte code
// holds plain pointers to the types and symbols of the tree, so the bound program has to live at
// least as long as the result.
std::unique_ptr<TCodeProgram> CompileToByteCode(const TBoundProgram& program,
                                                std::vector<TPascalMessage>& messages,
                                                const TLibraryLoadLog& libraryLog) {
    auto code = std::make_unique<TCodeProgram>();
    TCodeGen generator(*code, program, libraryLog);
    try {
        generator.Run();
    } catch (const TCgRefused& refused) {
        TPascalMessage message;
        message.Pos = refused.Pos;
        message.Text = refused.Text;
        messages.push_back(std::move(message));
        return nullptr;
    }
    return code;
}

} // namespace kestrova::pascal
