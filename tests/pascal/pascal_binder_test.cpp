// The checker against host units built with TUnitBuilder from the bindings' own declaration
// texts: names and scopes, interface slots and uncallable methods, set masks, overloads, the
// routine table, per-compile registrations and the limits.

#include "pascal_bind_support.h"
#include "pascal_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::pascal::test {
namespace {

// The environment is taken by value, so a test may add units or a layer to its own copy. The units
// inside are held by pointer, so the default gives each compile the same static corpus unit. With
// no include callback, the script has to be complete in itself.
TCompileResult BinderCompile(const std::string& script, TBindEnvironment environment = PascalCorpusEnvironment()) {
    return CompileScript(script, TParseOptions{.FileName = "test.kvs", .Include = nullptr}, environment);
}

// The value an assignment of the main block stores, when the checker folded it.
const TBoundExpr& BinderAssignedValue(const TCompileResult& result, size_t statement) {
    // The index counts all statements of the main block from 0, not just the assignments. Program
    // is null after a failed compile, so callers first assert that there are no messages. Exprs
    // holds the target at 0 and the value at 1.
    const TBoundStmt& stmt = *result.Program->Main.at(statement);
    EXPECT_EQ(stmt.Kind, TStmtKind::skAssign);
    return *stmt.Exprs.at(1);
}

// A unit shaped like the bindings: types, constants, an exception class and interfaces, from the
// texts the bindings register.
TUnitPtr BinderBindingsUnit() {
    // Built once, on the first call, so a registration that fails is reported in whichever test
    // asks first. Sharing the one unit also lets a test look up a symbol here and compare it with
    // what a compile resolved.
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("uPSI_TestBindings");
        EXPECT_TRUE(builder.AddConstant("PEAKDATA_LENGTH", "LongInt", 4096));
        EXPECT_TRUE(builder.AddConstant("MAX_COUNTER", "LongWord", 4294967295));
        EXPECT_TRUE(builder.AddConstant("BASS_NATIVE_AUDIO_NAME", "String", "DirectSound"));
        EXPECT_TRUE(builder.AddExceptionClass("EBassAudio", "TOBJECT"));
        EXPECT_TRUE(builder.AddType("TAudioMode", "( amMono, amStereo )"));
        EXPECT_TRUE(builder.AddType("TAudioModes", "set of TAudioMode"));
        EXPECT_TRUE(builder.AddType("TLevelArray", "array of single"));
        EXPECT_TRUE(builder.AddType("TTimeValue", "double"));
        EXPECT_TRUE(builder.AddType("TDatabaseTreeNodeType", "byte"));
        EXPECT_TRUE(builder.AddType("TPlaylistItemType",
                                    "( pitUnknown, pitMusic, pitVoice, pitNews, pitWeather, pitAdvertising, pitPackage, "
                                    "pitJingle, pitSound, pitEffect, pitTrailer, pitPromo, pitSponsorship, pitSweeper, "
                                    "pitDrop, pitStationID, pitBed, pitInstrumental, pitShow, pitStream, pitContainer, "
                                    "pitCommand, pitBreak, pitDummy, pitSilence, pitOther, pitCustom1, pitCustom2, "
                                    "pitCustom3, pitCustom4 )"));
        EXPECT_TRUE(builder.AddType("TPlaylistItemTypes", "set of TPlaylistItemType"));
        // 31 is binary 11111, which covers the first five members, pitUnknown to pitWeather, out
        // of thirty. SetMaskValues counts exactly these bits.
        EXPECT_TRUE(builder.AddSetConstant("AllPlaylistItemTypes", "TPlaylistItemTypes", 31));
        EXPECT_TRUE(builder.AddType("TSmall", "( s0, s1, s2, s3, s4 )"));
        EXPECT_TRUE(builder.AddType("TSmallSet", "set of TSmall"));
        EXPECT_TRUE(builder.AddType("TMember", "( m0, m1, m2, m3 )"));
        // w0 to w32 are 33 members, one more than a 32-bit mask can hold. The cases
        // TypecastToWideSet and SetOfWideToInteger need this size to be refused; with w32 removed
        // they would test nothing.
        EXPECT_TRUE(builder.AddType("TWide", "( w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, "
                                             "w16, w17, w18, w19, w20, w21, w22, w23, w24, w25, w26, w27, w28, w29, "
                                             "w30, w31, w32 )"));
        EXPECT_TRUE(builder.AddType("TWideSet", "set of TWide"));
        EXPECT_TRUE(builder.AddInterface("IBaseMessage", "IUNKNOWN", "{0E4C6B5A-1A2B-4C3D-8E9F-0A1B2C3D4E5F}"));
        EXPECT_TRUE(builder.AddInterfaceMethod("IBaseMessage", "Function GetInfo : string") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddType("TMessageProc", "Procedure ( iMessage : IBaseMessage)"));
        EXPECT_TRUE(builder.AddInterface("IDatabase", "IUNKNOWN", "{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}"));
        EXPECT_TRUE(builder.AddType("TDatabaseTreeNode",
                                    "record Database : IDatabase; NodeType : TDatabaseTreeNodeType; Caption : string; "
                                    "Duration : TTimeValue; ExpectChildren : boolean; Data : string; end"));
        // IChild is registered forward first, then in full under IParent.
        EXPECT_TRUE(builder.AddInterface("IChild", "IUNKNOWN", "{2A2A2A2A-0000-4000-8000-000000000001}"));
        EXPECT_TRUE(builder.AddInterface("IParent", "IUNKNOWN", "{2A2A2A2A-0000-4000-8000-000000000002}"));
        EXPECT_TRUE(builder.AddInterfaceMethod("IParent", "Function GetGain : single") ==
                    TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddInterfaceMethod("IParent", "Procedure SetGain( iValue : single)") ==
                    TMethodRegistration::mrCallable);
        // The second registration of the name takes the place of the forward one: it brings the
        // real parent and another GUID, and both are checked in
        // InterfaceSlotsCountUnknownThenAncestors. IParent has to be registered before it.
        EXPECT_TRUE(builder.AddInterface("IChild", "IParent", "{2A2A2A2A-0000-4000-8000-000000000003}"));
        // HSTREAM is not registered in this unit, so the method cannot be called, yet it must
        // still take its place in the slot order. Dropping it would move GetData from slot 6 to 5.
        EXPECT_TRUE(builder.AddInterfaceMethod("IChild", "Function GetClientStream : HSTREAM") ==
                    TMethodRegistration::mrUncallable);
        EXPECT_TRUE(builder.AddInterfaceMethod(
                        "IChild", "Function GetData( iOffset : TTimeValue; iResolution : Extended; var oData : "
                                  "TLevelArray) : boolean") == TMethodRegistration::mrCallable);
        EXPECT_TRUE(builder.AddRoutine("function Child: IChild;"));
        EXPECT_TRUE(builder.AddRoutine("procedure UseTypes(iTypes: TPlaylistItemTypes);"));
        EXPECT_TRUE(builder.AddRoutine("procedure OnMessage(iProc: TMessageProc);"));
        EXPECT_TRUE(builder.AddRoutine("function FileAge(const FileName: string; out FileDateTime: TDateTime): Boolean;"));
        // The streamed text is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(builder.Errors().empty()) << builder.Errors().front();
        return builder.Build();
    }();
    return unit;
}

