// Interface values of the program in scripts: a counting host object called through its
// interfaces, asked for others by GUID, passed in and out of script routines and held in
// variables, arrays and records. After every case the references balance and each object is
// freed exactly once, also when the script raised, left early or reassigned in a loop.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace kestrova::pascal::test {
namespace {

// HostObjUnit registers the interfaces with these same strings and HostObjQuery compares them as
// plain text, so a change of case or braces in one place alone would make the casts fail.
constexpr const char* kHostObjItemGuid = "{6E1B0C3A-1111-4A7D-9C2E-0A1B2C3D4E01}";
constexpr const char* kHostObjParentGuid = "{6E1B0C3A-2222-4A7D-9C2E-0A1B2C3D4E02}";

// Counts of one test: objects made and freed, references taken and given back.
struct THostObjWorld {
    // Creation gives an object its first reference without counting it in AddRefs. A balanced test
    // therefore ends with AddRefs + Created equal to Releases: one object retained twice gives 2 +
    // 1 = 3.
    int Created = 0, Freed = 0;
    int64_t AddRefs = 0, Releases = 0;
    // Filled in by THostObjRig and thrown with by the Lock slot, so that the exception carries the
    // script's own class type and not just its name.
    const TType* EMessage = nullptr;
    std::vector<THostRef> Kept; // what the program holds on to (Keep)
};

struct THostObjItem {
    // Not owned. The world must outlive its items, because each release writes its counts through
    // this pointer.
    THostObjWorld* World;
    std::string Title;
    // Starts at one for the reference that HostObjMake hands to THostRef::Adopt.
    int Refs = 1;
};

THostRef HostObjMake(THostObjWorld& world, std::string title);

void HostObjAddRef(void* object) {
    auto* item = static_cast<THostObjItem*>(object);
    ++item->Refs;
    ++item->World->AddRefs;
}

void HostObjRelease(void* object) {
    auto* item = static_cast<THostObjItem*>(object);
    // Counted before the reference is dropped, since the item and its World pointer are gone after
    // the delete below.
    ++item->World->Releases;
    if (--item->Refs == 0) {
        ++item->World->Freed;
        delete item;
    }
}

// Declared ahead because kHostObjOps takes its address while its body needs kHostObjOps.
THostRef HostObjQuery(void* object, std::string_view guid);

std::string HostObjClassName(void*) {
    return "TTestItem";
}

// ITestItem's methods by slot: IUnknown's three come first; slot 5 names a type nobody
// registered, so the script cannot call it, and the ones after keep their places.
void HostObjInvoke(void* object, const TType* interfaceType, int slot, std::vector<TConstValue>& args,
                   TConstValue& result);

// Filled by position, so the order of the five callbacks has to follow THostOps. References keep a
// pointer to this table, which works because it has static lifetime.
const THostOps kHostObjOps{HostObjAddRef, HostObjRelease, HostObjQuery, HostObjClassName,
                           HostObjInvoke};

THostRef HostObjMake(THostObjWorld& world, std::string title) {
    ++world.Created;
    // Adopt takes over the reference the item was born with. Retain here would leave Refs at two
    // with a single holder, and the item would never be freed.
    return THostRef::Adopt(new THostObjItem{&world, std::move(title)}, &kHostObjOps);
}

THostRef HostObjQuery(void* object, std::string_view guid) {
    // Both interfaces are answered with the same object pointer. What tells them apart later is
    // the interfaceType passed to HostObjInvoke, not the object.
    if (guid == kHostObjItemGuid || guid == kHostObjParentGuid)
        return THostRef::Retain(object, &kHostObjOps);
    // An empty reference means the interface is not supported: in the scripts 'is' then gives
    // False and 'as' raises EIntfCastError.
    return {};
}

void HostObjInvoke(void* object, const TType* interfaceType, int slot, std::vector<TConstValue>& args,
                   TConstValue& result) {
    auto* item = static_cast<THostObjItem*>(object);
    // Has to come before the switch, because slots are numbered per interface: GetName of
    // ITestParent is slot 3 too and would otherwise be answered as GetTitle.
    if (interfaceType->Name == "ITestParent") {
        result = "parent of " + item->Title;
        return;
    }
    // Slots 0 to 2 belong to IUnknown, so the first method registered in HostObjUnit is slot 3 and
    // the ninth, Swap, is slot 11. Reordering the declarations there means renumbering these
    // cases.
    switch (slot) {
    case 3: // GetTitle
        result = item->Title;
        return;
    case 4: // GetRange(var a, b)
        // Arguments are written in place and the caller copies them back to the script's
        // variables, which is how a and b become 10 and 20.
        args[0] = int64_t{10};
        args[1] = int64_t{20};
        return;
    case 6:
        result = std::string("fourth");
        return;
    case 7:
        result = std::string("fifth");
        return;
    case 8: // Lock
        // The position is left empty here. The uncaught case in the table expects the error at the
        // place of the call in the script.
        throw EPascalRuntimeError("EMessage", "locked", {}, item->World->EMessage);
    case 9: // Crash
        // A plain C++ exception with no script class; the script catches it as Exception with this
        // text.
        throw std::runtime_error("disk full");
    case 10: // Twin: the same object
        result = THostRef::Retain(object, &kHostObjOps);
        return;
    case 11: // Swap(var I)
        // Assigning over the argument gives back the reference it held to the old object. The new
        // one is counted in the same world, so the balance check covers both.
        args[0] = HostObjMake(*item->World, "swapped");
        return;
    default:
        // Reached for slot 5, SetCache, and for the IUnknown slots if a call ever got through to
        // them. It fails loudly so that a shift in the numbering cannot pass unnoticed.
        throw std::logic_error("slot " + std::to_string(slot) + " called");
    }
}

// An untyped argument reaches the program as the value it is, and is written back as such.
void HostObjTwiddle(TConstValue& value) {
    // The order of the tests does not matter, as a value holds one alternative at a time. Integer
    // 5 becomes 105, 'abc' becomes 'abc!' and 1.5 becomes 3.0, while a value of another kind, such
    // as a record, is left as it came.
    if (auto* i = std::get_if<int64_t>(&value))
        *i += 100;
    else if (auto* text = std::get_if<std::string>(&value))
        *text += "!";
    else if (auto* real = std::get_if<double>(&value))
        *real *= 2;
}

std::string HostObjKind(const TConstValue& value) {
    // Shows which alternative an untyped argument arrived as. A real has no branch of its own and
    // is reported as "other", like a record.
    if (const auto* i = std::get_if<int64_t>(&value))
        return "integer " + std::to_string(*i);
    if (const auto* text = std::get_if<std::string>(&value))
        return "text " + *text;
    if (std::holds_alternative<THostRef>(value))
        return "object";
    return "other";
}

TUnitPtr HostObjUnit() {
    // Built on first use and then shared by the rigs of this file, so the expectations inside run
    // once, within whichever test asks for the unit first.
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("HostObjects", {PascalRunHostUnit()});
        EXPECT_TRUE(builder.AddInterface("ITestParent", "IUNKNOWN", kHostObjParentGuid));
        EXPECT_TRUE(builder.AddInterfaceMethod("ITestParent", "function GetName: string;") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddInterface("ITestItem", "IUNKNOWN", kHostObjItemGuid));
        // The order of this list fixes the slots: GetTitle is 3, GetRange 4, SetCache 5 and so on
        // up to Swap at 11.
        const char* const methods[] = {
            "function GetTitle: string;",
            "procedure GetRange(var a, b: Integer);",
            "procedure SetCache(const d: TNobodyRegistered);",
            "function Fourth: string;",
            "function Fifth: string;",
            "procedure Lock;",
            "procedure Crash;",
            "function Twin: ITestItem;",
            "procedure Swap(var I: ITestItem);",
        };
        // The result is not checked here, because SetCache names an unregistered type and does not
        // come back as callable like its neighbours.
        for (const char* method : methods)
            builder.AddInterfaceMethod("ITestItem", method);
        // Known to the compiler but not to HostObjQuery, so a cast to it compiles and then fails
        // while the script runs.
        EXPECT_TRUE(builder.AddInterface("IOther", "IUNKNOWN", "{6E1B0C3A-3333-4A7D-9C2E-0A1B2C3D4E03}"));
        EXPECT_TRUE(builder.AddRoutine("function MakeItem(const title: string): ITestItem;"));
        EXPECT_TRUE(builder.AddRoutine("procedure Keep(I: ITestItem);"));
        EXPECT_TRUE(builder.AddRoutine("function TitleOf(I: ITestItem): string;"));
        EXPECT_TRUE(builder.AddRoutine("function Echo(v: Variant): Variant;"));
        // X has no type, so the host sees whichever alternative the variable holds. HostObjTwiddle
        // changes it and the result has to fit the variable again.
        EXPECT_TRUE(builder.AddRoutine("procedure Twiddle(var X);"));
        EXPECT_TRUE(builder.AddRoutine("procedure Pause(ms: Integer);"));
        EXPECT_TRUE(builder.AddRoutine("procedure Fail(const kind: string);"));
        EXPECT_TRUE(builder.AddRoutine("function KindOf(const X): string;"));
        return builder.Build();
    }();
    return unit;
}

