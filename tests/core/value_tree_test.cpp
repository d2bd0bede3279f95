/*
 * Checks how names are compared, how objects and arrays of typed values store, find, replace and
 * merge their members, and how a tree turns into JSON. The fixture gives each test a new empty
 * object, so no state passes between tests. Names match without regard to case, and the exact text
 * of some error messages is part of what is checked. For the JSON, one tree is written with each
 * combination of indentation and escaping, and what jq and Python print from those files is
 * compared with fixed text.
 */
#include "core/exceptions.h"
#include "core/format.h"
#include "core/persistent_storage.h"
#include "core/text_compare.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova::test {
namespace {

TEST(TextCompareTest, FoldsCaseOfEveryScript) {
    EXPECT_TRUE(SameText("ÄRGER", "ärger"));
    EXPECT_TRUE(SameText("Items", "ITEMS"));
    EXPECT_TRUE(SameText("ΣΟΦΙΑ", "σοφια"));
    EXPECT_FALSE(SameText("Items", "Item"));
    // As bytes "B" (0x42) sorts before "a" (0x61), so a negative result needs the fold before the
    // comparison.
    EXPECT_LT(CompareText("apple", "Banana"), 0);
    EXPECT_EQ(FoldText("Grüße ÄÖÜ"), "grüße äöü");
    // Invalid bytes compare as themselves and never equal a letter.
    EXPECT_FALSE(SameText("caf\xE9", "café"));
    // The letters around an invalid byte still fold; the byte itself is the same on both sides.
    EXPECT_TRUE(SameText("caf\xE9", "CAF\xE9"));
}

class TValueTreeTest : public ::testing::Test {
protected:
    TRef<IPersistentObject> object = CreatePersistentObject();
};

TEST_F(TValueTreeTest, FindReadsOnlyItsOwnKind) {
    object->SetNumber("Gain", 2.5)->SetInteger("Count", 7)->SetString("Title", "x");
    // A number is not cut down to an integer: 2.5 gives the default -1, not 2.
    EXPECT_EQ(object->FindInteger("Gain", -1), -1);
    // Reading across kinds works in this direction: the integer 7 is found as the number 7.0.
    // FindString on the same member gives its default.
    EXPECT_DOUBLE_EQ(object->FindNumber("Count", -1), 7.0);
    EXPECT_DOUBLE_EQ(object->FindNumber("Gain", -1), 2.5);
    EXPECT_EQ(object->FindString("Count", "d"), "d");
    EXPECT_EQ(object->FindBoolean("Missing", true), true);
    TRef<IPersistentArray> array;
    TRef<IPersistentObject> child;
    EXPECT_FALSE(object->FindArray("Title", array));
    // The reference starts empty, and a find that fails on the wrong kind leaves it empty.
    EXPECT_FALSE(array);
    EXPECT_FALSE(object->FindObject("Missing", child));
    EXPECT_FALSE(object->FindValue("Missing"));
}

TEST_F(TValueTreeTest, SetReplacesInPlaceAndKeepsTheFirstSpelling) {
    object->SetString("first", "a")->SetNumber("title", 1)->SetString("last", "z");
    object->SetString("Title", "new");
    ASSERT_EQ(object->GetCount(), 3);
    // The replaced member keeps index 1 and the spelling "title", although its value changes from
    // a number to a string.
    EXPECT_EQ(object->GetName(1), "title");
    EXPECT_EQ(object->GetValueFromIndex(1)->GetType(), ptString);
    EXPECT_EQ(object->FindString("TITLE", ""), "new");
    object->SetString("Ärger", "1");
    object->SetString("ärger", "2");
    // Both spellings fold to the same name, so the two calls add one member: the count goes from 3
    // to 4, not 5.
    EXPECT_EQ(object->GetCount(), 4);
    EXPECT_EQ(object->GetName(3), "Ärger");
}

TEST_F(TValueTreeTest, DuplicateNamesAndMissingMembersRaise) {
    object->CreateArray("Items");
    try {
        // Set replaces a member whose name is taken, but Add and CreateObject raise. The message
        // quotes the spelling passed in, "ITEMS", not the stored "Items".
        object->Add("ITEMS", CreatePersistentNull());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Item already exists: ITEMS");
    }
    EXPECT_THROW(object->CreateObject("items"), Exception);
    try {
        object->GetValue("x");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No such item: x");
    }
    // The object holds one member, so 1 is the first index past the end. This also shows that the
    // failed Add and CreateObject left nothing behind.
    EXPECT_THROW(object->GetName(1), EListError);
    EXPECT_THROW(object->GetValueFromIndex(-1), EListError);
    EXPECT_THROW(CreatePersistentArray()->GetItem(0), EListError);
}

TEST_F(TValueTreeTest, MergeSharesNodesAndStopsAtTheFirstDuplicate) {
    object->SetString("Class", "mine");
    auto source = CreatePersistentObject();
    source->SetString("A", "a")->SetString("Class", "theirs")->SetString("B", "b");
    try {
        // Members go in one by one in the source's order: "A" is in before "Class" raises, and "B"
        // is not reached. Nothing is rolled back, so a caller that catches the exception has a
        // partly merged object.
        object->Merge(source);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Item already exists: Class");
    }
    EXPECT_TRUE(object->FindValue("A"));
    EXPECT_FALSE(object->FindValue("B"));
    EXPECT_TRUE(object->FindValue("A") == source->FindValue("A")); // the same node, not a copy
    EXPECT_EQ(object->FindString("Class", ""), "mine");
}

TEST_F(TValueTreeTest, KindsAndCasts) {
    auto array = CreatePersistentArray();
    EXPECT_EQ(array->AddInteger(-5)->GetValue(), int64_t{-5});
    array->AddNumber(1.5);
    array->AddString("s");
    array->AddBoolean(true);
    array->AddObject();
    array->Add(CreatePersistentNull());
    const TPersistentType kinds[] = {ptInteger, ptNumber, ptString, ptBoolean, ptObject, ptNull};
    // The loop runs to the array's count, so each value added above needs its entry in kinds at
    // the same position.
    for (int i = 0; i < array->GetCount(); ++i) EXPECT_EQ(array->GetItem(i)->GetType(), kinds[i]);
    EXPECT_THROW(array->GetItem(2)->AsObject(), EIntfCastError);
    // The casts are stricter than the Find methods: FindNumber reads an integer member, but
    // AsNumber on an integer node raises.
    EXPECT_THROW(array->GetItem(0)->AsNumber(), EIntfCastError);
    EXPECT_EQ(array->GetItem(2)->AsString()->GetValue(), "s");
    EXPECT_TRUE(array->AsArray());
}

TEST(ValueTreeJsonTest, EmptyContainersAndSpecialNumbers) {
    EXPECT_EQ(CreatePersistentObject()->AsJSon(false, false), "{}");
    EXPECT_EQ(CreatePersistentArray()->AsJSon(true, false), "[]");
    auto array = CreatePersistentArray();
    // JSON has no form for NaN or infinity, so both are written as null.
    array->AddNumber(std::numeric_limits<double>::quiet_NaN());
    array->AddNumber(-std::numeric_limits<double>::infinity());
    array->AddNumber(0.1);
    array->AddString(std::string("a\x01\"\\\n\xFF", 6));
    EXPECT_EQ(array->AsJSon(false, false), "[null,null,0.1,\"a\\u0001\\\"\\\\\\n\xEF\xBF\xBD\"]");
}

TEST(ValueTreeJsonTest, ATreeThatHoldsItselfRaisesInsteadOfOverflowing) {
    auto object = CreatePersistentObject();
    object->SetObject("self", object);
    EXPECT_THROW(object->AsJSon(false, false), Exception);
    object->SetNull("self"); // breaks the cycle so the nodes are freed
}

// A tree with every kind, read back by tools nobody here wrote.
class ValueTreeJsonPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold. Passed
        // through a double it would come back as 9007199254740992.
        tree->SetNull("null")->SetNumber("number", 1.5)->SetInteger("integer", 9007199254740993LL);
        tree->SetString("string", "Grüße \"x\" \xF0\x9F\x8E\xB5")->SetBoolean("boolean", true);
        auto array = tree->CreateArray("array");
        array->AddInteger(1);
        array->AddObject()->SetString("deep", "é");
        tree->CreateObject("object")->SetNumber("tiny", 1e-300);
    }
    TTempFolder folder;
    TRef<IPersistentObject> tree = CreatePersistentObject();
};