TBindEnvironment BinderBindingsEnvironment() {
    TBindEnvironment environment = PascalCorpusEnvironment();
    // Both units declare IChild and IParent. The scripts call GetGain, which only the IParent of
    // this unit has, so the unit added last has to win the name. Swapping the two would break
    // those tests.
    environment.Units.push_back(BinderBindingsUnit());
    return environment;
}

TEST(PascalBinderTest, RoutineNamesIgnoreCase) {
    TCompileResult result = BinderCompile("begin SYSTEMLOG('x'); systemlog('x'); SystemLog('x'); end.");
    ASSERT_EQ(MessageLines(result.Messages), "");
    const TSymbol* declared = PascalCorpusHostUnit()->Scope().Find("SystemLog");
    ASSERT_NE(declared, nullptr);
    ASSERT_EQ(result.Program->Main.size(), 3u);
    for (const auto& stmt : result.Program->Main) {
        const TBoundExpr& call = *stmt->Exprs.at(0);
        ASSERT_EQ(call.Kind, TBoundExprKind::beCall);
        // Compares the routine itself, not its name or signature: all three spellings must lead to
        // the one entry that the host unit holds.
        EXPECT_EQ(call.Routine, declared->Routines.front());
    }
}

TEST(PascalBinderTest, ScriptGlobalHidesUnitRoutine) {
    TCompileResult result = BinderCompile(
        "procedure SystemLog(iText: string);\nbegin\nend;\n\nbegin\n  SystemLog('x');\nend.");
    ASSERT_EQ(MessageLines(result.Messages), "");
    const TBoundExpr& call = *result.Program->Main.at(0)->Exprs.at(0);
    // The script's heading has the same parameter type as the host's SystemLog, so the call would
    // compile against either one. Only the origin shows which was chosen.
    EXPECT_EQ(call.Routine->Origin, TRoutineOrigin::roScript);
}