// A script object with the host objects' unit, answering MakeItem, Keep and TitleOf.
struct THostObjRig {
    // Declared first so that it is destroyed last. Objects still held by the script count their
    // release in it.
    THostObjWorld World;
    TPascalRunHost Host;
    std::unique_ptr<TPascalScript> Script;

    THostObjRig() {
        // The lookup result is used without a check: the support unit has to declare EMessage.
        World.EMessage = PascalRunHostUnit()->Scope().Find("EMessage")->Type;
        // The lambda captures this, so a rig must stay where it was constructed. Tests that assign
        // their own Extra replace this handler whole, and MakeItem and the others are then no
        // longer answered.
        Host.Extra = [this](TVm&, const TRoutine& routine, std::vector<TConstValue>& args,
                            TConstValue& result) {
            if (TNameEqual{}(routine.Name, "MakeItem"))
                result = HostObjMake(World, std::get<std::string>(args[0]));
            else if (TNameEqual{}(routine.Name, "Keep"))
                World.Kept.push_back(std::get<THostRef>(args[0]));
            else if (TNameEqual{}(routine.Name, "Echo"))
                result = args[0];
            else if (TNameEqual{}(routine.Name, "Twiddle"))
                HostObjTwiddle(args[0]);
            else if (TNameEqual{}(routine.Name, "KindOf"))
                result = HostObjKind(args[0]);
            else if (TNameEqual{}(routine.Name, "TitleOf")) {
                // A nil interface arrives as an empty reference and not as another alternative, so
                // std::get succeeds and the emptiness is tested afterwards.
                const auto& ref = std::get<THostRef>(args[0]);
                result = ref ? static_cast<THostObjItem*>(ref.Object())->Title : "nil";
            }
        };
        // The host objects' unit is added to the environment before the script object is made from
        // it.
        TBindEnvironment environment = PascalRunEnvironment();
        environment.Units.push_back(HostObjUnit());
        Script = std::make_unique<TPascalScript>(environment, Host.Dispatcher());
    }
    std::string Compile(std::string_view text) {
        // Joins the compiler's messages into one text; an empty string means that the source
        // compiled.
        return MessageLines(Script->Compile(text, nullptr, "host.kvs"));
    }
    // Every reference given back, every object freed once: after the script object is gone.
    void ExpectBalanced(const std::string& name) {
        // The script goes first because its global variables still hold references, then the ones
        // the program kept. Test locals with references must be cleared by the caller beforehand,
        // and Script is null after this call.
        Script.reset();
        World.Kept.clear();
        // A leak shows as Freed below Created, while the next line also catches a lost or doubled
        // release that left the objects freed.
        EXPECT_EQ(World.Created, World.Freed) << name;
        EXPECT_EQ(World.AddRefs + World.Created, World.Releases) << name;
    }
};

