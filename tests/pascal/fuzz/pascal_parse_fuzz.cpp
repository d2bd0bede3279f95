// The front end and the checker under a fuzzer: bytes go through the preprocessor, the lexer
// and the parser with a fake include callback, a tree without syntax errors is checked against a
// small host unit, and both trees are printed. The input is a main text, optionally
// followed by include files, each starting on a line "%%%% <name>". A crash, a sanitizer
// finding, a leak or a hang fails; so does a message without a sensible place or more messages
// than the cap allows.
//
// Built twice: into test_pascal, which feeds the corpus through PascalParseFuzzEntry, and by
// clang with -fsanitize=fuzzer (KESTROVA_PASCAL_LIBFUZZER) as the libFuzzer program.

#include "pascal/ast_printer.h"
#include "pascal/binder.h"
#include "pascal/parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace kestrova::pascal {

namespace {

void PascalFuzzCheck(const std::vector<TPascalMessage>& messages) {
    if (messages.size() > TPascalMessages::kMaxErrors + 1) {
        std::fprintf(stderr, "%zu messages, more than the cap\n", messages.size());
        std::abort();
    }
    for (const auto& message : messages)
        if (message.Pos.Row < 1 || message.Pos.Column < 1 || message.Text.empty()) {
            std::fprintf(stderr, "message without a place: %s\n", message.ToString().c_str());
            std::abort();
        }
}

// A host unit with a little of everything the checker resolves: overloads, an interface with an
// uncallable method, a set with its mask constant, a class.
const TBindEnvironment& PascalFuzzEnvironment() {
    static const TBindEnvironment environment = [] {
        TUnitBuilder builder("FuzzHost");
        builder.AddRoutine("procedure Print(const s: string); overload;");
        builder.AddRoutine("procedure Print(i: Int64); overload;");
        builder.AddRoutine("procedure Print(d: Double); overload;");
        builder.AddType("TMode", "( amMono, amStereo, amJointStereo )");
        builder.AddType("TModes", "set of TMode");
        builder.AddSetConstant("AllModes", "TModes", 7);
        builder.AddInterface("IItem", "IUNKNOWN", "{5D7F6C49-3B0C-4E0B-9C71-2E0F3C6E8A11}");
        builder.AddInterfaceMethod("IItem", "Function GetTitle : string");
        builder.AddInterfaceMethod("IItem", "Function GetStream : HSTREAM");
        builder.AddInterfaceMethod("IItem", "Procedure SetModes( iModes : TModes)");
        builder.AddRoutine("function CurrentItem: IItem;");
        builder.AddClass("TStringList", "TObject");
        builder.AddClassMethod("TStringList", "procedure Create;", true);
        builder.AddClassProperty("TStringList", "Strings", "string", false, "Integer");
        TBindEnvironment made;
        made.Units.push_back(builder.Build());
        return made;
    }();
    return environment;
}

} // namespace

int PascalParseFuzzEntry(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    static constexpr std::string_view kMarker = "\n%%%% ";
    std::map<std::string, std::string, std::less<>> includes;
    size_t split = input.find(kMarker);
    std::string_view main = input.substr(0, split);
    while (split != std::string_view::npos) {
        size_t nameStart = split + kMarker.size();
        size_t nameEnd = input.find('\n', nameStart);
        if (nameEnd == std::string_view::npos) break;
        size_t next = input.find(kMarker, nameEnd);
        includes[std::string(input.substr(nameStart, nameEnd - nameStart))] =
            std::string(input.substr(nameEnd + 1, next == std::string_view::npos ? next : next - nameEnd - 1));
        split = next;
    }
    TParseOptions options;
    options.FileName = "fuzz.kvs";
    options.Include = [&includes](std::string_view name, TFileId) -> std::optional<std::string> {
        auto it = includes.find(name);
        if (it == includes.end()) return std::nullopt;
        return it->second;
    };
    TCompileResult result;
    result.Parsed = ParseProgram(main, options);
    PascalFuzzCheck(result.Parsed.Messages);
    std::string printed = PrintProgram(*result.Parsed.Program);
    BindProgram(result, PascalFuzzEnvironment());
    PascalFuzzCheck(result.Messages);
    if (result.Program) printed += PrintBoundProgram(*result.Program);
    if (main.size() < 4096) {
        TDeclarationResult declaration = ParseDeclaration(main);
        PascalFuzzCheck(declaration.Messages);
        if (declaration.Routine) printed += PrintHeading(*declaration.Routine);
        if (declaration.Type) printed += PrintType(*declaration.Type);
    }
    return printed.empty() ? 0 : 0;
}

} // namespace kestrova::pascal

#ifdef KESTROVA_PASCAL_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kestrova::pascal::PascalParseFuzzEntry(data, size);
}
#endif