TEST(PascalBinderTest, LocalHidesGlobal) {
    TCompileResult result = BinderCompile(
        "var x: Integer;\nprocedure P;\nvar x: string;\nbegin\n  x := 'local';\nend;\nbegin\n  x := 1;\n  P;\nend.");
    ASSERT_EQ(MessageLines(result.Messages), "");
    const TBoundStmt& inner = *result.Program->Routines.at(0)->Body.at(0);
    // Level 1 is the routine's own x and level 0 the global one. The two also differ in type, so
    // binding the wrong x would make one of the assignments a type mismatch.
    EXPECT_EQ(inner.Exprs.at(0)->Symbol->Level, 1);
    EXPECT_EQ(inner.Exprs.at(0)->Type, BuiltinTypes().String);
    EXPECT_EQ(result.Program->Main.at(0)->Exprs.at(0)->Symbol->Level, 0);
}

TEST(PascalBinderTest, TypeOfUnregisteredUnitIsUnknown) {
    const std::string script = "var e: IEncoder;\nbegin\nend.";
    EXPECT_EQ(MessageLines(BinderCompile(script).Messages), "1,8: Unknown identifier: IEncoder\n");
    // The same script object with the streaming plug-in's unit knows it.
    TUnitBuilder streaming("uPSI_BassStreamingInterfaces");
    ASSERT_TRUE(streaming.AddInterface("IEncoder", "IUNKNOWN", "{E761031C-4833-41C7-918A-858FF6194692}"));
    TBindEnvironment environment = PascalCorpusEnvironment();
    environment.Units.push_back(streaming.Build());
    EXPECT_EQ(MessageLines(BinderCompile(script, environment).Messages), "");
}

TEST(PascalBinderTest, HostUnitTypesAndConstants) {
    TCompileResult result = BinderCompile(
        "var\n"
        "  m: TAudioMode;\n"
        "  ms: TAudioModes;\n"
        "  levels: TLevelArray;\n"
        "  node: TDatabaseTreeNode;\n"
        "  n: Integer;\n"
        "  w: Cardinal;\n"
        "  s: string;\n"
        "procedure Handle(iMessage: IBaseMessage);\n"
        "begin\n"
        "  s := iMessage.GetInfo;\n"
        "end;\n"
        "begin\n"
        "  m := amStereo;\n"
        "  ms := [amMono, m];\n"
        "  SetLength(levels, PEAKDATA_LENGTH);\n"
        "  levels[0] := 0.5;\n"
        "  node.Database := nil;\n"
        "  node.Caption := BASS_NATIVE_AUDIO_NAME;\n"
        "  w := MAX_COUNTER;\n"
        "  OnMessage(Handle);\n"
        "  try\n"
        "    raise EBassAudio.Create('failed');\n"
        "  except\n"
        "    on E: EBassAudio do s := E.Message;\n"
        "  end;\n"
        "end.",
        BinderBindingsEnvironment());
    ASSERT_EQ(MessageLines(result.Messages), "");
    // amStereo is the second member of TAudioMode, so the folded value is its ordinal, 1. The
    // indexes used here follow the script's main block, where SetLength is statement 2 and
    // levels[0] statement 3.
    EXPECT_EQ(std::get<int64_t>(BinderAssignedValue(result, 0).Value), 1);
    EXPECT_EQ(BinderAssignedValue(result, 4).Conversion, TConversion::cvNilToReference);
    EXPECT_EQ(std::get<std::string>(BinderAssignedValue(result, 5).Value), "DirectSound");
    // 4294967295 is 2^32 - 1, the largest Cardinal. It is kept as a 64-bit value and must not come
    // back as -1.
    EXPECT_EQ(std::get<int64_t>(BinderAssignedValue(result, 6).Value), 4294967295);
    // Statement 7 is OnMessage(Handle). Where a procedural type is expected, the bare routine name
    // must become a reference to the routine and not a call of it.
    const TBoundExpr& handler = *result.Program->Main.at(7)->Exprs.at(0)->Operands.at(0);
    EXPECT_EQ(handler.Kind, TBoundExprKind::beRoutineRef);
    // Found by an upper-case spelling although it was registered as EBassAudio. Its parent was
    // given as the text "TOBJECT" and must have become the built-in TObject itself.
    const TSymbol* exception = BinderBindingsUnit()->Scope().Find("EBASSAUDIO");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->Type->Class->Parent, BuiltinTypes().TObject);
}