struct THostObjCase {
    const char* Name;
    const char* Text;
    const char* Output;
    // Null means that the run must end without an exception. The mark is a brace comment to
    // Pascal, so Text is compiled just as it stands.
    const char* ErrorClass = nullptr; // an uncaught error at the {@} mark
    const char* ErrorText = nullptr;
};

// Each row runs in a rig of its own. In the untyped row the Byte 200 comes back from Twiddle as
// 300, beyond 255, so the write-back raises a range error and b still prints 200. In the identity
// row two items titled 'a' are unequal, since objects are compared and not titles. The loop row
// makes 100 objects and each assignment has to release the one before.
const THostObjCase kHostObjCases[] = {
    {"method with a string result", R"(
begin
  Print(MakeItem('song').GetTitle);
end.)", "song\n"},
    {"var arguments written back", R"(
var I: ITestItem; a, b: Integer;
begin
  I := MakeItem('x');
  I.GetRange(a, b);
  Print(IntToStr(a) + ' ' + IntToStr(b));
end.)", "10 20\n"},
    {"as to another interface of the object", R"(
var I: ITestItem;
begin
  I := MakeItem('x');
  Print((I as ITestParent).GetName);
end.)", "parent of x\n"},
    {"as to an interface the object lacks", R"(
var I: ITestItem; O: IOther;
begin
  I := MakeItem('x');
  O := I {@}as IOther;
  Print('not here');
end.)", "", "EIntfCastError", "Interface not supported"},
    {"is asks without raising", R"(
var I, J: ITestItem;
begin
  I := MakeItem('x');
  Print(I is ITestParent);
  Print(I is IOther);
  Print(J is ITestParent);
  if (J as ITestParent) = nil then Print('nil stays nil');
end.)", "TRUE\nFALSE\nFALSE\nnil stays nil\n"},
    {"a copy keeps the object", R"(
var I, P: ITestItem;
begin
  I := MakeItem('kept');
  P := I;
  I := nil;
  Print(P.GetTitle);
end.)", "kept\n"},
    {"slots by position past an uncallable method", R"(
begin
  Print(MakeItem('x').Fifth);
  Print(MakeItem('x').Fourth);
end.)", "fifth\nfourth\n"},
    {"the program's exception caught by class", R"(
var I: ITestItem;
begin
  I := MakeItem('x');
  try
    I.Lock;
  except
    on E: EMessage do Print(E.Message);
  end;
  try
    I.Crash;
  except
    on E: Exception do Print(E.ClassName + ': ' + E.Message);
  end;
end.)", "locked\nException: disk full\n"},
    {"the program's exception uncaught, placed at the call", R"(
var I: ITestItem;
begin
  I := MakeItem('x');
  I.{@}Lock;
end.)", "", "EMessage", "locked"},
    {"identity compared", R"(
var I: ITestItem;
begin
  I := MakeItem('x');
  Print(I.Twin = I);
  Print(MakeItem('a') = MakeItem('a'));
  Print(I <> nil);
end.)", "TRUE\nFALSE\nTRUE\n"},
    {"reassigned in a loop", R"(
var I: ITestItem; k: Integer;
begin
  for k := 1 to 100 do
    I := MakeItem(IntToStr(k));
  Print(I.GetTitle);
end.)", "100\n"},
    {"a var interface written by the program", R"(
var I, J: ITestItem;
begin
  I := MakeItem('x');
  J := MakeItem('old');
  I.Swap(J);
  Print(J.GetTitle);
end.)", "swapped\n"},
    {"arrays and records of interfaces", R"(
type TPair = record Name: string; Item: ITestItem; end;
var A: array of ITestItem; R: TPair; S: array[1..2] of TPair; k: Integer;
begin
  SetLength(A, 3);
  for k := 0 to 2 do A[k] := MakeItem('a' + IntToStr(k));
  R.Item := A[1];
  S[2] := R;
  SetLength(A, 1);
  Print(A[0].GetTitle + ' ' + S[2].Item.GetTitle);
end.)", "a0 a1\n"},
    {"passed to the program, which keeps one", R"(
var I: ITestItem;
begin
  I := MakeItem('given');
  Keep(I);
  Print(TitleOf(I));
  Print(TitleOf(nil));
end.)", "given\nnil\n"},
    {"locals released when an exception leaves the routine", R"(
procedure Inner;
var I: ITestItem; L: array of ITestItem;
begin
  I := MakeItem('inner');
  SetLength(L, 2);
  L[1] := I;
  raise EMessage.Create('out');
end;
function Early: string;
var I: ITestItem;
begin
  I := MakeItem('early');
  try
    Result := I.GetTitle;
    Exit;
  finally
    I := nil;
  end;
end;
begin
  try
    Inner;
  except
    on E: EMessage do Print(E.Message);
  end;
  Print(Early);
end.)", "out\nearly\n"},
    {"Variants carry objects and values across", R"(
var v: Variant; I: ITestItem; s: string;
begin
  v := MakeItem('boxed');
  v := Echo(v);
  I := v;
  Print(I.GetTitle);
  v := Echo(41);
  s := v + 1;
  Print(s);
  v := Echo('text');
  s := v;
  Print(s);
end.)", "boxed\n42\ntext\n"},
    {"untyped parameters pass variables through as what they are", R"(
type TRec = record A: Integer; end;
var i: Integer; s: string; d: Double; r: TRec; b: Byte; I1: ITestItem;
procedure Pass(var Y);
begin
  Twiddle(Y);
end;
procedure Show(const X);
begin
  Print(KindOf(X));
end;
begin
  i := 5;
  Pass(i);
  Show(i);
  Show(7);
  s := 'abc';
  Pass(s);
  Show(s);
  Show('lit' + s);
  d := 1.5;
  Pass(d);
  Print(d);
  Pass(r);
  Show(r);
  I1 := MakeItem('u');
  Show(I1);
  b := 200;
  try
    Pass(b);
  except
    on E: ERangeError do Print(E.Message + ' ' + IntToStr(b));
  end;
end.)", "integer 105\ninteger 7\ntext abc!\ntext litabc!\n 3.0000000000000000E+000\nother\nobject\nRange check error 200\n"},
    {"a call through nil", R"(
var I: ITestItem;
begin
  I := MakeItem('gone');
  I := nil;
  Print(I.{@}GetTitle);
end.)", "", "EAccessViolation", "Access violation"},
};