TEST_F(ValueTreeJsonPeerTest, JqAndPythonReadEveryForm) {
    KESTROVA_REQUIRE_TOOL("jq");
    KESTROVA_REQUIRE_TOOL("python3");
    std::string files;
    for (bool indent : {false, true}) {
        for (bool escape : {false, true}) {
            std::string json = tree->AsJSon(indent, escape);
            bool ascii = std::all_of(json.begin(), json.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
            EXPECT_EQ(ascii, escape);
            // A line feed inside a string would be written as \n, so a raw one can come only from
            // the indentation.
            EXPECT_EQ(json.find('\n') != std::string::npos, indent);
            std::string name = folder.File(Format("tree-%d-%d.json", int(indent), int(escape)));
            WriteBytes(name, json);
            files += " " + ShellQuote(name);
        }
    }
    const std::string expected = "1.5\nnull\ntrue\n1e-300\nGrüße \"x\" \xF0\x9F\x8E\xB5\né\n";
    TToolResult jq = RunTool("jq -r '.number, .null, .boolean, .object.tiny, .string, .array[1].deep'" + files);
    EXPECT_EQ(jq.exitCode, 0);
    // The expected text appears four times, once for each file, because neither indentation nor
    // escaping may change what a reader gets.
    EXPECT_EQ(jq.output, expected + expected + expected + expected);
    // Debian's jq 1.6 reads every number as a double; Python keeps integers exact.
    WriteBytes(folder.File("read.py"), "import json,sys\n"
                                       "for name in sys.argv[1:]:\n"
                                       "    t=json.load(open(name,encoding='utf-8'))\n"
                                       "    print(t['integer'], t['string'], t['array'][1]['deep'], t['null'])\n");
    TToolResult python = RunTool("python3 " + ShellQuote(folder.File("read.py")) + files);
    EXPECT_EQ(python.exitCode, 0);
    std::string line = "9007199254740993 Grüße \"x\" \xF0\x9F\x8E\xB5 é None\n";
    EXPECT_EQ(python.output, line + line + line + line);
    EXPECT_NE(tree->AsJSon(false, true).find("\\u00fc"), std::string::npos);
    EXPECT_NE(tree->AsJSon(false, true).find("\\ud83c\\udfb5"), std::string::npos);
    std::string indented = tree->AsJSon(true, false);
    EXPECT_NE(indented.find("\n  \"array\": [\n    1,\n    {\n      \"deep\": \"é\"\n    }\n  ],"), std::string::npos)
        << indented;
}

} // namespace
} // namespace kestrova::test