TEST(PascalBinderTest, InterfaceSlotsCountUnknownThenAncestors) {
    TCompileResult result = BinderCompile(
        "var c: IChild; g: Single; ok: Boolean; data: TLevelArray;\n"
        "begin\n"
        "  c := Child;\n"
        "  g := c.GetGain;\n"
        "  c.SetGain(g);\n"
        "  ok := c.GetData(1.0, 0.5, data);\n"
        "end.",
        BinderBindingsEnvironment());
    ASSERT_EQ(MessageLines(result.Messages), "");
    // IUnknown's 3, IParent's GetGain (3) and SetGain (4), then IChild's: the uncallable
    // GetClientStream keeps 5, so GetData is 6.
    EXPECT_EQ(BinderAssignedValue(result, 1).Slot, 3);
    // c.SetGain(g) is a call statement without a value to store, so the call is read from Exprs 0
    // directly; BinderAssignedValue would reject the statement kind.
    EXPECT_EQ(result.Program->Main.at(2)->Exprs.at(0)->Slot, 4);
    EXPECT_EQ(BinderAssignedValue(result, 3).Slot, 6);
    const TSymbol* child = BinderBindingsUnit()->Scope().Find("IChild");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Type->Interface->Guid, "{2A2A2A2A-0000-4000-8000-000000000003}");
    EXPECT_EQ(TypeName(child->Type->Interface->Parent), "IParent");
    // Methods lists what IChild itself declares, starting at GetClientStream; the inherited
    // GetGain and SetGain are not in it. An uncallable method leaves a note on the unit, whereas
    // the builder's error list stayed empty.
    EXPECT_FALSE(child->Type->Interface->Methods.at(0).Callable);
    EXPECT_FALSE(BinderBindingsUnit()->Notes().empty());

    // Having the method in the interface does no harm to a script; calling it is the error. The
    // place is the method name: in "  c.GetClientStream;" the G is in column 5.
    TCompileResult call = BinderCompile("var c: IChild;\nbegin\n  c := Child;\n  c.GetClientStream;\nend.",
                                        BinderBindingsEnvironment());
    EXPECT_EQ(MessageLines(call.Messages), "4,5: Method IChild.GetClientStream is not callable from scripts\n");
}

// One script and the complete text of its messages, one "row,column: text" line each, ending in a
// line break. Empty Messages means that the script must compile. Name becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct TBinderCase {
    const char* Name;
    const char* Script;
    const char* Messages;
};

class PascalBinderCaseTest : public ::testing::TestWithParam<TBinderCase> {};

TEST_P(PascalBinderCaseTest, Messages) {
    TCompileResult result = BinderCompile(GetParam().Script, BinderBindingsEnvironment());
    EXPECT_EQ(MessageLines(result.Messages), GetParam().Messages);
    // A program must exist exactly when no message is expected. The std::string matters: comparing
    // the bare pointer with "" would compare addresses, not text.
    EXPECT_EQ(result.Program == nullptr, std::string(GetParam().Messages) != "");
}