TEST(PascalHostObjectTest, ScriptsUseTheProgramsObjects) {
    for (const auto& testCase : kHostObjCases) {
        // Made anew for each row, so the counts start at zero and one row's leak cannot hide in
        // the next.
        THostObjRig rig;
        // An assertion here leaves the whole test, so the rows after one that fails to compile are
        // not run.
        ASSERT_EQ(rig.Compile(testCase.Text), "") << testCase.Name;
        if (testCase.ErrorClass) {
            try {
                rig.Script->Run();
                // Without this, a row whose expected error never came would pass.
                ADD_FAILURE() << testCase.Name << ": no error";
            } catch (const EPascalRuntimeError& error) {
                EXPECT_EQ(error.ClassName, testCase.ErrorClass) << testCase.Name;
                EXPECT_EQ(error.Message, testCase.ErrorText) << testCase.Name;
                const TSourcePos at = PascalMarkedPos(testCase.Text);
                EXPECT_EQ(error.Pos.Row, at.Row) << testCase.Name;
                EXPECT_EQ(error.Pos.Column, at.Column) << testCase.Name;
            }
        } else {
            EXPECT_NO_THROW(rig.Script->Run()) << testCase.Name;
        }
        // Compared for failing rows as well, which shows that nothing was printed beyond the point
        // of the error.
        EXPECT_EQ(rig.Host.Output, testCase.Output) << testCase.Name;
        // With no object made, the balance check would hold trivially as zero equals zero.
        EXPECT_GT(rig.World.Created, 0) << testCase.Name;
        rig.ExpectBalanced(testCase.Name);
    }
}

