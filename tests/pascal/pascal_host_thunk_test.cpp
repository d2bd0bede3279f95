// Routines, interface methods and host classes of the program registered with thunks
// (TCallContext): arguments by position and type, var and out arguments written back, results,
// Self for methods and for routines bound to an owner, constructors and indexed properties,
// exceptions of a thunk, and interruptible waits. The objects count
// their references and carry no Invoke of their own, so every method call goes through a thunk;
// after every case the references balance and each object is freed once.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>

namespace kestrova::pascal::test {
namespace {

struct TThunkWorld {
    int Created = 0, Freed = 0;
    // The first reference of an object is not counted as an AddRef, so the balance is AddRefs +
    // Created against Releases.
    int64_t AddRefs = 0, Releases = 0;
};

struct TThunkItem {
    // Not owned. Releases are counted through it, so the world has to outlive its items.
    TThunkWorld* World;
    // The text of an IThunkItem, or the prefix put before each added line when the object serves
    // as a TThunkList.
    std::string Title;
    std::vector<std::string> Lines; // of a TThunkList
    int Refs = 1;
};

void ThunkItemAddRef(void* object) {
    auto* item = static_cast<TThunkItem*>(object);
    ++item->Refs;
    ++item->World->AddRefs;
}

void ThunkItemRelease(void* object) {
    auto* item = static_cast<TThunkItem*>(object);
    ++item->World->Releases;
    // The counts in the world are updated before the delete, because the path to them runs through
    // the item.
    if (--item->Refs == 0) {
        ++item->World->Freed;
        delete item;
    }
}

std::string ThunkItemClassName(void*) {
    return "TThunkItem";
}

// No Invoke: a method call that missed its thunk would raise "is not implemented".
const THostOps kThunkItemOps{ThunkItemAddRef, ThunkItemRelease, nullptr, ThunkItemClassName};

THostRef ThunkItemMake(TThunkWorld& world, std::string title) {
    ++world.Created;
    // Adopt takes the reference that Refs starts with; retaining here would leave one too many and
    // the item would never be freed.
    return THostRef::Adopt(new TThunkItem{&world, std::move(title), {}}, &kThunkItemOps);
}

TThunkItem& ThunkItemOf(const THostRef& ref) {
    // Neither the reference nor the type is checked, so callers must have a reference to a
    // TThunkItem that is not nil.
    return *static_cast<TThunkItem*>(ref.Object());
}

// What the project throws; the translator makes it the script's EMessage.
class TThunkProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The world the unit's thunks make objects in: one per test, set by the rig.
TThunkWorld* g_thunkWorld = nullptr;

// Builds the unit; owner (when given) is bound to OwnerTitle.
TUnitPtr ThunkUnit(THostRef owner, std::vector<std::string>* errors = nullptr) {
    // Types and interfaces are registered before the declarations that name them; a method with an
    // unknown type would be uncallable, as SetCache shows below.
    TUnitBuilder builder("Thunks", {PascalRunHostUnit()});
    EXPECT_TRUE(builder.AddType("TThunkColour", "(tcRed, tcGreen, tcBlue)"));
    EXPECT_TRUE(builder.AddType("TThunkColours", "set of TThunkColour"));
    EXPECT_TRUE(builder.AddInterface("IThunkItem", "IUNKNOWN", "{7A2C1D3B-1111-4B8E-8D3F-1B2C3D4E5F01}"));
    EXPECT_EQ(builder.Method("IThunkItem", "function GetTitle: string;",
                             [](TCallContext& c) { c.SetResult(ThunkItemOf(c.Self()).Title); }),
              TMethodRegistration::mrCallable);
    // Both arguments end up in the title, so one string proves their order and types: 'jingle' and
    // 3 give "jingle#3".
    EXPECT_EQ(builder.Method("IThunkItem", "procedure SetTitle(const s: string; n: Integer);",
                             [](TCallContext& c) {
                                 ThunkItemOf(c.Self()).Title = c.Arg<std::string>(0) + "#" +
                                                               std::to_string(c.Arg<int>(1));
                             }),
              TMethodRegistration::mrCallable);
    // Names a type nobody registered: keeps its slot, so the ones after keep theirs.
    EXPECT_EQ(builder.Method("IThunkItem", "procedure SetCache(const d: TNobodyThunkType);",
                             [](TCallContext& c) { c.SetResult(std::string("cache")); }),
              TMethodRegistration::mrUncallable);
    EXPECT_EQ(builder.Method("IThunkItem", "function Fourth: string;",
                             [](TCallContext& c) { c.SetResult("fourth"); }),
              TMethodRegistration::mrCallable);
    EXPECT_EQ(builder.Method("IThunkItem", "function Fifth: string;",
                             [](TCallContext& c) { c.SetResult("fifth"); }),
              TMethodRegistration::mrCallable);
    // The new title is taken from Self, and the assignment then releases what the argument held.
    // With I.Swap(I) both are the same object, so three rounds starting at 'first' nest the text
    // three times.
    EXPECT_EQ(builder.Method("IThunkItem", "procedure Swap(var I: IThunkItem);",
                             [](TCallContext& c) {
                                 c.ArgRef<THostRef>(0) =
                                     ThunkItemMake(*g_thunkWorld, "swapped from " + ThunkItemOf(c.Self()).Title);
                             }),
              TMethodRegistration::mrCallable);
    EXPECT_TRUE(builder.Routine("function MakeItem(const title: string): IThunkItem;",
                                [](TCallContext& c) { c.SetResult(ThunkItemMake(*g_thunkWorld, c.Arg<std::string>(0))); }));
    // Reads one argument of each basic kind. std::to_string writes a double with six decimals, so
    // 2.5 appears as 2.500000.
    EXPECT_TRUE(builder.Routine("function Describe(const s: string; n: Integer; f: Double; b: Boolean): string;",
                                [](TCallContext& c) {
                                    c.SetResult(c.Arg<std::string>(0) + "|" + std::to_string(c.Arg<int64_t>(1)) + "|" +
                                                std::to_string(c.Arg<double>(2)) + "|" +
                                                (c.Arg<bool>(3) ? "yes" : "no"));
                                }));
    EXPECT_TRUE(builder.Routine("procedure Range(var lo, hi: Integer; out s: string; var f: Double);",
                                [](TCallContext& c) {
                                    // The order matters: ArgRef changes the argument in place and
                                    // the next line reads the changed value. From lo = 5 and f =
                                    // 10 the script gets lo 15, hi 30 and f 2.5.
                                    c.ArgRef<int64_t>(0) += 10;
                                    c.ArgRef<int64_t>(1) = c.Arg<int64_t>(0) * 2;
                                    c.ArgRef<std::string>(2) = "out";
                                    c.ArgRef<double>(3) /= 4;
                                }));
    // Set members are tested by ordinal, in the order of declaration: [tcRed, tcBlue] gives "101",
    // and tcGreen arrives as the integer 1.
    EXPECT_TRUE(builder.Routine("function Members(s: TThunkColours; e: TThunkColour): string;",
                                [](TCallContext& c) {
                                    const TSetBits bits = c.Arg<TSetBits>(0);
                                    std::string out;
                                    for (int i = 0; i < 3; ++i)
                                        out += bits.test(static_cast<size_t>(i)) ? '1' : '0';
                                    c.SetResult(out + " " + std::to_string(c.Arg<int64_t>(1)));
                                }));
    // A plain ordinal is enough for an enumeration result; 2 is tcBlue.
    EXPECT_TRUE(builder.Routine("function Primary: TThunkColour;", [](TCallContext& c) { c.SetResult(2); }));
    // A nil interface arrives as an empty reference, so it can be read as THostRef like an object.
    EXPECT_TRUE(builder.Routine("function IsNil(I: IThunkItem): Boolean;",
                                [](TCallContext& c) { c.SetResult(!c.Arg<THostRef>(0)); }));
    // Not a script exception by itself; the translator set in TThunkRig turns it into EMessage.
    EXPECT_TRUE(builder.Routine("procedure Lock;", [](TCallContext&) { throw TThunkProjectError("locked"); }));
    // Registered wrongly: reads a string where the declaration says Integer.
    EXPECT_TRUE(builder.Routine("procedure Misread(n: Integer);",
                                [](TCallContext& c) { (void)c.Arg<std::string>(0); }));
    // The wait goes through the call context so that a time limit of the script can end it. A
    // plain sleep would last its full length.
    EXPECT_TRUE(builder.Routine("procedure Nap(ms: Integer);",
                                [](TCallContext& c) { c.Wait(std::chrono::milliseconds(c.Arg<int64_t>(0))); }));
    // For a routine with an owner Self is that owner. The unit holds the reference, so the owner
    // lives at least as long as the unit does.
    EXPECT_TRUE(builder.Routine("function OwnerTitle: string;",
                                [](TCallContext& c) {
                                    c.SetResult(c.Self() ? ThunkItemOf(c.Self()).Title : std::string("no owner"));
                                },
                                std::move(owner)));
    // A host class carried out wholly by thunks; its objects have no Member of their own.
    EXPECT_TRUE(builder.AddClass("TThunkList", "TObject"));
    // The constructor returns its object through the result. For 'refuse' no result is set, and
    // the script gets "Class TThunkList cannot be created".
    EXPECT_TRUE(builder.ClassConstructor("TThunkList", "procedure Create(const prefix: string);",
                                         [](TCallContext& c) {
                                             if (c.Arg<std::string>(0) != "refuse")
                                                 c.SetResult(ThunkItemMake(*g_thunkWorld, c.Arg<std::string>(0)));
                                         }));
    // Returns the index of the new line counted from zero, so the first Add gives 0.
    EXPECT_TRUE(builder.ClassMethod("TThunkList", "function Add(const s: string): Integer;",
                                    [](TCallContext& c) {
                                        TThunkItem& list = ThunkItemOf(c.Self());
                                        list.Lines.push_back(list.Title + c.Arg<std::string>(0));
                                        c.SetResult(list.Lines.size() - 1);
                                    }));
    // Without a write thunk the property is read-only, and an assignment to it is refused by the
    // compiler.
    EXPECT_TRUE(builder.ClassProperty("TThunkList", "Count", "Integer",
                                      [](TCallContext& c) { c.SetResult(ThunkItemOf(c.Self()).Lines.size()); }));
    // Shared by the read and the write thunk of Items. It returns a reference into Lines, so the
    // writer can assign to it; the reference must not be kept past a later Add.
    auto line = [](TCallContext& c) -> std::string& {
        std::vector<std::string>& lines = ThunkItemOf(c.Self()).Lines;
        const int64_t i = c.Arg<int64_t>(0);
        // Tested while still signed: converted to size_t first, a negative index would turn into a
        // very large number and the message would be wrong.
        if (i < 0 || i >= static_cast<int64_t>(lines.size()))
            throw std::out_of_range("List index (" + std::to_string(i) + ") out of bounds");
        return lines[static_cast<size_t>(i)];
    };
    // The index is argument 0 for both thunks and a written value follows as argument 1. The last
    // parameter gives the type of the index.
    EXPECT_TRUE(builder.ClassProperty(
        "TThunkList", "Items", "string", [line](TCallContext& c) { c.SetResult(line(c)); },
        [line](TCallContext& c) { line(c) = c.Arg<std::string>(1); }, "Integer"));
    EXPECT_TRUE(builder.AddClass("TThunkSubList", "TThunkList"));
    // Only the constructor is registered for the subclass; Add, Items and Count come from
    // TThunkList, so 'x' is stored as "sub:x".
    EXPECT_TRUE(builder.ClassConstructor("TThunkSubList", "procedure Create;", [](TCallContext& c) {
        c.SetResult(ThunkItemMake(*g_thunkWorld, "sub:"));
    }));
    if (errors)
        *errors = builder.Errors();
    // Also shows that the uncallable SetCache is not counted as an error. The streamed front() is
    // evaluated only if the expectation fails, so it is not called on an empty list.
    EXPECT_TRUE(builder.Errors().empty()) << builder.Errors().front();
    return builder.Build();
}

struct TThunkRig {
    // Comes first so that it is destroyed last, after the members whose objects count their
    // releases in it.
    TThunkWorld World;
    TPascalRunHost Host;
    // Kept here so that ExpectBalanced can drop the unit, and with it the owner, before counting.
    TUnitPtr Unit;
    std::unique_ptr<TPascalScript> Script;