// Rows and columns count from 1, and the place is that of the offending part. In
// ConstantOutOfRange the third row is "  b := 256;", where 256 starts in column 8, hence "3,8". A
// change to a script's spaces or line breaks therefore changes the expected text too.
const TBinderCase kBinderCases[] = {
    {"MaskConstantIsTheSet", "var t: TPlaylistItemTypes;\nbegin\n  t := AllPlaylistItemTypes;\n  UseTypes(AllPlaylistItemTypes);\nend.", ""},
    {"OtherLongIntIsNoSet", "var t: TPlaylistItemTypes;\nbegin\n  t := PEAKDATA_LENGTH;\nend.",
     "3,8: Type mismatch: expected TPlaylistItemTypes, found Integer\n"},
    {"TypecastToWideSet", "var t: TWideSet;\nbegin\n  t := TWideSet(1);\nend.", "3,8: Invalid typecast\n"},
    {"SetOfWideToInteger", "var i: Integer;\nbegin\n  i := Integer([w32]);\nend.", "3,8: Invalid typecast\n"},
    {"VarNeedsIdenticalType", "procedure Twice(var v: Integer);\nbegin\nend;\nvar b: Byte;\nbegin\n  Twice(b);\nend.",
     "6,9: Types of actual and formal var parameters must be identical\n"},
    {"OutParameterOfHostRoutine", "var t: TDateTime;\nbegin\n  if FileAge('x', t) then Print(t);\nend.", ""},
    {"OutParameterNeedsVariable", "begin\n  FileAge('x', Now);\nend.", "2,16: Variable required\n"},
    {"DoubleToIntegerNeedsRound", "var i: Integer;\nbegin\n  i := 1.5;\n  i := Round(1.5);\nend.",
     "3,8: Type mismatch: expected Integer, found Double\n"},
    {"ContinueOutsideLoop", "begin\n  continue;\nend.", "2,3: CONTINUE not allowed here\n"},
    {"AsNeedsInterfaceOrClass", "var c: IChild; i: Integer;\nbegin\n  c := i as IChild;\nend.",
     "3,8: Class or interface type required\n"},
    {"IParentMethodOnIChild", "var c: IChild; p: IParent;\nbegin\n  c := Child;\n  p := c;\n  p.SetGain(c.GetGain);\nend.", ""},
    {"ParentNotChild", "var c: IChild; p: IParent;\nbegin\n  c := p;\nend.",
     "3,8: Type mismatch: expected IChild, found IParent\n"},
    {"ConstantOutOfRange", "var b: Byte;\nbegin\n  b := 256;\nend.", "3,8: Constant expression violates subrange bounds\n"},
    {"LeftSideNotAssignable", "const C = 1;\nbegin\n  C := 2;\nend.", "3,3: Left side cannot be assigned to\n"},
    {"FunctionNameIsResult", "function F: Integer;\nbegin\n  F := 1;\nend;\nbegin\n  Print(F);\nend.", ""},
    {"ForwardThenShortHeading", "procedure Later(a: Integer); forward;\nprocedure Later;\nbegin\n  Print(a);\nend;\nbegin\n  Later(1);\nend.", ""},
    {"ForwardWithoutBody", "procedure P; forward;\nbegin\nend.", "1,11: Unsatisfied forward or external declaration: P\n"},
    {"UnknownField", "var n: TDatabaseTreeNode;\nbegin\n  n.Title := '';\nend.", "3,5: Unknown identifier: Title\n"},
    {"ConditionMustBeBoolean", "var i: Integer;\nbegin\n  if i then i := 0;\nend.",
     "3,6: Type mismatch: expected Boolean, found Integer\n"},
    {"CharLiteralInCharSet", "var cs: set of Char; b: Boolean;\nbegin\n  cs := ['a'..'z', '0'];\n  b := 'q' in cs;\nend.", ""},
    {"FunctionValueIsCalled",
     "var q: function: Integer; i: Integer;\nfunction B: Integer;\nbegin\n  Result := 1;\nend;\n"
     "begin\n  q := B;\n  i := q + 1;\n  if q = 1 then Print(q);\nend.", ""},
    {"RecordMayHoldArrayOfItself", "type R = record kids: array of R; end;\nvar tree: R;\nbegin\n  SetLength(tree.kids, 1);\nend.", ""},
};

// Names each case by its Name field instead of its index, so a failure reads like
// Messages/ParentNotChild and stays the same when cases are inserted before it.
INSTANTIATE_TEST_SUITE_P(Cases, PascalBinderCaseTest, ::testing::ValuesIn(kBinderCases),
                         [](const ::testing::TestParamInfo<TBinderCase>& binderCase) { return std::string(binderCase.param.Name); });

TEST(PascalBinderTest, SetMaskValues) {
    TCompileResult result = BinderCompile(
        "var t: TPlaylistItemTypes; small: TSmallSet; i: Integer;\n"
        "begin\n"
        "  t := AllPlaylistItemTypes;\n"
        "  small := TSmallSet(5);\n"
        "  i := Integer([m1, m3]);\n"
        "  i := Integer(small);\n"
        "end.",
        BinderBindingsEnvironment());
    ASSERT_EQ(MessageLines(result.Messages), "");
    const TSetBits all = std::get<TSetBits>(BinderAssignedValue(result, 0).Value);
    // to_string writes the highest member first, so the last five characters are members 0 to 4.
    // The count below then shows that no higher bit is set.
    EXPECT_EQ(all.to_string().substr(kMaxSetMembers - 5), "11111");
    EXPECT_EQ(all.count(), 5u);
    const TSetBits small = std::get<TSetBits>(BinderAssignedValue(result, 1).Value);
    // 5 is binary 101, which gives members 0 and 2, s0 and s2. The count of 2 rules out others.
    EXPECT_TRUE(small.test(0) && small.test(2));
    EXPECT_EQ(small.count(), 2u);
    // In the other direction, member n contributes 2^n: [m1, m3] is 2 + 8 = 10, folded to an
    // integer constant at compile time.
    EXPECT_EQ(std::get<int64_t>(BinderAssignedValue(result, 2).Value), 10);
    // small is a variable, so there is nothing to fold and the typecast stays in the tree for run
    // time.
    EXPECT_EQ(BinderAssignedValue(result, 3).Kind, TBoundExprKind::beTypecast);
}