TEST(PascalHostObjectTest, VariantsFromTheProgram) {
    THostObjRig rig;
    ASSERT_EQ(rig.Compile(R"(
function Twice(v: Variant): Variant; begin Result := v + v; end;
function Title(v: Variant): string; var I: ITestItem; begin I := v; Result := I.GetTitle; end;
begin
end.)"),
              "");
    // Looked up in upper case although the source says Twice. The main block is empty and never
    // run; the routines are called directly.
    const TRoutine* twice = *rig.Script->FindRoutine("TWICE");
    struct TCase {
        TConstValue In, Out;
    };
    // The same v + v is an addition for numbers and a joining for text. An empty variant added to
    // itself gives the integer 0, not another empty value.
    const TCase cases[] = {
        {int64_t{21}, int64_t{42}},
        {1.25, 2.5},
        {std::string("ab"), std::string("abab")},
        {std::monostate{}, int64_t{0}},
    };
    for (const auto& testCase : cases) {
        std::vector<TConstValue> args{testCase.In};
        // Comparing the variants checks the kind as well as the value: a result of 42.0 would not
        // equal the integer 42.
        EXPECT_TRUE(rig.Script->Call(twice, args) == testCase.Out) << testCase.In.index();
    }
    // The object travels as a Variant and becomes an interface again through the assignment I := v
    // inside Title.
    std::vector<TConstValue> args{HostObjMake(rig.World, "in a variant")};
    EXPECT_EQ(std::get<std::string>(rig.Script->Call(*rig.Script->FindRoutine("TITLE"), args)),
              "in a variant");
    // Drops the reference that the argument list still holds; otherwise the balance check at the
    // end would find one release missing.
    args.clear();
    std::vector<TConstValue> set{TSetBits(5)};
    // A set has no Variant form, so the call is refused with a C++ exception to the caller and not
    // with a script error.
    EXPECT_THROW(rig.Script->Call(twice, set), std::invalid_argument);
    rig.ExpectBalanced("variants");
}

