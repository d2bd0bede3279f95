// Objects of host classes in scripts: made by the class's constructor through the program, their
// methods and (indexed) properties called, inherited members found in the parent, is and as by
// class, Free giving the object back at once (twice: Invalid pointer operation), and every object
// the script made given back once, at the latest with the script object.

#include "pascal_run_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kestrova::pascal::test {
namespace {

// Scripts make, use and free C++ objects of two host classes, while counters check that every
// reference taken is given back. HostClsUnit declares the classes to the compiler, kHostClsOps
// carries out what a running script asks of an object, and THostClsRig joins both to a script
// through a constructor hook and a routine handler. Each object writes to the THostClsWorld it was
// made with, so that world must outlive it. ExpectBalanced ends a rig: it drops the script and the
// shared object before it compares the counters.
struct THostClsWorld {
    int Created = 0, Freed = 0;
    int64_t AddRefs = 0, Releases = 0;
};

// Backs both classes; only ClassName tells a TTestSorted from a TTestList.
struct THostClsList {
    // Not owned. It is written to on every reference change, including the last release.
    THostClsWorld* World;
    std::string ClassName;
    std::string Name;
    std::vector<std::string> Items;
    // Starts at 1 for the reference that HostClsMake hands over. That one is not counted in
    // AddRefs, which is why the balance adds Created.
    int Refs = 1;
};

void HostClsAddRef(void* object) {
    auto* list = static_cast<THostClsList*>(object);
    ++list->Refs;
    ++list->World->AddRefs;
}

// The last release deletes the object, so both counters are updated through its World pointer
// before that.
void HostClsRelease(void* object) {
    auto* list = static_cast<THostClsList*>(object);
    ++list->World->Releases;
    if (--list->Refs == 0) {
        ++list->World->Freed;
        delete list;
    }
}

std::string HostClsClassName(void* object) {
    return static_cast<THostClsList*>(object)->ClassName;
}

// Serves methods as well as property reads and writes. args holds the method's arguments or the
// property's index; value is the input when write is set and otherwise takes the result.
void HostClsMember(void* object, const TType* classType, const TClassMember& member, bool write,
                   std::vector<TConstValue>& args, TConstValue& value) {
    auto* list = static_cast<THostClsList*>(object);
    // Compared with exact case, so the names here must match the spelling declared in HostClsUnit.
    const std::string& name = member.Name;
    if (name == "Add") {
        list->Items.push_back(std::get<std::string>(args[0]));
        // The result is the index of the new item: the second Add returns 1.
        value = static_cast<int64_t>(list->Items.size() - 1);
    } else if (name == "Count") {
        value = static_cast<int64_t>(list->Items.size());
    } else if (name == "Items") {
        const int64_t index = std::get<int64_t>(args[0]);
        // Guards reading and writing alike. The script sees the failure as an Exception with this
        // same text, at the place of the member.
        if (index < 0 || index >= static_cast<int64_t>(list->Items.size()))
            throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
        if (write)
            list->Items[static_cast<size_t>(index)] = std::get<std::string>(value);
        else
            value = list->Items[static_cast<size_t>(index)];
    } else if (name == "Name") {
        if (write)
            list->Name = std::get<std::string>(value);
        else
            value = list->Name;
    } else if (name == "Sort" && classType->Name == "TTestSorted") {
        std::sort(list->Items.begin(), list->Items.end());
    } else {
        // A member declared in HostClsUnit but not handled above ends here, so new ones need a
        // branch.
        throw std::logic_error("unexpected member " + classType->Name + "." + name);
    }
}

// Declared ahead because the table below needs its address while its body needs the table's.
THostRef HostClsQuery(void* object, std::string_view guid);

// The lists offer IParent (of the corpus host unit) as well.
void HostClsInvoke(void* object, const TType*, int, std::vector<TConstValue>&, TConstValue& result) {
    // Ignores which method was called and answers with the list's name, so GetParentName on the
    // list "x" gives "list x".
    result = "list " + static_cast<THostClsList*>(object)->Name;
}

// Filled by position, so the order must follow the fields of THostOps.
const THostOps kHostClsOps{HostClsAddRef, HostClsRelease, HostClsQuery, HostClsClassName,
                           HostClsInvoke, HostClsMember};

THostRef HostClsQuery(void* object, std::string_view guid) {
    // The one interface the lists offer. Retain counts a further reference for the caller; the
    // empty reference below means not supported, which gives FALSE for is and EIntfCastError for
    // as.
    if (guid == "{8A1D2C55-2222-4C3B-9E0A-5B6D7E8F9A02}")
        return THostRef::Retain(object, &kHostClsOps);
    return {};
}

THostRef HostClsMake(THostClsWorld& world, std::string className, std::string name) {
    ++world.Created;
    // Adopt takes over the count of 1 the object starts with. Retaining here would leave one
    // reference that nobody gives back.
    return THostRef::Adopt(new THostClsList{&world, std::move(className), std::move(name), {}},
                           &kHostClsOps);
}

// Built on first use and then shared by every rig and test, so it must hold nothing that belongs
// to one script.
TUnitPtr HostClsUnit() {
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("HostClasses", {PascalRunHostUnit()});
        EXPECT_TRUE(builder.AddClass("TTestList", "TObject"));
        // Written as a procedure although scripts call it on the class to make an object; the
        // trailing true sets it apart from the ordinary methods.
        EXPECT_TRUE(builder.AddClassMethod("TTestList", "procedure Create(const Name: string);", true));
        EXPECT_TRUE(builder.AddClassMethod("TTestList", "function Add(const S: string): Integer;"));
        EXPECT_TRUE(builder.AddClassProperty("TTestList", "Items", "string", false, "Integer"));
        EXPECT_TRUE(builder.AddClassProperty("TTestList", "Count", "Integer", true));
        EXPECT_TRUE(builder.AddClassProperty("TTestList", "Name", "string", false));
        // Only Sort is added here. Add, Items, Count and Name have to be found in the parent.
        EXPECT_TRUE(builder.AddClass("TTestSorted", "TTestList"));
        EXPECT_TRUE(builder.AddClassMethod("TTestSorted", "procedure Sort;"));
        EXPECT_TRUE(builder.AddRoutine("function ListCount(L: TTestList): Integer;"));
        EXPECT_TRUE(builder.AddRoutine("function SharedList: TTestList;"));
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(builder.Errors().empty()) << builder.Errors().front();
        return builder.Build();
    }();
    return unit;
}

