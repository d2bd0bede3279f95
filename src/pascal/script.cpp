// The script object: compile (front end, checker, byte code), then run and call.

#include "pascal/script.h"

#include <cstring>
#include <stdexcept>

namespace kestrova::pascal {

TPascalScript::TPascalScript(TBindEnvironment environment, THostDispatcher host,
                             THostConstructor construct)
    : m_environment(std::move(environment)), m_host(std::move(host)),
      m_construct(std::move(construct)) {}

TPascalScript::~TPascalScript() {
    DropCompile();
}

// Ends the current compile and everything that depends on it. Prepared calls share the flag behind
// m_valid, so it has to be set to false before this object lets go of its own reference; they then
// refuse to work instead of following pointers to a machine that is gone. The remembered routine
// is cleared too, as a later compile could place another routine at the same address.
void TPascalScript::DropCompile() {
    if (m_valid)
        *m_valid = false;
    m_valid.reset();
    // The machine releases what the script holds before the tree its types live in goes away.
    m_vm.reset();
    m_code.reset();
    m_compiled.reset();
    m_lastRoutine = nullptr;
}

std::vector<TPascalMessage> TPascalScript::Compile(std::string_view text, TIncludeHook include,
                                                   std::string fileName) {
    // A host function called by the script could get here, and dropping the compile would destroy
    // the machine that is still executing.
    if (m_vm && m_vm->Running())
        throw std::logic_error("a script cannot be compiled again while it runs");
    DropCompile();
    m_compiled = std::make_unique<TCompileResult>(CompileScript(
        text, TParseOptions{.FileName = std::move(fileName), .Include = std::move(include)},
        m_environment));
    // A copy, which code generation then adds to; the list inside m_compiled is not extended. On
    // either failure return below there is no machine, so Run throws and FindRoutine finds
    // nothing.
    std::vector<TPascalMessage> messages = m_compiled->Messages;
    if (m_compiled->HasErrors() || !m_compiled->Program)
        return messages;
    const std::string scriptName = m_compiled->Parsed.Files.Count() ? m_compiled->Parsed.Files.Name(0) : std::string();
    m_code = CompileToByteCode(*m_compiled->Program, messages, [&](const std::string& path) {
        if (m_systemLog)
            m_systemLog("Script " + (scriptName.empty() ? std::string("(unnamed)") : scriptName) + " loads library " + path);
    });
    if (!m_code) {
        const TSourceFiles& files = m_compiled->Parsed.Files;
        // Messages without a file name get it from their position, provided the file index is
        // known.
        for (auto& message : messages)
            if (message.FileName.empty() && message.Pos.File < files.Count())
                message.FileName = files.Name(message.Pos.File);
        return messages;
    }
    m_vm = std::make_unique<TVm>(*m_code, m_host, m_construct);
    // The exception translation belongs to the machine, so each new one must be given it again.
    Translate();
    // A new flag for each compile: calls prepared earlier keep the old one, which stays false.
    m_valid = std::make_shared<bool>(true);
    return messages;
}

TPascalLimits& TPascalScript::Limits() {
    // Changes made through this reference reach the machine at the next Run, Call or Invoke, each
    // of which copies the limits first.
    return m_limits;
}

int TPascalScript::Run() {
    if (!m_vm)
        throw std::logic_error("script not compiled");
    m_vm->Limits() = m_limits;
    std::vector<TConstValue> none;
    TConstValue result;
    return m_vm->Run(0, none, result);
}

// Gives nothing when there is no compile, the name is unknown or the routine has no byte code. The
// pointer is good only until the next Compile.
std::optional<const TRoutine*> TPascalScript::FindRoutine(std::string_view name) const {
    if (!m_compiled)
        return std::nullopt;
    const TRoutineTable::TEntry* entry = m_compiled->Routines.Find(name);
    if (!entry || !m_code || !m_code->ByRoutine.count(entry->Routine))
        return std::nullopt;
    return entry->Routine;
}

namespace {
// Decides by the parameter's type which kinds of value may be passed. Ordinals must also lie
// within the type's bounds: a 1..9 parameter takes 9 and refuses 10. Floats accept integers as
// well, and variants take anything but a set. An untyped parameter fits nothing.
bool ScriptArgumentFits(const TType* type, const TConstValue& value) {
    if (!type)
        return false;
    if (type->IsOrdinal()) {
        const auto* i = std::get_if<int64_t>(&value);
        return i && *i >= type->Low && *i <= type->High;
    }
    if (type->IsFloat())
        return std::holds_alternative<double>(value) || std::holds_alternative<int64_t>(value);
    if (type->IsString())
        return std::holds_alternative<std::string>(value);
    if (type->Category == TTypeCategory::tcSet)
        return std::holds_alternative<TSetBits>(value);
    if (type->Category == TTypeCategory::tcVariant)
        return !std::holds_alternative<TSetBits>(value);
    // Exception classes are left out and reach the refusal at the end, even when the value is
    // empty.
    if (type->Category == TTypeCategory::tcClass && !InheritsFrom(type, BuiltinTypes().Exception))
        return std::holds_alternative<THostRef>(value) ||
               std::holds_alternative<std::monostate>(value);
    // nil, or an object of the program; which interfaces it has is the program's word.
    if (type->Category == TTypeCategory::tcInterface)
        return std::holds_alternative<THostRef>(value) ||
               std::holds_alternative<std::monostate>(value);
    return false;
}

// Refused before the script runs: an argument that does not fit its parameter (an out
// argument may come empty).
void ScriptCheckArgument(const TRoutine& routine, size_t i, const TConstValue& value) {
    // The index is not checked here: Call compares the counts first, and SetArg goes through
    // Param.
    const TParam& param = routine.Signature.Params[i];
    if (param.Mode == TParamMode::pmOut && std::holds_alternative<std::monostate>(value))
        return;
    if (!ScriptArgumentFits(param.Type, value))
        throw std::invalid_argument(routine.Name + ": argument " + std::to_string(i + 1) +
                                    " does not fit " + TypeName(param.Type));
}
} // namespace

// Turns a routine into its byte code index and refuses results that cannot be handed to the host.
// DropCompile resets the remembered pair, so it cannot outlive its compile. The result type is
// tested on each call, also when the routine was remembered.
int TPascalScript::RoutineIndex(const TRoutine* routine) {
    if (!m_vm || !routine)
        throw std::invalid_argument("script not compiled");
    // Hosts call the same event routine over and over: the last one found is remembered.
    if (routine != m_lastRoutine) {
        auto it = m_code->ByRoutine.find(routine);
        if (it == m_code->ByRoutine.end())
            throw std::invalid_argument("not a routine of this script");
        m_lastRoutine = routine;
        m_lastIndex = it->second;
    }
    const TType* result = routine->Signature.Result;
    // A null result type is a procedure and passes. The other categories are refused before the
    // script runs, so no work is done for a value that could not be returned.
    if (result && !result->IsOrdinal() && !result->IsFloat() && !result->IsString() &&
        result->Category != TTypeCategory::tcSet && result->Category != TTypeCategory::tcInterface &&
        result->Category != TTypeCategory::tcVariant && result->Category != TTypeCategory::tcClass)
        throw std::invalid_argument(routine->Name + ": result of type " + TypeName(result) +
                                    " cannot be returned");
    return m_lastIndex;
}

// The routine, the number of arguments and each argument are checked before the machine starts, so
// a refused call has run no script code.
TConstValue TPascalScript::Call(const TRoutine* routine, std::vector<TConstValue>& args) {
    const int index = RoutineIndex(routine);
    const auto& params = routine->Signature.Params;
    if (args.size() != params.size())
        throw std::invalid_argument(routine->Name + ": " + std::to_string(params.size()) +
                                    " arguments expected, " + std::to_string(args.size()) +
                                    " given");
    for (size_t i = 0; i < params.size(); ++i)
        ScriptCheckArgument(*routine, i, args[i]);
    m_vm->Limits() = m_limits;
    TConstValue value;
    m_vm->Run(index, args, value);
    return value;
}

// Does the lookups once, so that repeated calls need only set arguments and invoke. The machine
// and limits pointers are borrowed from this object; the shared flag is what tells the call that
// they are gone.
TScriptCall TPascalScript::Prepare(const TRoutine* routine) {
    const int index = RoutineIndex(routine);
    // Refusing untyped parameters here lets the SetArg overloads use the parameter's type without
    // a null test.
    for (const auto& param : routine->Signature.Params)
        if (!param.Type)
            throw std::invalid_argument(routine->Name + ": untyped parameters cannot be passed");
    TScriptCall call;
    call.m_vm = m_vm.get();
    call.m_call = &m_vm->PrepareCall(index);
    call.m_routine = routine;
    call.m_limits = &m_limits;
    call.m_valid = m_valid;
    for (size_t i = 0; i < routine->Signature.Params.size(); ++i)
        call.m_slots.push_back(m_vm->ArgSlot(*call.m_call, i));
    return call;
}

// Has to come before any use of the borrowed pointers. m_call is tested first because a call that
// was not prepared has no flag to read.
void TScriptCall::CheckValid() const {
    if (!m_call)
        throw std::invalid_argument("no prepared call");
    if (!*m_valid)
        // The routine went with the compile: nothing of it may be read here.
        throw std::logic_error("the prepared call belongs to a compile its script object dropped");
}

const TParam& TScriptCall::Param(size_t i) const {
    CheckValid();
    const auto& params = m_routine->Signature.Params;
    if (i >= params.size())
        throw std::invalid_argument(m_routine->Name + ": " + std::to_string(params.size()) +
                                    " arguments expected, argument " + std::to_string(i + 1) +
                                    " given");
    return params[i];
}

void TScriptCall::SetArg(size_t i, const TConstValue& value) {
    // Called for its checks only: validity and the range of the index.
    Param(i);
    ScriptCheckArgument(*m_routine, i, value);
    m_vm->SetArg(*m_call, i, value);
}

void TScriptCall::SetArg(size_t i, int64_t value) {
    const TType* type = Param(i).Type;
    // An ordinal within its bounds is written straight into the slot. Anything else goes to the
    // general overload: a float parameter accepts the number there, while 10 for a 1..9 parameter
    // throws.
    if (type->IsOrdinal() && value >= type->Low && value <= type->High) {
        m_slots[i]->I = value;
        return;
    }
    SetArg(i, TConstValue{value});
}

namespace {

// The text a string slot holds already (an event's name passed call after call).
bool ScriptSameText(const TSlot& slot, std::string_view text) {
    // A null pointer in the slot stands for the empty string, so it matches only empty text.
    const auto* rep = static_cast<const TStrRep*>(slot.P);
    if (!rep)
        return text.empty();
    if (static_cast<size_t>(rep->Len) != text.size())
        return false;
    // Short texts compare in place: a call into memcmp costs more than the bytes.
    if (text.size() <= 16) {
        for (size_t k = 0; k < text.size(); ++k)
            if (rep->Data[k] != text[k])
                return false;
        return true;
    }
    return std::memcmp(rep->Data, text.data(), text.size()) == 0;
}

} // namespace

void TScriptCall::SetArg(size_t i, std::string_view text) {
    const TParam& param = Param(i);
    // Of the types that are not strings, only a variant passes this check with text; the others
    // throw. For a string parameter, text equal to what the slot holds is not written again.
    if (!param.Type->IsString())
        ScriptCheckArgument(*m_routine, i, TConstValue{std::string(text)});
    else if (ScriptSameText(*m_slots[i], text))
        return;
    m_vm->SetArgText(*m_call, i, text);
}

void TScriptCall::Invoke() {
    CheckValid();
    // Copied on each call, so limits changed after Prepare still apply.
    m_vm->Limits() = *m_limits;
    m_vm->Invoke(*m_call);
}

// Converts what the call's result storage holds now, so it must be read before another Invoke
// replaces it. A procedure gives a default value.
TConstValue TScriptCall::Result() const {
    CheckValid();
    const TType* type = m_routine->Signature.Result;
    return type ? m_vm->ToValue(m_call->Result.data(), type) : TConstValue{};
}

TConstValue TScriptCall::Arg(size_t i) const {
    const TParam& param = Param(i);
    return m_vm->ToValue(m_vm->ArgSlot(*m_call, i), param.Type);
}

// Kept in this object as well, so it can be set before the first Compile and is applied again
// after later ones.
void TPascalScript::SetExceptionTranslator(TExceptionTranslator translator) {
    m_translator = std::move(translator);
    Translate();
}

// Gives the machine the translator and a lookup from name to exception class. The lookup captures
// this object, which owns the machine.
void TPascalScript::Translate() {
    if (!m_vm)
        return;
    // Exception classes by name: the units' own, then the system unit's.
    m_vm->SetExceptionTranslation(m_translator, [this](std::string_view name) -> const TType* {
        std::vector<TUnitPtr> units = m_environment.Units;
        if (m_environment.CompileLayer)
            units.insert(units.begin(), m_environment.CompileLayer);
        // Library units are searched from the last to the first, after the compile layer and the
        // environment's units. The first match wins, so a class declared in a unit hides one of
        // the same name in the system unit.
        for (auto it = LibraryUnits().rbegin(); it != LibraryUnits().rend(); ++it)
            units.push_back(*it);
        units.push_back(SystemUnit());
        for (const auto& unit : units) {
            const TSymbol* symbol = unit ? unit->Scope().Find(name) : nullptr;
            // A symbol of that name that is not an exception class does not end the search; the
            // next unit is tried.
            if (symbol && symbol->Kind == TSymbolKind::skType && symbol->Type &&
                symbol->Type->Class && InheritsFrom(symbol->Type, BuiltinTypes().Exception))
                return symbol->Type;
        }
        return nullptr;
    });
}

void TPascalScript::RequestStop() {
    // Without a machine there is nothing to stop, and the request is not kept for a later compile.
    if (m_vm)
        m_vm->RequestStop();
}

} // namespace kestrova::pascal