// The project's own exception type, as the program would throw it from a routine.
class THostObjProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(PascalHostObjectTest, TheProgramsExceptionsBecomeScriptClasses) {
    THostObjRig rig;
    // Each kind takes another way to a script class: through the translator, by a class name that
    // exists, by one that does not, and as a plain exception.
    rig.Host.Extra = [](TVm&, const TRoutine& routine, std::vector<TConstValue>& args, TConstValue&) {
        if (!TNameEqual{}(routine.Name, "Fail"))
            return;
        const std::string kind = std::get<std::string>(args[0]);
        if (kind == "project")
            throw THostObjProjectError("locked");
        // Only the name is given, without the type that the Lock slot passes, so the class has to
        // be found by name.
        if (kind == "named")
            throw EPascalRuntimeError("EMessage", "by name", {});
        // For a name that is not found the script gets Exception, with the message kept.
        if (kind == "unknown name")
            throw EPascalRuntimeError("ENoSuchClass", "nobody", {});
        throw std::runtime_error("plain");
    };
    rig.Script->SetExceptionTranslator(
        [](const std::exception& error) -> std::optional<TScriptException> {
            // The pointer form of dynamic_cast yields null on another type, so other exceptions
            // fall through to nullopt and are handled as if no translator were set.
            if (dynamic_cast<const THostObjProjectError*>(&error))
                return TScriptException{"EMessage", error.what()};
            return std::nullopt;
        });
    // The EMessage handler stands before the one for Exception, which would otherwise take these
    // errors first and change the printed text.
    ASSERT_EQ(rig.Compile(R"(
procedure Attempt(const kind: string);
begin
  try
    Fail(kind);
  except
    on E: EMessage do Print('EMessage ' + E.Message);
    on E: Exception do Print(E.ClassName + ' ' + E.Message);
  end;
end;
begin
  Attempt('project');
  Attempt('named');
  Attempt('unknown name');
  Attempt('other');
end.)"),
              "");
    rig.Script->Run();
    EXPECT_EQ(rig.Host.Output,
              "EMessage locked\nEMessage by name\nException nobody\nException plain\n");
}

