// The checker's entry points, its declarations and scopes.

#include "pascal/binder.h"

#include "pascal/internal/binder_engine.h"

#include <algorithm>

namespace kestrova::pascal {

namespace internal {

// The type table and message list are held by reference and must outlive the binder. The program
// and routine table arrive later, with BindScript, so unit scopes can be pushed before it runs.
TBinder::TBinder(TTypeTable& types, TPascalMessages& messages, uint64_t memoryLimit)
    : m_types(types), m_messages(messages), m_memoryLimit(memoryLimit) {}

void TBinder::Error(TSourcePos pos, std::string text) {
    m_messages.Error(pos, std::move(text));
}

// Searches from the innermost scope outwards, so the latest pushed scope wins: a local hides a
// global, a global hides a unit's name, and a later unit hides an earlier one. Null when no scope
// has the name; no error is reported here.
const TSymbol* TBinder::LookupName(std::string_view name) const {
    for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
        if (const TSymbol* symbol = (*it)->Find(name)) return symbol;
    return nullptr;
}

// The program owns its scopes, so symbols stay alive after the scope is popped. Each is allocated
// separately, which keeps the returned reference valid when the vector grows.
TScope& TBinder::NewScope() {
    m_program->Scopes.push_back(std::make_unique<TScope>());
    return *m_program->Scopes.back();
}

// Returns null after reporting a duplicate, so callers that go on to use the symbol must test for
// it. Position and name are copied first because the symbol has been moved away by the time the
// error is written.
TSymbol* TBinder::Declare(TScope& scope, std::unique_ptr<TSymbol> symbol) {
    const TSourcePos pos = symbol->Pos;
    const std::string name = symbol->Name;
    TSymbol* added = scope.Add(std::move(symbol));
    if (!added) Error(pos, "Duplicate identifier: " + name);
    return added;
}

// Gives the variable its level and index from the current context and files it with the program's
// globals or the routine's lists. Parameters, result and locals draw on one counter, so for two
// parameters and a result the result's index follows directly after the second parameter's.
TSymbol* TBinder::NewVariable(TScope& scope, const TName& name, const TType* type, TVariableKind kind) {
    auto symbol = std::make_unique<TSymbol>();
    symbol->Kind = TSymbolKind::skVariable;
    symbol->Name = name.Text;
    symbol->Pos = name.Pos;
    symbol->Type = type;
    symbol->VarKind = kind;
    TRoutineContext& context = Context();
    symbol->Level = context.Level;
    symbol->Index = context.NextIndex;
    TSymbol* added = Declare(scope, std::move(symbol));
    if (!added) return nullptr;
    // Advanced after the declaration succeeded, so a duplicate name uses up no index.
    ++context.NextIndex;
    if (!context.Bound) m_program->Globals.push_back(added);
    else if (kind == TVariableKind::vkParam) context.Bound->Params.push_back(added);
    else if (kind == TVariableKind::vkResult) context.Bound->Result = added;
    else context.Bound->Locals.push_back(added);
    return added;
}

void TBinder::BindScript(const TProgram& syntax, TBoundProgram& program, TRoutineTable& routines) {
    m_program = &program;
    m_routineTable = &routines;
    TScope& globals = NewScope();
    // This context has no Bound, and that is what makes NewVariable and BindVar treat variables
    // declared here as globals. It must be in place before any declaration is bound.
    m_contexts.push_back(TRoutineContext{.Scope = &globals});
    PushScope(&globals);
    m_declScope = &globals;
    // A unit a script uses must be one the compile sees: the system and library units and the
    // host's; what the script sees does not depend on the clause.
    for (const TName& used : syntax.Uses) {
        const bool known = std::any_of(program.Units.begin(), program.Units.end(), [&](const TUnitPtr& unit) {
            return TNameEqual{}(unit->Name(), used.Text);
        });
        if (!known) Error(used.Pos, "Unknown unit: " + used.Text);
    }
    BindDeclarations(syntax.Block.Decls);
    // Has to wait until the declarations are all bound, since a forward routine's body may come
    // anywhere later in the same list.
    CheckForwardsSatisfied(globals);
    if (syntax.Block.Body) program.Main = BindStatements(syntax.Block.Body->Body);
    PopScope();
    m_contexts.pop_back();
}

// Binds in source order into the current context's scope, so a constant is already there when a
// later declaration uses it. Script globals and routine bodies both come through here.
void TBinder::BindDeclarations(const std::vector<TDeclPtr>& decls) {
    for (const auto& decl : decls) {
        switch (decl->Kind) {
        case TDeclKind::dkConst: BindConst(static_cast<const TConstDecl&>(*decl)); break;
        case TDeclKind::dkType: BindTypeDecl(static_cast<const TTypeDecl&>(*decl)); break;
        case TDeclKind::dkVar: BindVar(static_cast<const TVarDecl&>(*decl)); break;
        case TDeclKind::dkRoutine: BindRoutine(static_cast<const TRoutineDecl&>(*decl)); break;
        }
    }
}

void TBinder::BindConst(const TConstDecl& decl) {
    const TType* want = decl.Type ? ResolveType(*decl.Type) : nullptr;
    // When the declared type failed to resolve, the value is bound as if no type had been written,
    // so it is not checked against the error type.
    TBoundExprPtr value = BindConstant(*decl.Value, want == BuiltinTypes().Error ? nullptr : want);
    auto symbol = std::make_unique<TSymbol>();
    symbol->Kind = TSymbolKind::skConstant;
    symbol->Name = decl.Name.Text;
    symbol->Pos = decl.Name.Pos;
    // The constant is declared even if its value failed, with the error type, so later uses still
    // find the name.
    symbol->Type = value ? value->Type : BuiltinTypes().Error;
    if (value) {
        symbol->Value = value->Value;
        if (value->Symbol) symbol->MaskOf = value->Symbol->MaskOf;
    }
    Declare(*Context().Scope, std::move(symbol));
}

void TBinder::BindTypeDecl(const TTypeDecl& decl) {
    auto owned = std::make_unique<TSymbol>();
    owned->Kind = TSymbolKind::skType;
    owned->Name = decl.Name.Text;
    owned->Pos = decl.Name.Pos;
    // The name enters the scope before its type is resolved, so it can be found from inside its
    // own definition; the mark tells that it is not finished yet.
    owned->Incomplete = true;
    TSymbol* symbol = Declare(*Context().Scope, std::move(owned));
    const TType* type = ResolveType(*decl.Type, symbol);
    // Null after a duplicate name. The type has been resolved all the same, but there is no symbol
    // to attach it to.
    if (!symbol) return;
    symbol->Incomplete = false;
    symbol->Type = type;
    // A type written in place takes the name it is declared under; an alias stays the type it names.
    if (decl.Type->Kind != TTypeKind::tkNamed && type->Name.empty()) const_cast<TType*>(type)->Name = decl.Name.Text;
}

void TBinder::BindVar(const TVarDecl& decl) {
    const TType* type = ResolveType(*decl.Type);
    TBoundExprPtr init;
    if (decl.Init) {
        // With an initializer on several names the error is reported once and the names are still
        // declared, without a value.
        if (decl.Names.size() > 1) Error(decl.Init->Pos, "Only one variable can be initialized");
        else if (type != BuiltinTypes().Error) init = BindConstant(*decl.Init, type);
    }
    for (const auto& name : decl.Names) {
        TSymbol* symbol = NewVariable(*Context().Scope, name, type,
                                      Context().Bound ? TVariableKind::vkLocal : TVariableKind::vkGlobal);
        if (symbol && init) symbol->Value = init->Value;
    }
}

// Builds the routine from its heading, then decides whether it completes a forward declaration,
// joins an overload set or is a new name. A duplicate returns before anything else points to the
// new routine, which is then freed with owned.
void TBinder::BindRoutine(const TRoutineDecl& decl) {
    const TRoutineHeading& heading = decl.Heading;
    auto owned = std::make_unique<TRoutine>();
    TRoutine& routine = *owned;
    routine.Name = heading.Name.Text;
    routine.Overload = heading.Overload;
    routine.Origin = heading.External ? TRoutineOrigin::roExternal : TRoutineOrigin::roScript;
    routine.Pos = heading.Name.Pos;
    routine.Decl = &decl;
    routine.Level = Context().Level;
    // An external routine counts as having a body, which keeps CheckForwardsSatisfied from
    // reporting it and the search for a forward from choosing it.
    routine.HasBody = heading.External || decl.Body != nullptr;
    const bool signatureOk = ResolveSignature(heading.Params, heading.Result.get(), routine.Signature);
    if (heading.External) {
        if (heading.ExternalLibrary) {
            TBoundExprPtr library = BindConstant(*heading.ExternalLibrary, BuiltinTypes().String);
            if (library) routine.ExternalLibrary = std::get<std::string>(library->Value);
        }
        // The declared name is the default: Foo with "external 'lib' name 'Bar'" gets Bar, and
        // without the name part it stays Foo.
        routine.ExternalName = routine.Name;
        if (heading.ExternalName) {
            TBoundExprPtr name = BindConstant(*heading.ExternalName, BuiltinTypes().String);
            if (name) routine.ExternalName = std::get<std::string>(name->Value);
        }
    }

    TScope& scope = *Context().Scope;
    // Looks in the current scope alone, so a nested routine may reuse a name from an outer scope
    // or a unit.
    TSymbol* symbol = scope.Find(routine.Name);
    TRoutine* target = &routine;
    if (symbol && symbol->Kind == TSymbolKind::skRoutines) {
        TRoutine* forward = nullptr;
        // The body of a forward routine may repeat its heading or leave out parameters and result.
        const bool shortHeading = heading.Params.empty() && !heading.Result;
        for (TRoutine* other : symbol->Routines)
            if (!other->HasBody && other->Origin == TRoutineOrigin::roScript &&
                (SameSignature(other->Signature, routine.Signature) || (shortHeading && decl.Body)))
                forward = other;
        if (forward && decl.Body) {
            // The body of a forward declaration: the heading given first holds.
            forward->HasBody = true;
            forward->Decl = &decl;
            target = forward;
        } else {
            // Joining needs the overload directive on the new routine and on those already there,
            // and a signature that differs from theirs. P(a: Integer) and P(s: string) can share a
            // name if both say overload; if one does not, the second is a duplicate.
            bool overloads = routine.Overload && !forward;
            for (const TRoutine* other : symbol->Routines)
                if (!other->Overload || SameSignature(other->Signature, routine.Signature)) overloads = false;
            if (!overloads) {
                Error(heading.Name.Pos, "Duplicate identifier: " + routine.Name);
                return;
            }
            symbol->Routines.push_back(&routine);
        }
    } else if (symbol) {
        Error(heading.Name.Pos, "Duplicate identifier: " + routine.Name);
        return;
    } else {
        auto added = std::make_unique<TSymbol>();
        added->Kind = TSymbolKind::skRoutines;
        added->Name = routine.Name;
        added->Pos = heading.Name.Pos;
        added->Routines.push_back(&routine);
        scope.Add(std::move(added));
    }
    // Ownership moves to the program while the raw pointers in the symbol stay valid, as the
    // object itself does not move. A body that completed a forward keeps the first TRoutine, and
    // the new one is dropped on return.
    if (target == &routine) m_program->ScriptRoutines.push_back(std::move(owned));
    // A forward heading alone is not entered; the routine goes into the table once its body
    // arrives. External and nested routines are left out.
    if (target->Level == 0 && target->Origin == TRoutineOrigin::roScript && (target != &routine || decl.Body))
        m_routineTable->Add(target);
    // A body whose own heading failed to resolve is skipped, as its parameters would have no
    // usable types.
    if (decl.Body && signatureOk) BindRoutineBody(*target, decl);
}

void TBinder::BindRoutineBody(TRoutine& routine, const TRoutineDecl& decl) {
    // Added before the body is bound, so an outer routine precedes its nested ones. They append to
    // the same vector, but the reference survives because each element is a separate allocation.
    m_program->Routines.push_back(std::make_unique<TBoundRoutine>());
    TBoundRoutine& bound = *m_program->Routines.back();
    bound.Routine = &routine;
    TScope& scope = NewScope();
    // Context() here is still the enclosing one, as the argument is evaluated before the push. A
    // routine declared at level 0 has its variables at level 1, and a routine nested in it has
    // them at level 2.
    m_contexts.push_back(TRoutineContext{.Routine = &routine, .Bound = &bound, .Scope = &scope,
                                         .Level = Context().Level + 1});
    PushScope(&scope);
    // Saved and put back at the end, because binding a nested routine happens in the middle of the
    // outer one's declarations.
    TScope* outerDeclScope = m_declScope;
    m_declScope = &scope;
    // The body's heading names the parameters; a short one after a forward declaration leaves
    // them as the forward heading named them.
    std::vector<TName> names;
    for (const auto& group : decl.Heading.Params)
        for (const auto& name : group.Names) names.push_back(name);
    // The signature sets the count, types and modes; the body's heading supplies names alone.
    // After a forward P(a: Integer), a body headed P(b: Integer) sees b, and one headed just P
    // sees a.
    for (size_t i = 0; i < routine.Signature.Params.size(); ++i) {
        const TParam& param = routine.Signature.Params[i];
        const TName name = i < names.size() ? names[i] : TName{param.Name, routine.Pos};
        TSymbol* symbol = NewVariable(scope, name, param.Type ? param.Type : BuiltinTypes().Untyped, TVariableKind::vkParam);
        if (!symbol) continue;
        symbol->Mode = param.Mode;
        symbol->ReadOnly = param.Mode == TParamMode::pmConst;
    }
    // Declared in the same scope as the parameters and locals, so a local called Result is a
    // duplicate.
    if (routine.Signature.Result) {
        TSymbol* result = NewVariable(scope, TName{"Result", decl.Heading.Name.Pos}, routine.Signature.Result,
                                      TVariableKind::vkResult);
        Context().Result = result;
    }
    BindDeclarations(decl.Body->Decls);
    CheckForwardsSatisfied(scope);
    if (decl.Body->Body) bound.Body = BindStatements(decl.Body->Body->Body);
    m_declScope = outerDeclScope;
    PopScope();
    m_contexts.pop_back();
}

// Covers the given scope and not those nested in it; routine bodies make their own call. Overloads
// are tested one by one, so each missing body is reported at its own heading.
void TBinder::CheckForwardsSatisfied(const TScope& scope) {
    for (const auto& symbol : scope.Symbols()) {
        if (symbol->Kind != TSymbolKind::skRoutines) continue;
        for (const TRoutine* routine : symbol->Routines)
            if (!routine->HasBody) Error(routine->Pos, "Unsatisfied forward or external declaration: " + routine->Name);
    }
}

} // namespace internal

// The pointer leads into the map and stays valid while entries are added, but not once the table
// is replaced, as BindProgram does.
const TRoutineTable::TEntry* TRoutineTable::Find(std::string_view name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

void TRoutineTable::Add(const TRoutine* routine) {
    // An overloaded name answers with its first declaration.
    m_entries.try_emplace(routine->Name, TEntry{routine->Name, routine});
}

bool TCompileResult::HasErrors() const {
    return std::any_of(Messages.begin(), Messages.end(),
                       [](const TPascalMessage& message) { return message.Kind == TMessageKind::mkError; });
}

// Fills in everything in the result except Parsed, which must be set beforehand. Old output is
// cleared first, so the same result can be bound again.
void BindProgram(TCompileResult& result, const TBindEnvironment& environment) {
    result.Messages = result.Parsed.Messages;
    result.Program.reset();
    result.Routines = TRoutineTable();
    if (result.Parsed.HasErrors() || !result.Parsed.Program) return;
    auto program = std::make_unique<TBoundProgram>();
    // The order of the units is the order of their scopes below, and lookup runs backwards through
    // it: the compile layer is asked first, then the host's units, the library and last the system
    // unit.
    program->Units.push_back(SystemUnit());
    for (const auto& unit : LibraryUnits()) program->Units.push_back(unit);
    for (const auto& unit : environment.Units)
        if (unit) program->Units.push_back(unit);
    if (environment.CompileLayer) program->Units.push_back(environment.CompileLayer);
    TPascalMessages messages(result.Parsed.Files);
    internal::TBinder binder(program->Types, messages, environment.MemoryLimit);
    for (const auto& unit : program->Units) binder.PushScope(&unit->Scope());
    try {
        binder.BindScript(*result.Parsed.Program, *program, result.Routines);
    } catch (const TPascalAbort&) {
        // The reason is among the messages.
    }
    for (auto& message : messages.Take()) result.Messages.push_back(std::move(message));
    // Messages of kinds other than mkError do not count, so a script with none but those still
    // gets its program.
    if (result.HasErrors()) {
        // The table points into the program: both go.
        result.Routines = TRoutineTable();
        return;
    }
    result.Program = std::move(program);
}

TCompileResult CompileScript(std::string_view bytes, const TParseOptions& options,
                             const TBindEnvironment& environment) {
    TCompileResult result;
    result.Parsed = ParseProgram(bytes, options);
    BindProgram(result, environment);
    return result;
}

} // namespace kestrova::pascal