TEST(PascalBinderTest, VariantConvertsBothWays) {
    TCompileResult result = BinderCompile("var x: Variant; i: Integer; s: string;\nbegin\n  x := i;\n  i := x;\n  s := x;\nend.");
    ASSERT_EQ(MessageLines(result.Messages), "");
    // The conversion is marked on the value, not on the assignment. Reading a Variant gives the
    // same mark for an Integer and a string target; the target type makes no difference to it.
    EXPECT_EQ(BinderAssignedValue(result, 0).Conversion, TConversion::cvToVariant);
    EXPECT_EQ(BinderAssignedValue(result, 1).Conversion, TConversion::cvFromVariant);
    EXPECT_EQ(BinderAssignedValue(result, 2).Conversion, TConversion::cvFromVariant);
}

struct TBinderOverloadCase {
    // Source text placed between the parentheses of Print: either the variable v or a literal. In
    // the literal case the declared variable is unused and merely keeps the script's shape.
    const char* Argument;
    const char* Declaration; // of the variable passed
    // Type of the first parameter of the overload that must win. It is compared by pointer, which
    // works because it comes from the same BuiltinTypes() objects that the checker uses.
    const TType* Chosen;
};

TEST(PascalBinderTest, OverloadsPreferExactThenWideningThenFloat) {
    const TBuiltinTypes& b = BuiltinTypes();
    // Print takes string, Int64, Double or Boolean. A Byte has no overload of its own and widens
    // to Int64 rather than going to Double; a Single can only go to Double; Char and WideString
    // end at string.
    const TBinderOverloadCase cases[] = {
        {"v", "v: Byte", b.Int64},      {"v", "v: Integer", b.Int64}, {"v", "v: Single", b.Double},
        {"v", "v: Char", b.String},     {"v", "v: Boolean", b.Boolean}, {"'text'", "v: Integer", b.String},
        {"v", "v: WideString", b.String},
    };
    for (const auto& overload : cases) {
        // Adds the declaration to any failure inside the loop, where all cases share the same
        // lines. A failed ASSERT ends the whole test, so later cases are then not tried.
        SCOPED_TRACE(overload.Declaration);
        TCompileResult result =
            BinderCompile(std::string("var ") + overload.Declaration + ";\nbegin\n  Print(" + overload.Argument + ");\nend.");
        ASSERT_EQ(MessageLines(result.Messages), "");
        const TBoundExpr& call = *result.Program->Main.at(0)->Exprs.at(0);
        ASSERT_EQ(call.Kind, TBoundExprKind::beCall);
        EXPECT_EQ(call.Routine->Signature.Params.at(0).Type, overload.Chosen);
    }
}

TEST(PascalBinderTest, RoutineTableAnswersByUpperCaseName) {
    TCompileResult result = BinderCompile(
        "procedure OnPlayerStart(Item: IPlaylistItem; Player: Integer);\nbegin\nend;\n"
        "function Helper(a: Integer): Integer;\nbegin\n  Result := a;\nend;\nbegin\nend.");
    ASSERT_EQ(MessageLines(result.Messages), "");
    const TRoutineTable::TEntry* entry = result.Routines.Find("ONPLAYERSTART");
    ASSERT_NE(entry, nullptr);
    // The table is asked in upper case, but the entry keeps the spelling of the script's heading,
    // as the formatted signature shows.
    EXPECT_EQ(FormatSignature(entry->Name, entry->Routine->Signature),
              "procedure OnPlayerStart(Item: IPlaylistItem; Player: Integer)");
    EXPECT_EQ(result.Routines.Find("ONPLAYERSTOP"), nullptr);
    EXPECT_NE(result.Routines.Find("HELPER"), nullptr);
    // Host routines are not the script's.
    EXPECT_EQ(result.Routines.Find("SYSTEMLOG"), nullptr);
}