TEST(PascalHostObjectTest, APauseOfTheProgramEndsOnAStop) {
    struct TCase {
        const char* Name;
        bool Request;
        // Zero stands for no limit: the first row has to end by the request alone.
        std::chrono::milliseconds Limit;
        const char* Message;
    };
    const TCase cases[] = {
        {"stop requested", true, std::chrono::milliseconds(0), kStopRequestText},
        {"time limit", false, std::chrono::milliseconds(50), kTimeLimitText},
    };
    for (const auto& testCase : cases) {
        THostObjRig rig;
        // Signals that the script has begun. It can be set once only, so the script calls Started
        // a single time.
        std::promise<void> started;
        rig.Host.Extra = [&](TVm& vm, const TRoutine& routine, std::vector<TConstValue>& args,
                             TConstValue&) {
            if (TNameEqual{}(routine.Name, "Started"))
                started.set_value();
            else if (TNameEqual{}(routine.Name, "Pause"))
                vm.Wait(std::chrono::milliseconds(std::get<int64_t>(args[0])));
        };
        // Ten minutes: the test ends only because the pause does.
        ASSERT_EQ(rig.Compile("begin Pause(1); Started; Pause(600000); Print('not reached'); end."),
                  "");
        rig.Script->Limits().TimeLimit = testCase.Limit;
        // Written by the runner thread and read after join, so it needs no lock. Its empty message
        // fails the comparison if no error came.
        EPascalRuntimeError seen("", "", {});
        std::thread runner([&] {
            try {
                rig.Script->Run();
            } catch (const EPascalRuntimeError& error) {
                seen = error;
            }
        });
        // Holds the stop request back until the script is under way and has passed the short
        // pause, so the request meets the long one.
        started.get_future().wait();
        if (testCase.Request)
            rig.Script->RequestStop();
        runner.join();
        EXPECT_EQ(seen.Message, testCase.Message) << testCase.Name;
        EXPECT_TRUE(seen.Stop) << testCase.Name;
        EXPECT_EQ(seen.Pos.Row, 1) << testCase.Name;
        // Column 26 is the second Pause; the first one is at column 7. This shows that the
        // one-millisecond wait returned normally and the long one was ended.
        EXPECT_EQ(seen.Pos.Column, 26) << testCase.Name;
        EXPECT_EQ(rig.Host.Output, "") << testCase.Name;
    }
}

// Last is a global, so it keeps the latest object alive between calls made by the program, and
// LastTitle reads it back later.
constexpr std::string_view kHostObjEvents = R"(
var Last: ITestItem; Calls: Integer;
procedure OnEvent(I: ITestItem; N: Integer);
begin
  Last := I;
  Inc(Calls);
  Print(I.GetTitle + ' ' + IntToStr(N));
end;
function Pick(I: ITestItem): ITestItem; begin Result := I.Twin; end;
procedure Replace(var I: ITestItem); begin I := MakeItem('new ' + I.GetTitle); end;
function LastTitle: string; begin Result := TitleOf(Last); end;
begin
end.
)";

TEST(PascalHostObjectTest, TheProgramPassesObjectsToScriptRoutines) {
    THostObjRig rig;
    ASSERT_EQ(rig.Compile(kHostObjEvents), "");
    THostRef item = HostObjMake(rig.World, "item");
    // The list holds its own reference beside the one in item, which is why both are cleared
    // before the balance is checked.
    std::vector<TConstValue> args{item, int64_t{7}};
    rig.Script->Call(*rig.Script->FindRoutine("ONEVENT"), args);

    std::vector<TConstValue> one{item};
    TConstValue picked = rig.Script->Call(*rig.Script->FindRoutine("PICK"), one);
    // Compares the objects: Pick returns I.Twin, which has to be the same object that went in.
    EXPECT_TRUE(std::get<THostRef>(picked) == item);

    std::vector<TConstValue> replace{item};
    rig.Script->Call(*rig.Script->FindRoutine("REPLACE"), replace);
    // The var parameter is written back into the argument list, so the new object is found there.
    // This reference is valid only until replace is cleared.
    const auto& replaced = std::get<THostRef>(replace[0]);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(static_cast<THostObjItem*>(replaced.Object())->Title, "new item");

    // One prepared call is used again for several invocations, with its arguments replaced in
    // between.
    TScriptCall event = rig.Script->Prepare(*rig.Script->FindRoutine("ONEVENT"));
    for (int i = 0; i < 3; ++i) {
        // The local reference ends with each turn, so after the loop it is the script's Last that
        // must still keep "e2" alive.
        THostRef fresh = HostObjMake(rig.World, "e" + std::to_string(i));
        event.SetArg(0, TConstValue{fresh});
        event.SetArg(1, int64_t{i});
        event.Invoke();
    }
    std::vector<TConstValue> none;
    EXPECT_EQ(std::get<std::string>(rig.Script->Call(*rig.Script->FindRoutine("LASTTITLE"), none)),
              "e2");
    // An empty value is accepted for an interface parameter and arrives as nil. The error comes
    // while evaluating the text for Print, so the output gains no line.
    event.SetArg(0, TConstValue{std::monostate{}});
    EXPECT_THROW(event.Invoke(), EPascalRuntimeError); // nil I: Access violation in the script
    // A value of the wrong kind is refused when it is set, before anything runs.
    EXPECT_THROW(event.SetArg(0, TConstValue{std::string("x")}), std::invalid_argument);
    EXPECT_EQ(rig.Host.Output, "item 7\ne0 0\ne1 1\ne2 2\n");
    // The locals give up their references first, since ExpectBalanced clears only what the script
    // and the world hold.
    args.clear();
    one.clear();
    replace.clear();
    item = THostRef();
    picked = std::monostate{};
    rig.ExpectBalanced("calls from the program");
}

