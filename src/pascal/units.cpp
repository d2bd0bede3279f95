// Units from the hosts' declaration texts, and the system unit every compile starts from.

#include "pascal/internal/binder_engine.h"
#include "pascal/parser.h"
#include "pascal/stdlib/library_units.h"
#include "pascal/symbols.h"

namespace kestrova::pascal {

// The state behind a builder: the unit being filled and a binder that resolves declarations into
// that unit's type table. Registrations report through AddSymbol and Checked, which turn
// duplicates and checker messages into error strings.
class TUnitBuilder::TImpl {
public:
    // Scopes are pushed from the widest to the nearest: system, library, visible units, then the
    // unit itself. The two flags exist because SystemUnit() and LibraryUnits() build their units
    // through this constructor; asking for them during that work would enter their own static
    // initialisation again.
    TImpl(std::string name, std::vector<TUnitPtr> visible, bool withSystem, bool withLibrary)
        : m_unit(std::make_shared<TUnit>()), m_visible(std::move(visible)), m_messages(m_files),
          m_binder(m_unit->m_types, m_messages, kDefaultScriptMemoryLimit) {
        m_unit->m_name = std::move(name);
        m_files.Add(m_unit->m_name, std::string());
        if (withSystem) m_binder.PushScope(&SystemUnit()->Scope());
        if (withLibrary)
            for (const auto& unit : LibraryUnits()) m_binder.PushScope(&unit->Scope());
        for (const auto& unit : m_visible) m_binder.PushScope(&unit->Scope());
        m_binder.PushScope(&m_unit->m_scope);
        m_binder.SetDeclarationScope(&m_unit->m_scope);
    }

    TUnit& Unit() { return *m_unit; }
    internal::TBinder& Binder() { return m_binder; }

    // Runs one registration's checks; the checker's messages become the builder's errors.
    template <typename TFunc>
    bool Checked(std::vector<std::string>& errors, std::string_view what, TFunc&& check) {
        // Messages from this index on belong to the current check, so what was there before isn't
        // reported under the wrong name.
        const size_t before = m_messages.Items().size();
        bool ok = false;
        try {
            ok = check();
        } catch (const TPascalAbort&) {
            // An aborted check counts as failed, but the messages it left before the throw are
            // still collected below.
            ok = false;
        }
        const auto& items = m_messages.Items();
        // A single message makes the registration fail, even when the check itself returned true.
        for (size_t i = before; i < items.size(); ++i) {
            errors.push_back(std::string(what) + ": " + items[i].Text);
            ok = false;
        }
        m_messages.Clear();
        return ok;
    }

    // The scope takes ownership of the symbol and the result points into it. A null result means
    // the name was taken; the error is already recorded then, so callers just return.
    TSymbol* AddSymbol(std::vector<std::string>& errors, TSymbolKind kind, std::string_view name, const TType* type) {
        auto symbol = std::make_unique<TSymbol>();
        symbol->Kind = kind;
        symbol->Name = std::string(name);
        symbol->Type = type;
        TSymbol* added = m_unit->m_scope.Add(std::move(symbol));
        if (!added) errors.push_back(std::string(name) + ": Duplicate identifier: " + std::string(name));
        return added;
    }

    // Searches this unit's scope alone, unlike LookupName on the binder, which is used for parents
    // and types that may come from other units. Functions that add members or methods find their
    // owner this way.
    TSymbol* OwnSymbol(std::string_view name) { return m_unit->m_scope.Find(name); }

    // The unit owns its routines through this list, while a symbol's Routines holds plain pointers
    // to them.
    void AdoptRoutine(std::unique_ptr<TRoutine> routine) { m_unit->m_routines.push_back(std::move(routine)); }

    // Moves the unit out and leaves m_unit null, so the builder can't register anything
    // afterwards.
    TUnitPtr Build() { return std::move(m_unit); }