TEST(PascalBinderTest, CompileLayerIsPerCompile) {
    const std::string script = "begin\n  Encoder('x');\nend.";
    TUnitBuilder layer("compile");
    // The 7 is the host's own number for the routine. It must come back unchanged as HostId on the
    // routine that the script's call is bound to.
    ASSERT_TRUE(layer.AddRoutine("procedure Encoder(iName: string);", 7));
    TBindEnvironment with = PascalCorpusEnvironment();
    with.CompileLayer = layer.Build();
    TCompileResult first = BinderCompile(script, with);
    ASSERT_EQ(MessageLines(first.Messages), "");
    EXPECT_EQ(first.Program->Main.at(0)->Exprs.at(0)->Routine->HostId, 7u);
    // The shared units did not take the registration: another compile without the layer lacks it.
    EXPECT_EQ(MessageLines(BinderCompile(script).Messages), "2,3: Unknown identifier: Encoder\n");
}

// The core functions as the core plug-in registers them in every compile: a layer of the compile
// over the shared units of the types and interfaces they name.
TEST(PascalBinderTest, CoreFunctionsRegisterPerCompile) {
    TUnitBuilder interfaces("uPSI_CoreInterfaces");
    ASSERT_TRUE(interfaces.AddType("TTimeValue", "double"));
    // These interfaces have no methods and share one GUID, which the builder accepts. The
    // declarations read below need nothing but the names.
    for (const char* name : {"IBassStreamingEncoder", "ICartwallControl", "IComPort", "IConfiguration", "IDatabase",
                             "IEngine", "IFactory", "IIOPort", "IInstanceData", "IPlaybackControl", "IStrings"})
        ASSERT_TRUE(interfaces.AddInterface(name, "IUNKNOWN", "{00000000-0000-4000-8000-0000000000AA}"));
    TBindEnvironment environment;
    environment.Units.push_back(interfaces.Build());
    // The builder is given the shared units so that the headings can name their types, such as
    // TTimeValue. That is why those units have to be built first.
    TUnitBuilder layer("compile", environment.Units);
    size_t registered = 0;
    for (const char* file : {"core_functions.txt", "notification_timer.txt", "http_functions.txt"}) {
        // Each non-empty line of a file is one routine heading. A file that cannot be opened gives
        // no lines and no error here; the count after the loops keeps the test from passing with
        // nothing read.
        std::ifstream in(PascalTestDir() / "decl" / file);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) {
                EXPECT_TRUE(layer.AddRoutine(line)) << line;
                ++registered;
            }
    }
    EXPECT_GT(registered, 40u);
    EXPECT_TRUE(layer.Errors().empty()) << layer.Errors().front();
    environment.CompileLayer = layer.Build();
    TCompileResult result = CompileScript(
        "var t: TDateTime; v: TTimeValue;\n"
        "begin\n"
        "  if FileAge('x', t) and FileExists('x') then\n"
        "    SystemLog(IntToHex(Random(10), 4) + FormatTimeValue('hh:nn', True, SecondsToTimeValue(1.5)));\n"
        "  v := TimeValueToSeconds(v) + Exp(Ln(2));\n"
        "  EnableTimer(100);\n"
        "  FileAge('x', v);\n"
        "end.",
        TParseOptions{}, environment);
    // TTimeValue is Double and TDateTime too: an out parameter takes either.
    EXPECT_EQ(MessageLines(result.Messages), "");
}

TEST(PascalBinderTest, UnitBuilderRefusesBadRegistrations) {
    TUnitBuilder builder("bad");
    EXPECT_FALSE(builder.AddType("TBroken", "set of"));
    EXPECT_FALSE(builder.AddInterface("IOrphan", "INoSuchParent", ""));
    EXPECT_TRUE(builder.AddInterface("IA", "IUNKNOWN", ""));
    EXPECT_TRUE(builder.AddInterface("IB", "IA", ""));
    // Registering IA again is allowed in itself, as the forward declarations of IChild show. It
    // fails here because IB already descends from IA, so IA would become its own ancestor.
    EXPECT_FALSE(builder.AddInterface("IA", "IB", "")); // a parent cycle
    EXPECT_TRUE(builder.AddRoutine("procedure Log(s: string);"));
    // The same heading a second time, without the overload directive, is refused rather than
    // replacing the first.
    EXPECT_FALSE(builder.AddRoutine("procedure Log(s: string);"));
    EXPECT_EQ(builder.AddInterfaceMethod("INoSuch", "Procedure X"), TMethodRegistration::mrFailed);
    // One error for each refusal above: TBroken, IOrphan, the cycle, the second Log and the method
    // of INoSuch. The three accepted registrations add none.
    EXPECT_EQ(builder.Errors().size(), 5u);
}