    TThunkRig() {
        // Set before any thunk can run. As the destructor clears it, two rigs must not be alive at
        // the same time.
        g_thunkWorld = &World;
        // The owner is made in every rig, so Created is at least 1 and the balance check cannot
        // pass on empty counts.
        Unit = ThunkUnit(ThunkItemMake(World, "station"));
        TBindEnvironment environment = PascalRunEnvironment();
        environment.Units.push_back(Unit);
        Script = std::make_unique<TPascalScript>(environment, Host.Dispatcher());
        Script->SetExceptionTranslator([](const std::exception& error) -> std::optional<TScriptException> {
            if (dynamic_cast<const TThunkProjectError*>(&error))
                return TScriptException{"EMessage", error.what()};
            return std::nullopt;
        });
    }
    ~TThunkRig() { g_thunkWorld = nullptr; }
    std::string Compile(std::string_view text) { return MessageLines(Script->Compile(text, nullptr, "thunk.kvs")); }
    // After the script object and the unit (which holds the owner) are gone.
    void ExpectBalanced(const std::string& name) {
        // Both have to go before counting: the script's variables hold objects, and the unit holds
        // the owner.
        Script.reset();
        Unit.reset();
        EXPECT_EQ(World.Created, World.Freed) << name;
        EXPECT_EQ(World.AddRefs + World.Created, World.Releases) << name;
    }
};

struct TThunkCase {
    const char* Name;
    const char* Text;
    const char* Output;
    // Null means that the run must end normally. To Pascal the mark is a brace comment, so it can
    // stay in the compiled text.
    const char* ErrorClass = nullptr; // an uncaught error at the {@} mark
    const char* ErrorText = nullptr;
};

// The subclass row never calls Free, so its object must be given back when the script object goes.
// The property row fails inside try and still has to run its finally block, which frees the list.
// The row about unwinding holds an item in a global while the error leaves the script.
const TThunkCase kThunkCases[] = {
    {"arguments by position and type, and the result", R"(
begin
  Print(Describe('a', -7, 2.5, True));
end.)", "a|-7|2.500000|yes\n"},
    {"var and out arguments written back", R"(
var lo, hi: Integer; s: string; f: Double;
begin
  lo := 5; s := 'in'; f := 10;
  Range(lo, hi, s, f);
  Print(IntToStr(lo) + ' ' + IntToStr(hi) + ' ' + s + ' ' + FloatToStr(f));
end.)", "15 30 out 2.5\n"},
    {"method sees its object", R"(
var I: IThunkItem;
begin
  I := MakeItem('song');
  I.SetTitle('jingle', 3);
  Print(I.GetTitle);
end.)", "jingle#3\n"},
    {"method slots by position past an uncallable one", R"(
var I: IThunkItem;
begin
  I := MakeItem('x');
  Print(I.Fifth + ' ' + I.Fourth);
end.)", "fifth fourth\n"},
    {"a reference kept when the variable is cleared", R"(
var I, P: IThunkItem;
begin
  I := MakeItem('kept');
  P := I; I := nil;
  Print(P.GetTitle);
end.)", "kept\n"},
    {"var interface argument replaced by the thunk", R"(
var I: IThunkItem; n: Integer;
begin
  I := MakeItem('first');
  for n := 1 to 3 do
    I.Swap(I);
  Print(I.GetTitle);
end.)", "swapped from swapped from swapped from first\n"},
    {"set and enumeration arguments, enumeration result", R"(
begin
  Print(Members([tcRed, tcBlue], tcGreen));
  if Primary = tcBlue then Print('blue');
end.)", "101 1\nblue\n"},
    {"nil interface argument", R"(
begin
  if IsNil(nil) and not IsNil(MakeItem('y')) then Print('nil seen');
end.)", "nil seen\n"},
    {"routine bound to its owner", R"(
begin
  Print(OwnerTitle);
end.)", "station\n"},
    {"project exception caught by class", R"(
begin
  try
    Lock;
  except
    on E: EMessage do Print(E.Message);
  end;
end.)", "locked\n"},
    {"project exception uncaught, placed at the call", R"(
var I: IThunkItem;
begin
  I := MakeItem('held while unwinding');
  {@}Lock;
end.)", "", "EMessage", "locked"},
    {"a thunk reading the wrong kind of argument", R"(
begin
  Print('before');
  {@}Misread(4);
end.)", "before\n", "Exception", "Argument n is not a string"},
    {"host class: constructor, methods and properties", R"(
var L: TThunkList;
begin
  L := TThunkList.Create('p-');
  L.Add('a'); L.Add('b');
  L.Items[1] := L.Items[1] + '!';
  Print(IntToStr(L.Count) + ' ' + L.Items[0] + ' ' + L.Items[1]);
  L.Free;
end.)", "2 p-a p-b!\n"},
    {"inherited thunk on a subclass, never freed", R"(
var L: TThunkSubList;
begin
  L := TThunkSubList.Create;
  Print(IntToStr(L.Add('x')) + ' ' + L.Items[0] + ' ' + L.ClassName);
end.)", "0 sub:x TThunkSubList\n"},
    {"a constructor that makes nothing", R"(
var L: TThunkList;
begin
  L := TThunkList.{@}Create('refuse');
end.)", "", "Exception", "Class TThunkList cannot be created"},
    {"a property thunk failing", R"(
var L: TThunkList;
begin
  L := TThunkList.Create('');
  try
    L.Add('only');
    Print(L.{@}Items[5]);
  finally
    L.Free;
  end;
end.)", "", "Exception", "List index (5) out of bounds"},
    {"method call through nil", R"(
var I: IThunkItem;
begin
  Print(I.{@}GetTitle);
end.)", "", "EAccessViolation", "Access violation"},
};

class PascalHostThunkCases : public ::testing::TestWithParam<TThunkCase> {};

TEST_P(PascalHostThunkCases, RunsAndBalances) {
    const TThunkCase& c = GetParam();
    // One rig for each case, with counts from zero and an owner of its own.
    TThunkRig rig;
    ASSERT_EQ(rig.Compile(c.Text), "") << c.Name;
    if (c.ErrorClass) {
        try {
            rig.Script->Run();
            // Makes a row fail when its expected error does not come.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EPascalRuntimeError& error) {
            EXPECT_EQ(error.ClassName, c.ErrorClass) << c.Name;
            EXPECT_EQ(error.Message, c.ErrorText) << c.Name;
            // The expected place is worked out from the mark in the text, so a row can be edited
            // without counting columns by hand.
            const TSourcePos at = PascalMarkedPos(c.Text);
            EXPECT_EQ(error.Pos.Row, at.Row) << c.Name;
            EXPECT_EQ(error.Pos.Column, at.Column) << c.Name;
        }
    } else {
        // A script that ends normally returns 0.
        EXPECT_EQ(rig.Script->Run(), 0) << c.Name;
    }
    // Checked after an error too: the Misread row must still have printed "before".
    EXPECT_EQ(rig.Host.Output, c.Output) << c.Name;
    rig.ExpectBalanced(c.Name);
}

INSTANTIATE_TEST_SUITE_P(Table, PascalHostThunkCases, ::testing::ValuesIn(kThunkCases),
                         [](const ::testing::TestParamInfo<TThunkCase>& thunkCase) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "method call through nil" becomes
                             // method_call_through_nil. Names that differ only in punctuation
                             // would collide and have to be avoided.
                             std::string name;
                             for (const char* p = thunkCase.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

struct TThunkRefusal {
    const char* Name;
    const char* Text;
    // The whole text the compiler reports, as row, column and message with a line end. An extra
    // message would fail the comparison too.
    const char* Messages;
};

const TThunkRefusal kThunkRefusals[] = {
    {"argument of the wrong type", "begin\n  Print(Describe('a', 'b', 1.0, True));\nend.\n",
     "2,23: Type mismatch: expected Integer, found string\n"},
    {"the uncallable method", "var I: IThunkItem;\nbegin\n  I.SetCache(nil);\nend.\n",
     "3,5: Method IThunkItem.SetCache is not callable from scripts\n"},
    {"a property without a write thunk", "var L: TThunkList;\nbegin\n  L.Count := 1;\nend.\n",
     "3,3: Left side cannot be assigned to\n"},
};

class PascalHostThunkRefusals : public ::testing::TestWithParam<TThunkRefusal> {};

TEST_P(PascalHostThunkRefusals, PlacedMessage) {
    const TThunkRefusal& c = GetParam();
    TThunkRig rig;
    EXPECT_EQ(rig.Compile(c.Text), c.Messages) << c.Name;
    // Nothing has run, yet the owner was made with the rig and must be freed with the unit.
    rig.ExpectBalanced(c.Name);
}

// No name function is given, so these cases are listed by number and their names appear in the
// failure messages.
INSTANTIATE_TEST_SUITE_P(Table, PascalHostThunkRefusals, ::testing::ValuesIn(kThunkRefusals));

TEST(PascalHostThunk, RegistrationsRefused) {
    TUnitBuilder builder("ThunkRefusals", {PascalRunHostUnit()});
    // A default THostThunk is empty and is refused at registration, so the mistake does not wait
    // for a script to call it.
    EXPECT_FALSE(builder.Routine("procedure Empty;", THostThunk()));
    EXPECT_FALSE(builder.Routine("procedure Broken(;", [](TCallContext&) {}));
    EXPECT_EQ(builder.Method("INobodyThunk", "procedure M;", [](TCallContext&) {}), TMethodRegistration::mrFailed);
    // This one succeeds and adds no error. It gives the property below a valid class, so that only
    // the empty thunk is at fault there.
    EXPECT_TRUE(builder.AddClass("TThunkRefused", "TObject"));
    EXPECT_FALSE(builder.ClassProperty("TThunkRefused", "Count", "Integer", THostThunk()));
    EXPECT_FALSE(builder.ClassMethod("TNobodyThunkClass", "procedure M;", [](TCallContext&) {}));
    // An assertion, because the lines below index the list. Errors are kept in the order of the
    // refused calls; the second one, for the broken declaration, is only counted.
    ASSERT_EQ(builder.Errors().size(), 5u);
    EXPECT_EQ(builder.Errors()[0], "procedure Empty;: No callback given");
    EXPECT_EQ(builder.Errors()[2], "INobodyThunk: Interface of this unit required");
    EXPECT_EQ(builder.Errors()[3], "TThunkRefused.Count: No callback given");
    EXPECT_EQ(builder.Errors()[4], "TNobodyThunkClass: Class of this unit required");
}

// A plug-in's routine of a library name hides the library's, also for the routines the machine
// carries out itself (IntToStr as an instruction, StrToIntDef as a library call).
TEST(PascalHostThunk, PluginRoutineHidesTheLibrary) {
    TUnitBuilder builder("ThunkPlugin", {PascalRunHostUnit()});
    // The prefix proves that the thunk ran and not the built-in conversion, which would give a
    // bare 7.
    EXPECT_TRUE(builder.Routine("function IntToStr(Value: Int64): string;",
                                [](TCallContext& c) { c.SetResult("plug-in " + std::to_string(c.Arg<int64_t>(0))); }));
    // Ignores S and returns the default plus 1000, so StrToIntDef('5', 2) gives 1002 where the
    // library would give 5.
    EXPECT_TRUE(builder.Routine("function StrToIntDef(const S: string; Default: Integer): Integer;",
                                [](TCallContext& c) { c.SetResult(c.Arg<int64_t>(1) + 1000); }));
    ASSERT_TRUE(builder.Errors().empty()) << builder.Errors().front();
    TBindEnvironment environment = PascalRunEnvironment();
    // Appended after the units already in the environment.
    environment.Units.push_back(builder.Build());
    // Declared before the script so that it outlives it; the script calls into this host while it
    // runs.
    TPascalRunHost host;
    TPascalScript script(environment, host.Dispatcher());
    ASSERT_EQ(MessageLines(script.Compile("begin\n  Print(IntToStr(7));\n  Print(StrToIntDef('5', 2));\nend.\n")), "");
    script.Run();
    EXPECT_EQ(host.Output, "plug-in 7\n1002\n");
}

TEST(PascalHostThunk, OwnerLivesAsLongAsTheUnit) {
    TThunkWorld world;
    // The temporary reference is moved into the unit, so the test holds none of its own. No thunk
    // runs here, and g_thunkWorld can stay unset.
    TUnitPtr unit = ThunkUnit(ThunkItemMake(world, "owner"));
    EXPECT_EQ(world.Created, 1);
    // ThunkUnit has returned and its builder is gone, so what keeps the owner alive now is the
    // unit.
    EXPECT_EQ(world.Freed, 0);
    unit.reset();
    // Dropping the unit gives back the last reference, and the owner is freed at that moment.
    EXPECT_EQ(world.Freed, 1);
    EXPECT_EQ(world.AddRefs + world.Created, world.Releases);
}

TEST(PascalHostThunk, WaitEndsAtTheTimeLimit) {
    TThunkRig rig;
    ASSERT_EQ(rig.Compile("begin\n  Nap(600000);\nend.\n"), "");
    // Set after compiling and before the run, so it applies to this run alone.
    rig.Script->Limits().TimeLimit = std::chrono::milliseconds(50);
    // A steady clock, since a change of the system time during the test would falsify the measured
    // span.
    const auto started = std::chrono::steady_clock::now();
    try {
        rig.Script->Run();
        ADD_FAILURE() << "no stop";
    } catch (const EPascalRuntimeError& error) {
        // Stop sets the end by a limit or request apart from an ordinary error of the script.
        EXPECT_TRUE(error.Stop);
        EXPECT_EQ(error.Message, kTimeLimitText);
        // The Nap call is on the second line, so the stop is reported at the call that was
        // waiting.
        EXPECT_EQ(error.Pos.Row, 2);
    }
    // Far below the ten minutes the script asked for, however busy the machine is.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
    rig.ExpectBalanced("wait");
}

} // namespace
} // namespace kestrova::pascal::test