TEST(PascalHostObjectTest, APreparedCallOfAnEarlierCompileIsRefused) {
    THostObjRig rig;
    ASSERT_EQ(rig.Compile(kHostObjEvents), "");
    TScriptCall event = rig.Script->Prepare(*rig.Script->FindRoutine("ONEVENT"));
    // A raw pointer into the first compile, kept only to be compared and refused further down.
    const TRoutine* old = *rig.Script->FindRoutine("LASTTITLE");
    ASSERT_TRUE(event);
    // Compiling again replaces the routines even when the text is the same, so the prepared call
    // turns false.
    ASSERT_EQ(rig.Compile(kHostObjEvents), "");
    EXPECT_FALSE(event);
    struct TCase {
        const char* Name;
        std::function<void()> Use;
    };
    const TCase cases[] = {
        {"Invoke", [&] { event.Invoke(); }},
        {"SetArg", [&] { event.SetArg(1, int64_t{1}); }},
        {"Result", [&] { (void)event.Result(); }},
        {"Arg", [&] { (void)event.Arg(0); }},
    };
    for (const auto& testCase : cases)
        EXPECT_THROW(testCase.Use(), std::logic_error) << testCase.Name;
    std::vector<TConstValue> none;
    if (rig.Script->FindRoutine("LASTTITLE") != old) { // the same address again is the new one
        EXPECT_THROW(rig.Script->Call(old, none), std::invalid_argument);
    }
    // Prepared anew it runs; the object gone, the call is refused rather than dangling.
    TScriptCall fresh = rig.Script->Prepare(*rig.Script->FindRoutine("ONEVENT"));
    // Only the object is set. N keeps its initial zero, which gives the output "again 0".
    fresh.SetArg(0, TConstValue{HostObjMake(rig.World, "again")});
    fresh.Invoke();
    EXPECT_EQ(rig.Host.Output, "again 0\n");
    // Destroys the script object while fresh is still in scope, which sets up the checks that
    // follow.
    rig.ExpectBalanced("recompiled");
    EXPECT_FALSE(fresh);
    // Both lambdas are wrapped in std::function because the elements of a braced list need one
    // common type.
    for (const auto& use : {std::function<void()>([&] { fresh.Invoke(); }),
                            std::function<void()>([&] { fresh.SetArg(0, int64_t{0}); })})
        EXPECT_THROW(use(), std::logic_error);
}

TEST(PascalHostObjectTest, CompilingAgainWhileTheScriptRunsIsRefused) {
    THostObjRig rig;
    std::string refused;
    rig.Host.Extra = [&](TVm&, const TRoutine& routine, std::vector<TConstValue>&, TConstValue&) {
        // Compiles from inside a callback of the running script. The refusal is thrown, passes
        // through the host call and reaches the script as an ordinary exception.
        if (TNameEqual{}(routine.Name, "Started"))
            rig.Script->Compile("begin end.");
    };
    // The last Print shows that the refused compile left the running program intact and that the
    // script can go on after catching the error.
    ASSERT_EQ(rig.Compile(R"(
begin
  try
    Started;
  except
    on E: Exception do Print(E.Message);
  end;
  Print('still running');
end.)"),
              "");
    rig.Script->Run();
    EXPECT_EQ(rig.Host.Output,
              "a script cannot be compiled again while it runs\nstill running\n");
}

} // namespace
} // namespace kestrova::pascal::test