// Units are shared by script objects on several threads: compiles read them and change nothing.
TEST(PascalBinderTest, CompilesShareUnitsAcrossThreads) {
    const std::string script = "var c: IChild; p: IParent; t: TPlaylistItemTypes;\nbegin\n  c := Child;\n  p := c;\n"
                               "  t := AllPlaylistItemTypes;\n  p.SetGain(c.GetGain);\nend.";
    // Made before the threads start, so the static units are already built by then. Each compile
    // copies this environment but reads the same units through its pointers.
    const TBindEnvironment environment = BinderBindingsEnvironment();
    std::atomic<int> failures{0};
    auto compileMany = [&] {
        // The two threads make 40 compiles in all, to give them a chance to overlap. Failures are
        // only counted here and are checked on the test's own thread after both joins.
        for (int i = 0; i < 20; ++i)
            if (BinderCompile(script, environment).HasErrors()) ++failures;
    };
    std::thread first(compileMany);
    std::thread second(compileMany);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
}

// Every error of a compile is reported, each at its row, up to the cap.
TEST(PascalBinderTest, ErrorsAreCollectedUpToTheCap) {
    std::string script = "var x: Integer;\nbegin\n";
    // 150 has to stay above kMaxErrors, or the cap is never reached. The declaration and begin
    // take rows 1 and 2, so Foo0 stands on row 3 and Foo number i on row i + 3.
    for (int i = 0; i < 150; ++i) script += "  x := Foo" + std::to_string(i) + ";\n";
    TCompileResult result = BinderCompile(script + "end.");
    // The extra entry is the closing "Too many errors". This must be an ASSERT, because the loop
    // below indexes the list up to the cap.
    ASSERT_EQ(result.Messages.size(), static_cast<size_t>(TPascalMessages::kMaxErrors) + 1);
    for (int i = 0; i < TPascalMessages::kMaxErrors; ++i) {
        EXPECT_EQ(result.Messages[static_cast<size_t>(i)].Pos.Row, i + 3);
        EXPECT_EQ(result.Messages[static_cast<size_t>(i)].Text, "Unknown identifier: Foo" + std::to_string(i));
    }
    EXPECT_EQ(result.Messages.back().Text, "Too many errors");
    EXPECT_EQ(result.Program, nullptr);
}

// Builds levels + 1 record types, T0 to T(levels), each holding the one before it. After the
// "type" row, T0 is on row 2 and Ti on row i + 2.
std::string BinderNestedRecords(int levels) {
    std::string script = "type\n  T0 = record a: Integer; end;\n";
    for (int i = 1; i <= levels; ++i)
        script += "  T" + std::to_string(i) + " = record a: T" + std::to_string(i - 1) + "; end;\n";
    return script + "begin\nend.";
}

TEST(PascalBinderTest, Limits) {
    EXPECT_EQ(MessageLines(BinderCompile(BinderNestedRecords(999)).Messages), "");
    // One level more than the last accepted depth. The error is at T1000 on row 1000 + 2 = 1002,
    // at the word record: "  T1000 = " fills ten columns, so it starts in column 11.
    EXPECT_EQ(MessageLines(BinderCompile(BinderNestedRecords(1000)).Messages), "1002,11: Nesting too deep\n");

    // Indexes 0 to 40000000 are 40000001 elements of 8 bytes, 320000008 bytes in all. That is over
    // the default limit but well under the 2^30 bytes set for the second compile, so the limit of
    // the environment decides.
    const std::string big = "var\n  a: array[0..40000000] of Int64;\nbegin\nend.";
    EXPECT_EQ(MessageLines(BinderCompile(big).Messages), "2,6: Data too large\n");
    TBindEnvironment roomy = PascalCorpusEnvironment();
    roomy.MemoryLimit = 1ull << 30;
    EXPECT_EQ(MessageLines(BinderCompile(big, roomy).Messages), "");
    // Two fields of 160000000 bytes each add up to 320000000. The message is at the word record in
    // column 10 and not at an array, so it is the sum that is refused.
    EXPECT_EQ(MessageLines(BinderCompile("type R = record a, b: array[1..20000000] of Int64; end;\nbegin\nend.").Messages),
              "1,10: Data too large\n");

    // Starts with e0 and the loop adds e1 up to and including kMaxEnumMembers, which makes one
    // member too many. The place is the opening parenthesis, column 10.
    std::string enumeration = "type E = (e0";
    for (int i = 1; i <= kMaxEnumMembers; ++i) enumeration += ", e" + std::to_string(i);
    EXPECT_EQ(MessageLines(BinderCompile(enumeration + ");\nbegin\nend.").Messages), "1,10: Enumeration too large\n");
}

} // namespace
} // namespace kestrova::pascal::test