// Member order matters: members are destroyed in reverse, so Script goes first and World last,
// after the objects that count in it. The callbacks hold this, so a rig must stay where it was
// made.
struct THostClsRig {
    THostClsWorld World;
    TPascalRunHost Host;
    THostRef Shared;
    std::unique_ptr<TPascalScript> Script;

    THostClsRig() {
        // Counts as one created object before any script runs.
        Shared = HostClsMake(World, "TTestList", "shared");
        Host.Extra = [this](TVm&, const TRoutine& routine, std::vector<TConstValue>& args,
                            TConstValue& result) {
            if (TNameEqual{}(routine.Name, "ListCount")) {
                const auto& ref = std::get<THostRef>(args[0]);
                // A nil list arrives as an empty reference and gives -1, which a script can tell
                // from an empty list's 0.
                result = ref ? static_cast<int64_t>(
                                   static_cast<THostClsList*>(ref.Object())->Items.size())
                             : int64_t{-1};
            } else if (TNameEqual{}(routine.Name, "SharedList")) {
                // Copies the reference, so the rig keeps its own and a script gets the same object
                // on each call.
                result = Shared;
            }
        };
        TBindEnvironment environment = PascalRunEnvironment();
        environment.Units.push_back(HostClsUnit());
        Script = std::make_unique<TPascalScript>(
            environment, Host.Dispatcher(),
            [this](const TType& classType, const TClassMember&, std::vector<TConstValue>& args) {
                // Serves both classes: the class named in the script becomes the object's
                // ClassName, and its only argument the list's name.
                return HostClsMake(World, classType.Name, std::get<std::string>(args.at(0)));
            });
    }
    // The script goes first, as it may still hold objects it never freed, then the rig's own
    // reference; only then are the counters final. Each object owes one release for its first
    // reference and one for each AddRef: one object retained twice needs 1 + 2 = 3. Script is null
    // afterwards.
    void ExpectBalanced(const std::string& name) {
        Script.reset();
        Shared = THostRef();
        EXPECT_EQ(World.Created, World.Freed) << name;
        EXPECT_EQ(World.AddRefs + World.Created, World.Releases) << name;
    }
};

struct THostClsCase {
    const char* Name;
    const char* Text;
    const char* Output;
    // Null means the script must run to its end without an error.
    const char* ErrorClass = nullptr; // uncaught at the {@} mark
    const char* ErrorText = nullptr;
};

