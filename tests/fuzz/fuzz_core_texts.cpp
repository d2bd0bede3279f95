// Fuzz entries of the core's texts: INI files, the time, date and number texts, variable
// expansion, remote command lines, the REST path and Accept header, and value trees.

#include "core/color_codec.h"
#include "core/contracts/event_list.h"
#include "core/contracts/playlist.h"
#include "core/exceptions.h"
#include "core/format_date_time.h"
#include "core/ini_file_configuration.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/rest/rest_request_builder.h"
#include "core/time_text.h"
#include "core/variable_expansion.h"
#include "fuzz_targets.h"
#include "fuzz_world.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <vector>

namespace kestrova::fuzz {

namespace {

// Feeds arbitrary bytes to the core's text readers and, where a writer exists, checks that what
// was read survives being written and read again. Input refused with the program's own Exception
// ends the run quietly where an entry catches it, a broken round trip is reported through
// FuzzFailure, and an exception that nobody catches reaches the fuzzer as a crash. Results of many
// calls are dropped on purpose, as the call itself is the test. FuzzText views the fuzzer's buffer
// without copying, so the view is good only during the entry call.
std::string_view FuzzText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The selector byte in front of texts whose entry reads them several ways.
uint8_t FuzzSelector(std::string_view& text) {
    // Empty input selects 0, the first way of reading, with an empty text.
    if (text.empty())
        return 0;
    const auto selector = static_cast<uint8_t>(text.front());
    text.remove_prefix(1);
    return selector;
}

} // namespace

// --- INI files -----------------------------------------------------------------------------------

namespace {

// Every (section, key, value) of the category as the configuration reads them.
std::vector<std::tuple<std::string, std::string, std::string>> FuzzIniValues(IConfiguration& config) {
    std::vector<std::tuple<std::string, std::string, std::string>> values;
    TRef<IStrings> sections = config.GetSections("fuzz");
    for (int32_t s = 0; s < sections->GetCount(); ++s) {
        const std::string section = sections->GetItem(s);
        TRef<IStrings> lines = config.ReadSectionValues("fuzz", section);
        for (int32_t k = 0; k < lines->GetCount(); ++k) {
            const std::string line = lines->GetItem(k);
            // Cut at the first equals sign, so "a=b=c" gives the key "a"; a line without one is
            // the key as a whole. The value is then fetched with ReadString, the same call the
            // later comparison uses.
            const std::string key = line.substr(0, line.find('='));
            values.emplace_back(section, key, config.ReadString("fuzz", section, key, ""));
        }
    }
    return values;
}

} // namespace

// The file is read as the settings are; every value written back must read back unchanged, as
// text and as a colour.
int FuzzIniFile(const uint8_t* data, size_t size) {
    const std::string folder = FuzzFile("ini");
    // Clears what the previous input left, so that only this input's file is read.
    std::filesystem::remove_all(folder);
    WriteFuzzFile("ini/fuzz.ini", data, size);
    std::vector<std::tuple<std::string, std::string, std::string>> values;
    {
        // The block releases this configuration before the file is opened again, so the values
        // compared below come from a new object and not from this one's memory.
        TRef<IConfiguration> config = TIniFileConfiguration::Create(folder);
        values = FuzzIniValues(*config);
        for (const auto& [section, key, value] : values) {
            // The typed reads get text of any kind and their results are ignored; they only have
            // to cope with it.
            config->ReadInteger("fuzz", section, key, 0);
            config->ReadFloat("fuzz", section, key, 0);
            config->ReadOnOff("fuzz", section, key, false);
            TFontRecord font;
            config->ReadFont("fuzz", section, key, font);
            config->WriteString("fuzz", section, key, value);
        }
        config->WriteString("fuzz", "FuzzRewrite", "Key", "1");
        config->Flush();
    }
    // Opened after the flush, so it reads what was really saved.
    TRef<IConfiguration> reread = TIniFileConfiguration::Create(folder);
    for (const auto& [section, key, value] : values) {
        const std::string again = reread->ReadString("fuzz", section, key, "");
        if (again != value)
            FuzzFailure("ini: [" + section + "] " + key + " was \"" + value + "\", reads \"" +
                        again + "\" after a save");
    }
    std::vector<TColor> colours;
    for (const auto& [section, key, value] : values) {
        // Text that is no colour yields the fallback, so there is a colour to write for each
        // value. This pass overwrites the texts and therefore has to follow the text comparison.
        colours.push_back(reread->ReadColor("fuzz", section, key, TColor(0x123456)));
        reread->WriteColor("fuzz", section, key, colours.back());
    }
    reread->Flush();
    TRef<IConfiguration> third = TIniFileConfiguration::Create(folder);
    for (size_t i = 0; i < values.size(); ++i) {
        // The colours were pushed in the order of the values, so both share the index.
        const auto& [section, key, value] = values[i];
        const TColor again = third->ReadColor("fuzz", section, key, TColor(0x123456));
        if (again != colours[i])
            FuzzFailure("ini: the colour \"" + value + "\" of [" + section + "] " + key +
                        " changes when written back: " + ColorToHTML(colours[i]) + " becomes " +
                        ColorToHTML(again));
    }
    return 0;
}

// --- Time, date and number texts -----------------------------------------------------------------

namespace {

// A time value read from a text, written and read again, writes the same text again.
void FuzzTimeValueRoundTrip(std::string_view text, bool compat) {
    TInstanceRef instance = FuzzInstance();
    // The compat option changes the instance, not just this call, so each way out below puts the
    // empty set back, and does so before a failure is reported.
    instance->SetOptions(compat ? TGlobalOptions{goCompat3x} : TGlobalOptions{});
    TTimeValue first;
    try {
        first = StrToTimeValue(instance, text);
    } catch (const Exception&) {
        instance->SetOptions({});
        return;
    }
    // The input's own spelling is not compared, since several texts may mean one time; the round
    // trip starts from the text the program writes.
    const std::string written = TimeValueToStr(instance, first);
    TTimeValue second;
    std::string again;
    try {
        second = StrToTimeValue(instance, written);
        again = TimeValueToStr(instance, second);
    } catch (const Exception& error) {
        instance->SetOptions({});
        FuzzFailure("texts: the time written as \"" + written + "\" does not read back: " +
                    error.what());
    }
    instance->SetOptions({});
    // Two conditions: the text must be identical, and the values must agree by FuzzSameTime, which
    // also catches a time that changed although its text did not.
    if (again != written || !FuzzSameTime(first, second))
        FuzzFailure("texts: the time \"" + std::string(text) + "\" is written \"" + written +
                    "\", then \"" + again + "\"");
}

void FuzzDateTimeRoundTrip(std::string_view text) {
    // Stands for "not readable": both readers return it as their default, so a result equal to it
    // is taken as refused and skipped.
    const TDateTime none(-700000);
    const TDateTime ymd = YMDHMSToDateTime(text, none);
    if (ymd != none) {
        const std::string written = DateTimeToYMDHMS(ymd);
        // Should the written text be refused, the default is formatted in its place and shows up
        // as a difference.
        const std::string again = DateTimeToYMDHMS(YMDHMSToDateTime(written, none));
        if (again != written)
            FuzzFailure("texts: the date-time \"" + std::string(text) + "\" is written \"" +
                        written + "\", then \"" + again + "\"");
    }
    const TDateTime iso = ISO8601ToDateTime(text, none);
    // A zero result is left out of the ISO check, unlike in the check above.
    if (iso != none && iso != TDateTime(0)) {
        const std::string written = DateTimeToISO8601(false, iso);
        const std::string again = DateTimeToISO8601(false, ISO8601ToDateTime(written, none));
        if (again != written)
            FuzzFailure("texts: the ISO date-time \"" + std::string(text) + "\" is written \"" +
                        written + "\", then \"" + again + "\"");
    }
}

void FuzzNumberRoundTrip(std::string_view text) {
    int32_t i32;
    if (TryStrToInt(text, i32)) {
        int32_t back;
        // The order matters: back has no value until the read succeeds, so it is compared only
        // after that.
        if (!TryStrToInt(std::to_string(i32), back) || back != i32)
            FuzzFailure("texts: the integer \"" + std::string(text) + "\" does not read back");
    }
    int64_t i64;
    // Read for its own sake; neither the result nor the value is checked.
    TryStrToInt64(text, i64);
    double value;
    // NaN and the infinities are left out, so the round trip is asked of finite numbers only.
    if (TryStrToFloatAnySeparator(text, value) && std::isfinite(value)) {
        const std::string written = FloatToStrGeneral(value);
        double back;
        // Texts are compared instead of doubles, so a writer that rounds still passes as long as
        // its text no longer changes.
        if (!TryStrToFloatAnySeparator(written, back) || FloatToStrGeneral(back) != written)
            FuzzFailure("texts: the number \"" + std::string(text) + "\" is written \"" +
                        written + "\", which does not read back");
        SingleToStr(static_cast<float>(value));
    }
}

} // namespace

// The remainder by 5 picks the reader and the top bit a variant of it. Byte 5 gives case 0 without
// the compat option; byte 130 (0x82) also gives case 0, now with it.
int FuzzTexts(const uint8_t* data, size_t size) {
    std::string_view text = FuzzText(data, size);
    const uint8_t selector = FuzzSelector(text);
    switch (selector % 5) {
    case 0:
        FuzzTimeValueRoundTrip(text, (selector & 0x80) != 0);
        break;
    case 1:
        // ParseDuration may refuse the text; a duration it accepts must be formattable, whatever
        // its size.
        try {
            FormatTimeValue("hh:nn:ss.zzz", true, ParseDuration(text));
        } catch (const Exception&) {
        }
        break;
    case 2:
        FuzzDateTimeRoundTrip(text);
        break;
    case 3:
        FuzzNumberRoundTrip(text);
        break;
    // No catch here: a format text has no invalid form, so an exception leaves the entry and
    // counts as a crash.
    case 4:
        // The text as a format, of a date-time and of a time value.
        FormatDateTimeEx(text, TDateTime(46083.5));
        // The value is 1 h 2 min 5.25 s, so hours, minutes, seconds and fraction are all non-zero.
        FormatTimeValue(text, (selector & 0x80) != 0, 3725.25);
        break;
    }
    return 0;
}

// --- Variable expansion --------------------------------------------------------------------------

// Templates come from settings and action texts; an expansion never fails, whatever the item.
int FuzzVariableExpansion(const uint8_t* data, size_t size) {
    std::string_view text = FuzzText(data, size);
    const uint8_t selector = FuzzSelector(text);
    TExpandOptions options;
    // The remainder keeps the cast within 0 to 2. Byte 129 (0x81) gives 0 and, through its top
    // bit, an item whose file is missing; byte 1 gives 1 and no item.
    options.Escaping = static_cast<TVariableEscaping>(selector % 3);
    const TRef<IInterface> item =
        (selector & 0x80) ? TRef<IInterface>(FuzzMissingFileItem().get()) : TRef<IInterface>();
    // Catches std::exception, wider than the program's own Exception elsewhere, because here even
    // an orderly refusal is a failure.
    try {
        ExpandVariables(std::string(text), FuzzInstance(), item, 12.5, TDateTime(46083.5),
                        "free text", options);
    } catch (const std::exception& error) {
        FuzzFailure(std::string("variable expansion raised: ") + error.what());
    }
    return 0;
}

// --- Remote commands and REST requests -----------------------------------------------------------

int FuzzRemoteCommand(const uint8_t* data, size_t size) {
    // Nothing is caught, so a malformed command line has to be handled inside the controller.
    FuzzRemoteController()->ExecuteCommand(std::string(FuzzText(data, size)));
    return 0;
}

// The requested path, and after the first line feed the Accept header.
int FuzzRestRequest(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    const size_t split = text.find('\n');
    const std::string document(text.substr(0, split));
    // Without a line feed the header is empty. The test is needed because npos + 1 wraps to 0 and
    // would hand over the whole input again.
    const std::string accept(split == std::string_view::npos ? "" : text.substr(split + 1));
    BuildRESTRequest(document, accept);
    // Called directly as well, so the header is parsed whatever BuildRESTRequest makes of the
    // path.
    FormatFromAccept(accept);
    return 0;
}

// --- Value trees ---------------------------------------------------------------------------------

namespace {

// A JSON text as a value tree (the form AsJSon writes, plus NaN and Infinity), so that a corpus
// can hold the trees the program's objects save. Not a product parser: deep nesting and bad
// syntax just end the input.
class TFuzzTreeReader {
public:
    // Keeps a view only; the text must outlive the reader.
    explicit TFuzzTreeReader(std::string_view text) : m_text(text) {}