    // The declaration order of these members is their construction order: the messages are built
    // on m_files, and the binder on m_unit's type table and m_messages. Keep each one below what
    // it needs.
    std::shared_ptr<TUnit> m_unit;
    std::vector<TUnitPtr> m_visible;
    TSourceFiles m_files;
    TPascalMessages m_messages;
    internal::TBinder m_binder;
};

TUnitBuilder::TUnitBuilder(std::string name, std::vector<TUnitPtr> visibleUnits)
    : m_impl(std::make_unique<TImpl>(std::move(name), std::move(visibleUnits), true, true)) {}

TUnitBuilder::TUnitBuilder(TSystemTag)
    : m_impl(std::make_unique<TImpl>("System", std::vector<TUnitPtr>{}, false, false)) {}

// A library unit sees the system unit and the library units built before it, but not
// LibraryUnits(), which is still being filled at that point.
TUnitBuilder::TUnitBuilder(TLibraryTag, std::string name, std::vector<TUnitPtr> earlier)
    : m_impl(std::make_unique<TImpl>(std::move(name), std::move(earlier), true, false)) {}

TUnitBuilder::~TUnitBuilder() = default;

// Parses first, then puts the name into scope, then resolves the declaration. A text that doesn't
// parse thus leaves the name free.
bool TUnitBuilder::AddType(std::string_view name, std::string_view declaration) {
    TDeclarationResult parsed = ParseDeclaration(declaration);
    if (!parsed.Type) {
        for (const auto& message : parsed.Messages) m_errors.push_back(std::string(name) + ": " + message.Text);
        // A failure without parser messages, such as a text that parses as something other than a
        // type, still has to leave an error behind.
        if (parsed.Messages.empty()) m_errors.push_back(std::string(name) + ": Type expected");
        return false;
    }
    TSymbol* symbol = m_impl->AddSymbol(m_errors, TSymbolKind::skType, name, nullptr);
    if (!symbol) return false;
    // The name is in scope while its own declaration is resolved but has no Type yet; the mark
    // tells the two states apart.
    symbol->Incomplete = true;
    return m_impl->Checked(m_errors, name, [&] {
        const TType* type = m_impl->Binder().ResolveType(*parsed.Type, symbol);
        symbol->Incomplete = false;
        symbol->Type = type;
        // A type written out takes the registered name; an alias stays the type it names.
        if (parsed.Type->Kind != TTypeKind::tkNamed && type->Name.empty()) const_cast<TType*>(type)->Name = symbol->Name;
        // Resolving to the Error type counts as a failure even if no message came with it.
        return type != BuiltinTypes().Error;
    });
}

// Checks the type before adding the name, so a wrong type doesn't use the name up. The value goes
// through WrapToType for the declared type before it is stored.
bool TUnitBuilder::AddConstant(std::string_view name, std::string_view typeName, int64_t value) {
    const TSymbol* type = m_impl->Binder().LookupName(typeName);
    if (!type || type->Kind != TSymbolKind::skType || !type->Type->IsOrdinal()) {
        m_errors.push_back(std::string(name) + ": Ordinal type required: " + std::string(typeName));
        return false;
    }
    TSymbol* symbol = m_impl->AddSymbol(m_errors, TSymbolKind::skConstant, name, type->Type);
    if (!symbol) return false;
    symbol->Value = internal::WrapToType(value, type->Type);
    return true;
}

bool TUnitBuilder::AddConstant(std::string_view name, std::string_view typeName, std::string_view value) {
    const TSymbol* type = m_impl->Binder().LookupName(typeName);
    if (!type || type->Kind != TSymbolKind::skType || !type->Type->IsString()) {
        m_errors.push_back(std::string(name) + ": String type required: " + std::string(typeName));
        return false;
    }
    TSymbol* symbol = m_impl->AddSymbol(m_errors, TSymbolKind::skConstant, name, type->Type);
    if (!symbol) return false;
    symbol->Value = std::string(value);
    return true;
}

// Registers a set given as a bit mask. The constant itself is an Integer holding the mask, and
// MaskOf remembers which set type the mask belongs to.
bool TUnitBuilder::AddSetConstant(std::string_view name, std::string_view setTypeName, int64_t mask) {
    const TSymbol* set = m_impl->Binder().LookupName(setTypeName);
    if (!set || set->Kind != TSymbolKind::skType || set->Type->Category != TTypeCategory::tcSet) {
        m_errors.push_back(std::string(name) + ": Set type required: " + std::string(setTypeName));
        return false;
    }
    TSymbol* symbol = m_impl->AddSymbol(m_errors, TSymbolKind::skConstant, name, BuiltinTypes().Integer);
    if (!symbol) return false;
    symbol->Value = internal::WrapToType(mask, BuiltinTypes().Integer);
    symbol->MaskOf = set->Type;
    return true;
}

namespace {

// Accepts null, so the result of a lookup can be passed in unchecked. A name that is missing,
// isn't a type or isn't a class gives null alike.
const TType* UnitClassType(const TSymbol* symbol) {
    if (!symbol || symbol->Kind != TSymbolKind::skType || symbol->Type->Category != TTypeCategory::tcClass)
        return nullptr;
    return symbol->Type;
}

const TType* UnitInterfaceType(const TSymbol* symbol) {
    if (!symbol || symbol->Kind != TSymbolKind::skType || symbol->Type->Category != TTypeCategory::tcInterface)
        return nullptr;
    return symbol->Type;
}

} // namespace

// The parent may come from another visible unit, while the new type goes into this unit's table.
// The class starts without members of its own, and what it inherits is reached through Parent.
bool TUnitBuilder::AddClass(std::string_view name, std::string_view parentName) {
    const TType* parent = UnitClassType(m_impl->Binder().LookupName(parentName));
    if (!parent) {
        m_errors.push_back(std::string(name) + ": Class type required: " + std::string(parentName));
        return false;
    }
    TType* type = m_impl->Unit().m_types.Make(TTypeCategory::tcClass, std::string(name));
    type->Size = 8;
    type->Class = std::make_unique<TClassInfo>();
    type->Class->Parent = parent;
    return m_impl->AddSymbol(m_errors, TSymbolKind::skType, name, type) != nullptr;
}

bool TUnitBuilder::AddExceptionClass(std::string_view name, std::string_view parentName) {
    if (!AddClass(name, parentName)) return false;
    // Registered under TObject as the bindings do; Create(Msg) and Message make it raisable.
    auto* type = const_cast<TType*>(m_impl->OwnSymbol(name)->Type);
    // Each exception class gets its own copy of the members, so adding to one class doesn't change
    // another.
    type->Class->Members = ExceptionClassMembers();
    return true;
}

// The member is completed in a local variable and appended only when its signature resolves, so a
// failed call leaves the class as it was. BindLastMember depends on the new member being the last
// one.
bool TUnitBuilder::AddClassMethod(std::string_view className, std::string_view declaration, bool constructor) {
    TSymbol* owner = m_impl->OwnSymbol(className);
    if (!UnitClassType(owner)) {
        m_errors.push_back(std::string(className) + ": Class of this unit required");
        return false;
    }
    TDeclarationResult parsed = ParseDeclaration(declaration);
    if (!parsed.Routine) {
        m_errors.push_back(std::string(className) + ": Routine heading expected: " + std::string(declaration));
        return false;
    }
    TClassMember member;
    member.Kind = constructor ? TClassMemberKind::cmConstructor : TClassMemberKind::cmMethod;
    member.Name = parsed.Routine->Name.Text;
    bool ok = m_impl->Checked(m_errors, className, [&] {
        return m_impl->Binder().ResolveSignature(parsed.Routine->Params, parsed.Routine->Result.get(),
                                                 member.Signature);
    });
    if (ok) const_cast<TType*>(owner->Type)->Class->Members.push_back(std::move(member));
    return ok;
}

bool TUnitBuilder::AddClassProperty(std::string_view className, std::string_view name, std::string_view typeName,
                                    bool readOnly, std::string_view indexTypeName) {
    TSymbol* owner = m_impl->OwnSymbol(className);
    const TSymbol* type = m_impl->Binder().LookupName(typeName);
    // An empty index type name means a plain property. A name that is given but unknown is an
    // error, not a property without an index.
    const TSymbol* index = indexTypeName.empty() ? nullptr : m_impl->Binder().LookupName(indexTypeName);
    if (!UnitClassType(owner) || !type || type->Kind != TSymbolKind::skType ||
        (!indexTypeName.empty() && (!index || index->Kind != TSymbolKind::skType))) {
        m_errors.push_back(std::string(className) + "." + std::string(name) + ": Unknown class or type");
        return false;
    }
    TClassMember member;
    member.Kind = TClassMemberKind::cmProperty;
    member.Name = std::string(name);
    member.Type = type->Type;
    member.ReadOnly = readOnly;
    // An indexed property keeps its index as one value parameter in Signature, which stays empty
    // for a plain property.
    if (index) member.Signature.Params.push_back(TParam{"Index", TParamMode::pmValue, index->Type, std::nullopt});
    const_cast<TType*>(owner->Type)->Class->Members.push_back(std::move(member));
    return true;
}

// Handles both a new interface and the completion of one registered earlier in this unit. The
// parent must be known in either case, so an interface made here always has one.
bool TUnitBuilder::AddInterface(std::string_view name, std::string_view parentName, std::string_view guid) {
    const TType* parent = UnitInterfaceType(m_impl->Binder().LookupName(parentName));
    if (!parent) {
        m_errors.push_back(std::string(name) + ": Interface type required: " + std::string(parentName));
        return false;
    }
    TSymbol* existing = m_impl->OwnSymbol(name);
    if (existing) {
        // The full registration after a forward one: new parent and GUID, methods kept.
        const TType* own = UnitInterfaceType(existing);
        if (!own) {
            m_errors.push_back(std::string(name) + ": Duplicate identifier: " + std::string(name));
            return false;
        }
        // Prevents a cycle that the completion could close. If IB was registered under a forward
        // IA, completing IA with parent IB finds IA among IB's ancestors and is refused; so is IA
        // as its own parent.
        if (InheritsFrom(parent, own)) {
            m_errors.push_back(std::string(name) + ": Recursive type: " + std::string(name));
            return false;
        }
        auto* type = const_cast<TType*>(own);
        // The type is changed in place, so pointers already taken to the forward registration
        // remain right. Slots are computed from Parent when asked for, so they follow the new
        // parent. An empty guid clears one set earlier.
        type->Interface->Parent = parent;
        type->Interface->Guid = guid.empty() ? std::nullopt : std::optional<std::string>(guid);
        return true;
    }
    TType* type = m_impl->Unit().m_types.Make(TTypeCategory::tcInterface, std::string(name));
    type->Size = 8;
    type->Interface = std::make_unique<TInterfaceInfo>();
    type->Interface->Parent = parent;
    if (!guid.empty()) type->Interface->Guid = std::string(guid);
    return m_impl->AddSymbol(m_errors, TSymbolKind::skType, name, type) != nullptr;
}

// Fails outright only when the interface isn't one of this unit, and adds nothing then. In every
// other case a method is appended, callable or not, because its position decides the slots of
// those after it.
TMethodRegistration TUnitBuilder::AddInterfaceMethod(std::string_view interfaceName, std::string_view declaration) {
    TSymbol* owner = m_impl->OwnSymbol(interfaceName);
    if (!UnitInterfaceType(owner)) {
        m_errors.push_back(std::string(interfaceName) + ": Interface of this unit required");
        return TMethodRegistration::mrFailed;
    }
    auto* type = const_cast<TType*>(owner->Type);
    TInterfaceMethod method;
    method.Declaration = std::string(declaration);
    TDeclarationResult parsed = ParseDeclaration(declaration);
    // Collects the reasons apart from m_errors, since they end up as notes of the unit and not as
    // errors.
    std::vector<std::string> why;
    bool ok = false;
    if (parsed.Routine) {
        method.Name = parsed.Routine->Name.Text;
        ok = m_impl->Checked(why, std::string(interfaceName) + "." + method.Name, [&] {
            return m_impl->Binder().ResolveSignature(parsed.Routine->Params, parsed.Routine->Result.get(),
                                                     method.Signature);
        });
    } else {
        why.push_back(std::string(interfaceName) + ": " + std::string(declaration) + ": not a method heading");
    }
    // Not an error of the unit: the method keeps its slot, so the ones after it keep theirs.
    method.Callable = ok;
    for (auto& note : why) m_impl->Unit().m_notes.push_back(std::move(note));
    // Appended even when the heading was unreadable, in which case Name is empty. With three
    // methods directly under IUnknown the slots are 3, 4 and 5, and the third stays at 5 if the
    // second can't be called.
    type->Interface->Methods.push_back(std::move(method));
    return ok ? TMethodRegistration::mrCallable : TMethodRegistration::mrUncallable;
}

// Resolves the signature before touching the scope, so a bad heading adds no name. A name already
// in use is accepted only as a further overload.
bool TUnitBuilder::AddRoutine(std::string_view declaration, uint64_t hostId) {
    TDeclarationResult parsed = ParseDeclaration(declaration);
    if (!parsed.Routine) {
        for (const auto& message : parsed.Messages) m_errors.push_back(std::string(declaration) + ": " + message.Text);
        if (parsed.Messages.empty()) m_errors.push_back(std::string(declaration) + ": Routine heading expected");
        return false;
    }
    auto routine = std::make_unique<TRoutine>();
    routine->Name = parsed.Routine->Name.Text;
    routine->Overload = parsed.Routine->Overload;
    routine->Origin = TRoutineOrigin::roHost;
    routine->UnitName = m_impl->Unit().m_name;
    routine->HostId = hostId;
    routine->Declaration = std::string(declaration);
    // The heading is all a host routine has in Pascal, so it is marked as complete from the start.
    routine->HasBody = true;
    bool ok = m_impl->Checked(m_errors, routine->Name, [&] {
        return m_impl->Binder().ResolveSignature(parsed.Routine->Params, parsed.Routine->Result.get(),
                                                 routine->Signature);
    });
    if (!ok) return false;
    TSymbol* symbol = m_impl->OwnSymbol(routine->Name);
    if (symbol) {
        // The new routine and the first one must both be marked as overloads. Testing the first is
        // enough, since each later one had to pass this same test to get in.
        bool overloads = symbol->Kind == TSymbolKind::skRoutines && routine->Overload &&
                         symbol->Routines.front()->Overload;
        // A heading that differs from an existing one only in parameter names or defaults is still
        // a duplicate, because SameSignature ignores both.
        for (const TRoutine* other : symbol->Routines)
            if (SameSignature(other->Signature, routine->Signature)) overloads = false;
        if (!overloads) {
            m_errors.push_back(routine->Name + ": Duplicate identifier: " + routine->Name);
            return false;
        }
    } else {
        // This can't collide, since OwnSymbol has just found the name to be free.
        symbol = m_impl->AddSymbol(m_errors, TSymbolKind::skRoutines, routine->Name, nullptr);
    }
    // The plain pointer is taken before the move below. Moving the unique_ptr doesn't move the
    // routine, so the symbol keeps pointing at the right object.
    symbol->Routines.push_back(routine.get());
    m_impl->Unit().m_routines.push_back(std::move(routine));
    return true;
}

// A missing callback is refused before anything is registered, so no routine is left without its
// binding.
bool TUnitBuilder::Routine(std::string_view declaration, THostThunk thunk, THostRef owner) {
    if (!thunk) {
        m_errors.push_back(std::string(declaration) + ": No callback given");
        return false;
    }
    if (!AddRoutine(declaration))
        return false;
    // AddRoutine appends to m_routines as its last step, so the back element is the routine just
    // declared.
    m_impl->Unit().m_routines.back()->Binding =
        std::make_shared<const THostBinding>(THostBinding{std::move(thunk), std::move(owner)});
    return true;
}

TMethodRegistration TUnitBuilder::Method(std::string_view interfaceName, std::string_view declaration,
                                         THostThunk thunk) {
    if (!thunk) {
        m_errors.push_back(std::string(interfaceName) + "." + std::string(declaration) + ": No callback given");
        return TMethodRegistration::mrFailed;
    }
    TMethodRegistration registered = AddInterfaceMethod(interfaceName, declaration);
    // Only mrFailed adds no method. After mrUncallable there is a new last method, and the thunk
    // is attached to it as well.
    if (registered == TMethodRegistration::mrFailed)
        return registered;
    const auto* type = m_impl->OwnSymbol(interfaceName)->Type;
    const_cast<TType*>(type)->Interface->Methods.back().Binding =
        std::make_shared<const THostBinding>(THostBinding{std::move(thunk), THostRef()});
    return registered;
}

// Must directly follow a successful AddClassMethod or AddClassProperty for the same class, because
// it takes the last member as the one to bind. It returns true so that callers can chain it with
// &&.
bool TUnitBuilder::BindLastMember(std::string_view className, THostThunk thunk, THostThunk write) {
    auto* type = const_cast<TType*>(m_impl->OwnSymbol(className)->Type);
    TClassMember& member = type->Class->Members.back();
    member.Binding = std::make_shared<const THostBinding>(THostBinding{std::move(thunk), THostRef()});
    if (write)
        member.WriteBinding = std::make_shared<const THostBinding>(THostBinding{std::move(write), THostRef()});
    return true;
}

bool TUnitBuilder::ClassMethod(std::string_view className, std::string_view declaration, THostThunk thunk) {
    if (!thunk) {
        m_errors.push_back(std::string(className) + "." + std::string(declaration) + ": No callback given");
        return false;
    }
    // The && keeps the binding from running after a failed registration, when the last member
    // would be an older one or there would be none.
    return AddClassMethod(className, declaration) && BindLastMember(className, std::move(thunk));
}

bool TUnitBuilder::ClassConstructor(std::string_view className, std::string_view declaration, THostThunk thunk) {
    if (!thunk) {
        m_errors.push_back(std::string(className) + "." + std::string(declaration) + ": No callback given");
        return false;
    }
    return AddClassMethod(className, declaration, true) && BindLastMember(className, std::move(thunk));
}

bool TUnitBuilder::ClassProperty(std::string_view className, std::string_view name, std::string_view typeName,
                                 THostThunk read, THostThunk write, std::string_view indexTypeName) {
    if (!read) {
        m_errors.push_back(std::string(className) + "." + std::string(name) + ": No callback given");
        return false;
    }
    // A property without a write callback becomes read-only; the read callback is required.
    const bool readOnly = !write;
    return AddClassProperty(className, name, typeName, readOnly, indexTypeName) &&
           BindLastMember(className, std::move(read), std::move(write));
}

// Returns the unit whether or not registrations failed, so a caller that needs them all has to
// look at Errors() first, as LibraryUnits does.
TUnitPtr TUnitBuilder::Build() {
    return m_impl->Build();
}

namespace {

struct TSystemIntrinsic {
    const char* Name;
    TIntrinsic Intrinsic;
};

// These are registered by name only, with no parameters or result in their Signature, unlike
// kSystemRoutines, whose entries are parsed as headings.
constexpr TSystemIntrinsic kSystemIntrinsics[] = {
    {"Inc", TIntrinsic::inInc},         {"Dec", TIntrinsic::inDec},           {"Ord", TIntrinsic::inOrd},
    {"Chr", TIntrinsic::inChr},         {"Succ", TIntrinsic::inSucc},         {"Pred", TIntrinsic::inPred},
    {"Low", TIntrinsic::inLow},         {"High", TIntrinsic::inHigh},         {"Length", TIntrinsic::inLength},
    {"SetLength", TIntrinsic::inSetLength}, {"Assigned", TIntrinsic::inAssigned},
    {"Include", TIntrinsic::inInclude}, {"Exclude", TIntrinsic::inExclude},   {"Abs", TIntrinsic::inAbs},
    {"Sqr", TIntrinsic::inSqr},         {"Round", TIntrinsic::inRound},       {"Trunc", TIntrinsic::inTrunc},
    {"Copy", TIntrinsic::inCopy},
};

// The standard routines the machine carries out, as their headings.
constexpr const char* kSystemRoutines[] = {
    "function Pos(const SubStr, S: string): Integer;",
    "procedure Delete(var S: string; Index, Count: Integer);",
    "procedure Insert(const Source: string; var S: string; Index: Integer);",
    "function StringOfChar(C: Char; Count: Integer): string;",
    "function Sqrt(X: Extended): Extended;",
    "function Frac(X: Extended): Extended;",
    "function Int(X: Extended): Extended;",
    "function Odd(X: Int64): Boolean;",
    "procedure Halt(ExitCode: Integer = 0);",
};

} // namespace

// Built on the first call and shared from then on. The order inside matters: type names come first
// because the routine headings use them, and Exception must exist before the classes derived from
// it are looked up.
const TUnitPtr& SystemUnit() {
    static const TUnitPtr unit = [] {
        // The one unit that does not see the system unit.
        TUnitBuilder builder{TUnitBuilder::TSystemTag{}};
        auto& impl = *builder.m_impl;
        std::vector<std::string> errors;
        const TBuiltinTypes& b = BuiltinTypes();
        // Several names may share one pointer, which makes them the same type and not merely
        // compatible ones. LongInt and Integer are one TType, so messages call both "Integer";
        // Extended, Real and TDateTime are likewise Double.
        const std::pair<const char*, const TType*> kTypes[] = {
            {"Byte", b.Byte},         {"ShortInt", b.ShortInt},   {"SmallInt", b.SmallInt},
            {"Word", b.Word},         {"Integer", b.Integer},     {"LongInt", b.Integer},
            {"Cardinal", b.Cardinal}, {"LongWord", b.Cardinal},   {"Int64", b.Int64},
            {"Char", b.Char},         {"AnsiChar", b.Char},       {"Boolean", b.Boolean},
            {"Single", b.Single},     {"Double", b.Double},       {"Extended", b.Double},
            {"Real", b.Double},       {"TDateTime", b.Double},    {"string", b.String},
            {"AnsiString", b.String}, {"WideString", b.WideString}, {"Variant", b.Variant},
            {"Pointer", b.Pointer},     {"IUnknown", b.IUnknown}, {"IInterface", b.IUnknown}, {"TObject", b.TObject},
            {"Exception", b.Exception},
        };
        for (const auto& [name, type] : kTypes) impl.AddSymbol(errors, TSymbolKind::skType, name, type);
        // What declarations of external routines name: a C string (passed as a NUL-terminated
        // copy of a string) and the machine's word, kept within Int64.
        for (const char* name : {"PAnsiChar", "PChar"}) impl.AddSymbol(errors, TSymbolKind::skType, name, b.String);
        impl.AddSymbol(errors, TSymbolKind::skType, "NativeInt", b.Int64);
        // A range written in place, so AddType gives the new subrange this name. Its upper bound
        // is the largest Int64.
        builder.AddType("NativeUInt", "0..9223372036854775807");
        // The values match the positions in Boolean's EnumNames.
        impl.AddSymbol(errors, TSymbolKind::skConstant, "False", b.Boolean)->Value = int64_t{0};
        impl.AddSymbol(errors, TSymbolKind::skConstant, "True", b.Boolean)->Value = int64_t{1};
        for (const auto& intrinsic : kSystemIntrinsics) {
            auto routine = std::make_unique<TRoutine>();
            routine->Name = intrinsic.Name;
            routine->Origin = TRoutineOrigin::roIntrinsic;
            routine->Intrinsic = intrinsic.Intrinsic;
            routine->UnitName = "System";
            routine->HasBody = true;
            // The symbol's pointer is stored before ownership passes to the unit on the next line,
            // and the routine stays where it is.
            impl.AddSymbol(errors, TSymbolKind::skRoutines, intrinsic.Name, nullptr)->Routines.push_back(routine.get());
            impl.AdoptRoutine(std::move(routine));
        }
        for (const char* declaration : kSystemRoutines) builder.AddRoutine(declaration);
        stdlib::RegisterSystem(builder);
        // What the standard routines raise: a failed conversion, and the silent abort.
        builder.AddExceptionClass("EConvertError", "Exception");
        builder.AddExceptionClass("EAbort", "Exception");
        // What the runtime raises on a failing operation; scripts can catch them by class.
        for (const char* name : {"ERangeError", "EDivByZero", "EAccessViolation", "EOutOfMemory", "EStackOverflow",
                                 "EInvalidCast", "EIntfCastError", "EInvalidPointer"})
            builder.AddExceptionClass(name, "Exception");
        return builder.Build();
    }();
    return unit;
}

namespace {

struct TLibraryUnitEntry {
    const char* Name;
    void (*Register)(TUnitBuilder& builder);
};

// The order is the order of building, and each unit sees just the ones before it. An entry must
// stay behind the units whose names its registration uses; Classes, at the end, can see the other
// four.
constexpr TLibraryUnitEntry kLibraryUnits[] = {
    {"SysUtils", stdlib::RegisterSysUtils},   {"StrUtils", stdlib::RegisterStrUtils},
    {"DateUtils", stdlib::RegisterDateUtils}, {"Math", stdlib::RegisterMath},
    {"Classes", stdlib::RegisterClasses},
};

} // namespace

const std::vector<TUnitPtr>& LibraryUnits() {
    // If a registration error makes this throw, the static stays uninitialised and the next call
    // starts over with an empty list.
    static const std::vector<TUnitPtr> units = [] {
        std::vector<TUnitPtr> built;
        for (const auto& entry : kLibraryUnits) {
            // The builder gets a copy of the list so far, so SysUtils starts with no earlier units
            // and StrUtils with SysUtils alone.
            TUnitBuilder builder(TUnitBuilder::TLibraryTag{}, entry.Name, built);
            entry.Register(builder);
            // A fault of the library itself: every registration of it must hold.
            if (!builder.Errors().empty())
                throw std::logic_error(std::string(entry.Name) + ": " + builder.Errors().front());
            built.push_back(builder.Build());
        }
        return built;
    }();
    return units;
}

// Answers from the table of names without building the units. System is tested separately because
// it has no entry in that table.
bool IsLibraryUnitName(std::string_view name) {
    if (TNameEqual{}(name, "System"))
        return true;
    for (const auto& entry : kLibraryUnits)
        if (TNameEqual{}(name, entry.Name))
            return true;
    return false;
}

} // namespace kestrova::pascal