// The {@} mark is itself a Pascal comment, so the text compiles with it in place, and the error is
// expected at the token behind it. Output also holds what was printed before the error. In the
// last case Free through L makes M unusable as well, since both name the same object.
const THostClsCase kHostClsCases[] = {
    {"methods and properties", R"(
var L: TTestList;
begin
  L := TTestList.Create('first');
  L.Add('a');
  Print(L.Add('b'));
  L.Items[0] := 'z';
  Print(L.Items[0] + L.Items[1] + ' ' + IntToStr(L.Count));
  L.Name := L.Name + '!';
  Print(L.Name);
  L.Free;
end.)", "1\nzb 2\nfirst!\n"},
    {"inherited members and the class's own", R"(
var S: TTestSorted;
begin
  S := TTestSorted.Create('s');
  S.Add('b');
  S.Add('c');
  S.Add('a');
  S.Sort;
  Print(S.Items[0] + S.Items[1] + S.Items[2]);
end.)", "abc\n"},
    {"is, as and ClassName by class", R"(
var O: TObject; L: TTestList;
begin
  O := TTestSorted.Create('s');
  Print(O is TTestSorted);
  Print(O is TTestList);
  L := O as TTestList;
  L.Add('x');
  Print(L.Count);
  Print(O.ClassName);
  O := TTestList.Create('plain');
  Print(O is TTestSorted);
  L := TTestSorted(O {@}as TTestSorted);
end.)", "TRUE\nTRUE\n1\nTTestSorted\nFALSE\n", "EInvalidCast", "Invalid type cast"},
    {"an object asked for an interface", R"(
var L: TTestList; P: IParent; F: IPlaylistItem;
begin
  L := TTestList.Create('x');
  Print(L is IPlaylistItem);
  P := L as IParent;
  Print(P.GetParentName);
  F := L {@}as IPlaylistItem;
end.)", "FALSE\nlist x\n", "EIntfCastError", "Interface not supported"},
    {"with on an object", R"(
var L: TTestList;
begin
  L := TTestList.Create('w');
  with L do
  begin
    Add('one');
    Name := 'named';
    Print(Name + ' ' + IntToStr(Count));
  end;
end.)", "named 1\n"},
    {"objects to and from the program", R"(
var L, M: TTestList;
begin
  L := TTestList.Create('mine');
  L.Add('1');
  L.Add('2');
  Print(ListCount(L));
  Print(ListCount(nil));
  SharedList.Add('from the script');
  M := SharedList;
  Print(M.Name + ' ' + IntToStr(M.Count));
  Print(M = SharedList);
  Print(M = L);
end.)", "2\n-1\nshared 1\nTRUE\nFALSE\n"},
    {"never freed, in loops and arrays", R"(
var L: TTestList; A: array of TTestList; k: Integer;
begin
  SetLength(A, 5);
  for k := 0 to 4 do
  begin
    L := TTestList.Create(IntToStr(k));
    A[k] := L;
  end;
  Print(A[3].Name);
end.)", "3\n"},
    {"the program's failure placed at the member", R"(
var L: TTestList;
begin
  L := TTestList.Create('short');
  L.Add('only');
  try
    Print(L.Items[5]);
  except
    on E: Exception do Print(E.Message);
  end;
  Print(L.{@}Items[3]);
end.)", "List index (5) out of bounds\n", "Exception", "List index (3) out of bounds"},
    {"Free twice", R"(
var L: TTestList;
begin
  L := TTestList.Create('x');
  L.Free;
  L.{@}Free;
end.)", "", "EInvalidPointer", "Invalid pointer operation"},
    {"use after Free", R"(
var L, M: TTestList;
begin
  L := TTestList.Create('x');
  M := L;
  L.Free;
  Print(M.{@}Count);
end.)", "", "EAccessViolation", "Access violation"},
};

TEST(PascalHostClassTest, ScriptsUseHostClasses) {
    for (const auto& testCase : kHostClsCases) {
        // A new rig for each case starts the counters at zero and keeps the shared list free of
        // items from earlier cases.
        THostClsRig rig;
        ASSERT_EQ(MessageLines(rig.Script->Compile(testCase.Text, nullptr, "cls.kvs")), "")
            << testCase.Name;
        if (testCase.ErrorClass) {
            try {
                rig.Script->Run();
                // Reached only when Run returns although the case expects an error.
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
        EXPECT_EQ(rig.Host.Output, testCase.Output) << testCase.Name;
        // The shared list accounts for one, so more than one proves that the script made an object
        // through the hook.
        EXPECT_GT(rig.World.Created, 1) << testCase.Name;
        // Also checked after a failed run: an error must not keep objects alive once the script
        // object is gone.
        rig.ExpectBalanced(testCase.Name);
    }
}

TEST(PascalHostClassTest, WithoutAConstructorHookCreatingIsAnError) {
    TPascalRunHost host;
    TBindEnvironment environment = PascalRunEnvironment();
    environment.Units.push_back(HostClsUnit());
    // No constructor hook is passed. The class is still known from the unit, so Compile succeeds
    // and the failure comes only when Create runs, as an exception the script can catch.
    TPascalScript script(environment, host.Dispatcher());
    ASSERT_EQ(MessageLines(script.Compile(R"(
var L: TTestList;
begin
  try
    L := TTestList.Create('x');
  except
    on E: Exception do Print(E.Message);
  end;
end.)")),
              "");
    script.Run();
    EXPECT_EQ(host.Output, "Class TTestList cannot be created\n");
}

} // namespace
} // namespace kestrova::pascal::test