    // The whole text must be one value with blanks around it: "1 2" reads 1, stops before the 2
    // and yields null.
    TRef<IPersistentStorage> Read() {
        TRef<IPersistentStorage> value = Value(0);
        Blanks();
        return m_pos == m_text.size() ? value : nullptr;
    }

private:
    // Bounds the recursion of Value, so a long run of opening brackets cannot exhaust the stack.
    // The outermost value has depth 0, and one at depth 65 is refused.
    static constexpr int kMaxDepth = 64;

    void Blanks() {
        while (m_pos < m_text.size() && std::string_view(" \t\r\n").find(m_text[m_pos]) !=
                                            std::string_view::npos)
            ++m_pos;
    }
    // Matches a prefix, not a whole word: "nullx" passes as null and fails later on the x. Blanks
    // stay skipped even when the word does not match, which does no harm as the next token skips
    // them anyway.
    bool Take(std::string_view word) {
        Blanks();
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }
    bool String(std::string& out) {
        if (!Take("\""))
            return false;
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            // An escaped character is consumed here, so an escaped quote does not end the string.
            // Escapes without a case of their own give the character itself. A backslash at the
            // very end is kept, and the missing closing quote then refuses the string.
            if (c == '\\' && m_pos < m_text.size()) {
                c = m_text[m_pos++];
                if (c == 'n') c = '\n';
                else if (c == 'r') c = '\r';
                else if (c == 't') c = '\t';
                else if (c == 'u' && m_pos + 4 <= m_text.size()) {
                    const unsigned code =
                        std::strtoul(std::string(m_text.substr(m_pos, 4)).c_str(), nullptr, 16);
                    m_pos += 4;
                    // The code becomes UTF-8 of one, two or three bytes: 00E9 gives C3 A9, and
                    // 20AC gives E2 82 AC.
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    // The bytes are already appended; going on would add the letter u behind them.
                    continue;
                }
            }
            out += c;
        }
        return Take("\"");
    }
    TRef<IPersistentStorage> Number() {
        Blanks();
        if (Take("NaN"))
            return TRef<IPersistentStorage>(CreatePersistentNumber(std::nan("")).get());
        if (Take("Infinity"))
            return TRef<IPersistentStorage>(CreatePersistentNumber(HUGE_VAL).get());
        // Must come before the digit scan, which would take the minus sign alone and fail.
        if (Take("-Infinity"))
            return TRef<IPersistentStorage>(CreatePersistentNumber(-HUGE_VAL).get());
        const size_t start = m_pos;
        bool integral = true;
        // Gathers characters loosely and leaves the syntax to the conversions: "1-2" is taken
        // whole, then refused because both of them stop at the minus. A point or exponent rules
        // out an integer.
        while (m_pos < m_text.size() &&
               std::string_view("+-0123456789.eE").find(m_text[m_pos]) != std::string_view::npos) {
            integral = integral && std::string_view(".eE").find(m_text[m_pos]) == std::string_view::npos;
            ++m_pos;
        }
        // Unknown words and the end of the text arrive here too, as Value tries numbers last.
        if (m_pos == start)
            return nullptr;
        const std::string digits(m_text.substr(start, m_pos - start));
        char* end = nullptr;
        // strtoll reports overflow only through errno and does not reset it on success, so an old
        // error would spoil the test below.
        errno = 0;
        if (integral) {
            const long long value = std::strtoll(digits.c_str(), &end, 10);
            // Integers beyond 64 bits fall through to double: 9223372036854775808 is one too large
            // and becomes a number.
            if (errno == 0 && *end == 0)
                return TRef<IPersistentStorage>(CreatePersistentInteger(value).get());
        }
        const double value = std::strtod(digits.c_str(), &end);
        return *end == 0 ? TRef<IPersistentStorage>(CreatePersistentNumber(value).get()) : nullptr;
    }
    TRef<IPersistentStorage> Value(int depth) {
        if (depth > kMaxDepth)
            return nullptr;
        Blanks();
        if (Take("{")) {
            TRef<IPersistentObject> object = CreatePersistentObject();
            // The empty object is handled first because the loop demands a member after the brace
            // and after each comma; a trailing comma is therefore refused.
            if (Take("}"))
                return TRef<IPersistentStorage>(object.get());
            do {
                std::string name;
                if (!String(name) || !Take(":"))
                    return nullptr;
                // One broken member refuses the entire tree, so no half-read object gets out.
                TRef<IPersistentStorage> member = Value(depth + 1);
                if (!member)
                    return nullptr;
                object->SetValue(name, member);
            } while (Take(","));
            return Take("}") ? TRef<IPersistentStorage>(object.get()) : nullptr;
        }
        if (Take("[")) {
            TRef<IPersistentArray> array = CreatePersistentArray();
            if (Take("]"))
                return TRef<IPersistentStorage>(array.get());
            do {
                TRef<IPersistentStorage> item = Value(depth + 1);
                if (!item)
                    return nullptr;
                array->Add(item);
            } while (Take(","));
            return Take("]") ? TRef<IPersistentStorage>(array.get()) : nullptr;
        }
        // Only peeks at the quote, since String takes it itself. The blanks were skipped above, so
        // this is the first character of the value.
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            std::string text;
            return String(text) ? TRef<IPersistentStorage>(CreatePersistentString(text).get())
                                : nullptr;
        }
        if (Take("true"))
            return TRef<IPersistentStorage>(CreatePersistentBoolean(true).get());
        if (Take("false"))
            return TRef<IPersistentStorage>(CreatePersistentBoolean(false).get());
        if (Take("null"))
            return TRef<IPersistentStorage>(CreatePersistentNull().get());
        return Number();
    }

    std::string_view m_text;
    // Stays at or below the text's size, because it moves only over characters known to be there;
    // substr would throw beyond it.
    size_t m_pos = 0;
};

} // namespace

// A value tree (as the clipboard and the REST plug-ins carry them) read as a playlist item, a
// playlist and an event list. An item read from a tree saves a tree that reads back the same.
int FuzzValueTree(const uint8_t* data, size_t size) {
    TRef<IPersistentStorage> tree = TFuzzTreeReader(FuzzText(data, size)).Read();
    // Input that is no tree says nothing about the loaders and is not a failure.
    if (!tree)
        return 0;
    // Only an object can describe an item; the lists below are given trees of other types as well.
    if (tree->GetType() == ptObject) {
        const TRef<IPersistentObject> object = tree->AsObject();
        TRef<IPlaylistItem> item;
        try {
            item = FuzzFactory().CreatePlaylistItemFromPersistentObject(object);
        } catch (const Exception&) {
        }
        if (item) {
            const std::string first = item->Save()->AsJSon(false, false);
            TRef<IPlaylistItem> again;
            try {
                // Reloads from the saved tree itself, not from its JSON text, so the text serves
                // only for comparing.
                again = FuzzFactory().CreatePlaylistItemFromPersistentObject(item->Save()->AsObject());
            } catch (const Exception& error) {
                FuzzFailure("value tree: a saved item does not load again: " +
                            std::string(error.what()) + "\n" + first);
            }
            // A null item without an exception counts as a failure too.
            if (!again || again->Save()->AsJSon(false, false) != first)
                FuzzFailure("value tree: an item saves another tree after a reload:\n" + first +
                            "\n---\n" + (again ? again->Save()->AsJSon(false, false) : ""));
        }
    }
    // Fresh lists for each input, so a load that stops halfway leaves nothing behind for the next
    // one.
    for (TRef<IPersistentList> list :
         {TRef<IPersistentList>(FuzzFactory().CreatePlaylist().get()),
          TRef<IPersistentList>(FuzzFactory().CreateEventList().get())}) {
        try {
            list->Load(tree);
        } catch (const Exception&) {
        }
    }
    return 0;
}

} // namespace kestrova::fuzz
