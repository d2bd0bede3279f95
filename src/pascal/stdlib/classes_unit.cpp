// The Classes unit: TStringList and the streams (TStream, TMemoryStream, TFileStream), objects of
// the library that scripts create and free. What they hold counts against the script's memory
// limit; errors are the exception classes Free Pascal raises, with its texts.

#include "pascal/stdlib/library_units.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace kestrova::pascal::stdlib {

namespace {

// The order of lines: CompareText's.
int ClsCompareText(std::string_view a, std::string_view b) {
    // The difference can be a gap between two lengths, too wide for an int, so only its sign is
    // passed on.
    const int64_t difference = CompareLibraryText(a, b, true);
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

bool ClsBlank(char c) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass as a blank.
    return c != 0 && static_cast<unsigned char>(c) <= ' ';
}

// A file's whole content, refused when it would not fit under the script's memory limit.
std::string ClsReadFile(TCallContext& context, const std::string& name) {
    struct stat info {};
    std::ifstream in(name, std::ios::binary);
    // A directory or device is refused like a missing file, since st_size gives the length of the
    // content only for a regular file.
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !in)
        RaiseLibraryError("EFOpenError", "Unable to open file \"" + name + "\"");
    // Room is asked for before the buffer is allocated. Nothing is charged here; the list or
    // stream that keeps the content does that.
    context.CheckRoom(static_cast<uint64_t>(info.st_size));
    std::string data(static_cast<size_t>(info.st_size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // The file may have shrunk since stat, so the string is cut to what was really read.
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

void ClsWriteFile(const std::string& name, std::string_view data) {
    // Opening truncates, so the old content is gone even when the write fails afterwards.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (name.empty() || !out)
        RaiseLibraryError("EFCreateError", "Unable to create file \"" + name + "\"");
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Flushing here brings a late failure such as a full disk to light; the destructor would
    // swallow it.
    if (!out.flush())
        RaiseLibraryError("EWriteError", "Stream write error");
}

// Lines in insertion or sorted order. A method that changes Lines also passes the change in Cost
// to Resize, so the bytes charged keep matching the lines held.
class TClsStringList final : public TLibraryObject {
public:
    const char* ClassName() const override { return "TStringList"; }

    std::vector<std::string> Lines;
    // While true, Lines must stay in ClsCompareText order, because Find searches by halving.
    bool Sorted = false;
    // Used by DelimitedText alone; CommaText passes its own comma.
    char Delimiter = ',';

    // The string object counts besides its characters, so even empty lines use up the memory
    // limit. Where a std::string takes 32 bytes, "abc" costs 35.
    static int64_t Cost(const std::string& line) { return static_cast<int64_t>(sizeof(std::string) + line.size()); }

    // The caller passes the count because the bound differs: Insert allows one position more than
    // reading or deleting does.
    void CheckIndex(int64_t index, int64_t count) const {
        if (index < 0 || index >= count)
            RaiseLibraryError("EStringListError", "List index (" + std::to_string(index) + ") out of bounds");
    }

    void InsertAt(TCallContext& c, size_t at, std::string line) {
        // Charging comes first: when the limit is reached this throws and the list is still
        // unchanged.
        Resize(c, Cost(line));
        Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }

    // Where a sorted list keeps line, and whether an equal line is there.
    std::pair<size_t, bool> Find(std::string_view line) const {
        // Finds the first line not less than the wanted one. In "apple", "Cherry" the text
        // "BANANA" gives place 1 and false, while "CHERRY" gives 1 and true.
        const auto it = std::lower_bound(Lines.begin(), Lines.end(), line, [](const std::string& a, std::string_view b) {
            return ClsCompareText(a, b) < 0;
        });
        return {static_cast<size_t>(it - Lines.begin()), it != Lines.end() && ClsCompareText(*it, line) == 0};
    }

    // Answers the line's index. For a duplicate in a sorted list that is the index of the line
    // already there, whose spelling stays: adding "APPLE" to "Apple" answers 0 and changes
    // nothing.
    int64_t Add(TCallContext& c, std::string line) {
        if (!Sorted) {
            InsertAt(c, Lines.size(), std::move(line));
            return static_cast<int64_t>(Lines.size()) - 1;
        }
        // A sorted list ignores a line it already has.
        const auto [at, found] = Find(line);
        if (!found)
            InsertAt(c, at, std::move(line));
        return static_cast<int64_t>(at);
    }

    void Clear(TCallContext& c) {
        // The costs are summed while the lines still exist; after Lines.clear() their lengths are
        // lost.
        int64_t bytes = 0;
        for (const auto& line : Lines)
            bytes += Cost(line);
        Lines.clear();
        Resize(c, -bytes);
    }

    void Sort() {
        // Stable, so lines that differ only in ASCII case keep their relative order. Duplicates
        // already in the list stay, and no bytes change hands, so Resize is not needed.
        std::stable_sort(Lines.begin(), Lines.end(),
                         [](const std::string& a, const std::string& b) { return ClsCompareText(a, b) < 0; });
    }

    int64_t IndexOf(std::string_view line) const {
        if (Sorted) {
            // The first of several equal lines is found here too, as in the scan below, because
            // lower_bound stops at the first.
            const auto [at, found] = Find(line);
            return found ? static_cast<int64_t>(at) : -1;
        }
        for (size_t i = 0; i < Lines.size(); ++i)
            if (ClsCompareText(Lines[i], line) == 0)
                return static_cast<int64_t>(i);
        return -1;
    }

    // The last line gets a line end as well. SetText adds no empty line for a final line end, so
    // lines without breaks of their own survive the round trip.
    std::string Text() const {
        std::string text;
        for (const auto& line : Lines)
            text += line + "\n";
        return text;
    }

    void SetText(TCallContext& c, std::string_view text) {
        // Lines then go in through Add, so a sorted list orders them and drops duplicates. If the
        // memory limit stops the loop, the lines added so far remain.
        Clear(c);
        size_t from = 0;
        while (from < text.size()) {
            size_t end = from;
            while (end < text.size() && text[end] != '\r' && text[end] != '\n')
                ++end;
            Add(c, std::string(text.substr(from, end - from)));
            // CR LF counts as one break, a lone CR or LF as one each: "a\r\nb\n\nc" gives "a",
            // "b", "" and "c".
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            from = end + 1;
        }
    }

    std::string Delimited(char delimiter) const {
        std::string text;
        for (size_t i = 0; i < Lines.size(); ++i) {
            const std::string& line = Lines[i];
            if (i)
                text += delimiter;
            // These are the characters SetDelimited would split at or treat as a quote, so an item
            // holding one is quoted. The lines a b, c and d"e become "a b",c,"d""e" with a comma
            // as delimiter.
            const bool quote = std::any_of(line.begin(), line.end(), [&](char ch) {
                return static_cast<unsigned char>(ch) <= ' ' || ch == '"' || ch == delimiter;
            });
            if (!quote) {
                text += line;
                continue;
            }
            text += '"';
            for (char ch : line) {
                text += ch;
                if (ch == '"')
                    text += ch;
            }
            text += '"';
        }
        return text;
    }

    // Items split at the delimiter and at blanks; "…" quotes an item ("" inside it is one ").
    void SetDelimited(TCallContext& c, std::string_view text, char delimiter) {
        Clear(c);
        size_t p = 0;
        const size_t n = text.size();
        while (p < n && ClsBlank(text[p]))
            ++p;
        while (p < n) {
            std::string item;
            if (text[p] == '"') {
                ++p;
                while (p < n) {
                    if (text[p] == '"') {
                        // Two quotes stand for one and the item goes on; a single quote ends it.
                        // An item whose closing quote is missing runs to the end of the text.
                        if (p + 1 < n && text[p + 1] == '"') {
                            item += '"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    item += text[p++];
                }
            } else {
                const size_t from = p;
                while (p < n && !ClsBlank(text[p]) && text[p] != delimiter && text[p] != 0)
                    ++p;
                item = std::string(text.substr(from, p - from));
            }
            Add(c, std::move(item));
            while (p < n && ClsBlank(text[p]))
                ++p;
            // At most one delimiter is used up per item, so in "a,,b" the second comma meets an
            // empty item and the result is "a", "" and "b".
            if (p < n && text[p] == delimiter) {
                ++p;
                while (p < n && ClsBlank(text[p]))
                    ++p;
                // A delimiter at the very end still announces an item, which the outer loop would
                // not reach: "a," gives "a" and "".
                if (p >= n)
                    Add(c, std::string());
            }
        }
    }

    static std::string NameOf(const std::string& line) {
        // The first equals sign divides: "a=b=c" has the name "a". A line without one has an empty
        // name.
        const size_t eq = line.find('=');
        return eq == std::string::npos ? std::string() : line.substr(0, eq);
    }

    int64_t IndexOfName(std::string_view name) const {
        // Scans even a sorted list, since the order of whole lines is not that of names: "a1=x"
        // comes before "a=x" because '1' is less than '='.
        for (size_t i = 0; i < Lines.size(); ++i) {
            const size_t eq = Lines[i].find('=');
            if (eq != std::string::npos && ClsCompareText(std::string_view(Lines[i]).substr(0, eq), name) == 0)
                return static_cast<int64_t>(i);
        }
        return -1;
    }

    void Delete(TCallContext& c, int64_t index) {
        CheckIndex(index, static_cast<int64_t>(Lines.size()));
        // Taken before the erase, which destroys the line or moves another into its place.
        const int64_t bytes = Cost(Lines[static_cast<size_t>(index)]);
        Lines.erase(Lines.begin() + index);
        Resize(c, -bytes);
    }

    void Put(TCallContext& c, int64_t index, std::string line) {
        // A replaced line could belong elsewhere in the order, and Find would then miss lines.
        if (Sorted)
            RaiseLibraryError("EStringListError", "Operation not allowed on sorted list");
        CheckIndex(index, static_cast<int64_t>(Lines.size()));
        std::string& held = Lines[static_cast<size_t>(index)];
        // Only the difference is charged or refunded: "abc" replaced by "abcdef" charges 3 bytes.
        // This comes before the assignment, so a refused growth leaves the old line.
        Resize(c, Cost(line) - Cost(held));
        held = std::move(line);
    }
};

// A stream: a position within bytes that can be read and written.
class TClsStream : public TLibraryObject {
public:
    virtual int64_t Size() const = 0;
    virtual void SetSize(TCallContext& c, int64_t size) = 0;
    // ReadAt and WriteAt take their place from the caller and leave Position alone; Read and Write
    // move it.
    virtual size_t ReadAt(int64_t at, char* buffer, size_t count) = 0;
    virtual void WriteAt(TCallContext& c, int64_t at, std::string_view data) = 0;
    // Never set below zero by the property, but it may lie past the end.
    int64_t Position = 0;

    std::string Read(TCallContext& c, int64_t count) {
        const int64_t available = std::max<int64_t>(0, Size() - Position);
        // A negative count reads nothing, and one beyond the end is cut: at position 8 of 10
        // bytes, asking for 5 gives 2.
        count = std::clamp<int64_t>(count, 0, available);
        c.CheckRoom(static_cast<uint64_t>(count));
        std::string data(static_cast<size_t>(count), '\0');
        // A file can deliver fewer bytes than asked, so both the string and the step of Position
        // follow what ReadAt answered.
        data.resize(ReadAt(Position, data.data(), data.size()));
        Position += static_cast<int64_t>(data.size());
        return data;
    }

    void Write(TCallContext& c, std::string_view data) {
        // If this throws, Position has not moved.
        WriteAt(c, Position, data);
        Position += static_cast<int64_t>(data.size());
    }
};

// Holds its bytes in Data and charges exactly Data.size() for them; the size of the object itself
// is not counted.
class TClsMemoryStream final : public TClsStream {
public:
    const char* ClassName() const override { return "TMemoryStream"; }
    std::string Data;

    int64_t Size() const override { return static_cast<int64_t>(Data.size()); }
    void SetSize(TCallContext& c, int64_t size) override {
        size = std::max<int64_t>(size, 0);
        // The charge precedes the change of Data, since a refused growth must leave the stream as
        // it was. A smaller size refunds the rest.
        Resize(c, size - Size());
        Data.resize(static_cast<size_t>(size), '\0');
        // Shrinking pulls the position back to the new end; growing leaves it.
        Position = std::min(Position, size);
    }
    size_t ReadAt(int64_t at, char* buffer, size_t count) override {
        Data.copy(buffer, count, static_cast<size_t>(at));
        // Correct only because Read has already cut count to the bytes available; a new caller
        // must do the same.
        return count;
    }
    void WriteAt(TCallContext& c, int64_t at, std::string_view data) override {
        const int64_t end = at + static_cast<int64_t>(data.size());
        // Only the part beyond the end is charged: 4 bytes written at 2 into 3 bytes end at 6 and
        // charge 3. A position past the end leaves a gap, which is filled with zero bytes.
        if (end > Size()) {
            Resize(c, end - Size());
            Data.resize(static_cast<size_t>(end), '\0');
        }
        // The range now lies within Data, so this overwrites without changing the length.
        Data.replace(static_cast<size_t>(at), data.size(), data);
    }
    void Load(TCallContext& c, std::string data) {
        // The old content is still held here, so the difference in length settles the account for
        // both. An empty string refunds everything.
        Resize(c, static_cast<int64_t>(data.size()) - Size());
        Data = std::move(data);
        Position = 0;
    }
};

// Owns an open C file. Its bytes live on disk, so unlike the memory stream it charges nothing for
// them.
class TClsFileStream final : public TClsStream {
public:
    ~TClsFileStream() override {
        if (File)
            std::fclose(File);
    }
    const char* ClassName() const override { return "TFileStream"; }
    std::FILE* File = nullptr;
    bool Writable = false;

    int64_t Size() const override {
        std::fflush(File); // what was written is part of the size
        struct stat info {};
        // A failed fstat counts as size 0, which makes Read find nothing available.
        return ::fstat(fileno(File), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    }
    void SetSize(TCallContext&, int64_t size) override {
        // Buffered writes must land before the cut, or they could reach the file after it and
        // lengthen it again. Position is not adjusted.
        std::fflush(File);
        if (!Writable || ::ftruncate(fileno(File), std::max<int64_t>(size, 0)) != 0)
            RaiseLibraryError("EStreamError", "Stream write error");
    }
    size_t ReadAt(int64_t at, char* buffer, size_t count) override {
        std::fflush(File);
        // C requires a reposition or flush when a stream opened for update switches between
        // writing and reading; the seek also applies Position, which the C file does not know.
        if (std::fseek(File, static_cast<long>(at), SEEK_SET) != 0)
            return 0;
        return std::fread(buffer, 1, count, File);
    }
    void WriteAt(TCallContext&, int64_t at, std::string_view data) override {
        // The tests run in this order, so a stream opened for reading is refused before its file
        // is touched.
        if (!Writable || std::fseek(File, static_cast<long>(at), SEEK_SET) != 0 ||
            std::fwrite(data.data(), 1, data.size(), File) != data.size())
            RaiseLibraryError("EWriteError", "Stream write error");
    }
};

constexpr int64_t kClsCreate = 0xFF00;

void ClsList(TUnitBuilder& b) {
    b.AddClass("TStringList", "TObject");
    // The object starts with one reference, and AdoptLibraryObject hands that one to the result
    // without adding another.
    b.ClassConstructor("TStringList", "procedure Create;", [](TCallContext& c) {
        c.SetResult(AdoptLibraryObject(new TClsStringList));
    });
    // This helper holds the builder by reference and is used only during registration; the
    // callbacks copy self, because they run long after this function has returned.
    auto method = [&b](const char* declaration, THostThunk thunk) { b.ClassMethod("TStringList", declaration, std::move(thunk)); };
    auto self = [](TCallContext& c) -> TClsStringList& { return LibrarySelf<TClsStringList>(c); };
    method("function Add(const S: string): Integer;",
           [self](TCallContext& c) { c.SetResult(self(c).Add(c, c.Arg<std::string>(0))); });
    method("procedure Insert(Index: Integer; const S: string);", [self](TCallContext& c) {
        TClsStringList& list = self(c);
        if (list.Sorted)
            RaiseLibraryError("EStringListError", "Operation not allowed on sorted list");
        const int64_t index = c.Arg<int64_t>(0);
        // One more than the number of lines, so an index equal to Count appends.
        list.CheckIndex(index, static_cast<int64_t>(list.Lines.size()) + 1);
        list.InsertAt(c, static_cast<size_t>(index), c.Arg<std::string>(1));
    });
    method("procedure Delete(Index: Integer);", [self](TCallContext& c) { self(c).Delete(c, c.Arg<int64_t>(0)); });
    method("procedure Clear;", [self](TCallContext& c) { self(c).Clear(c); });
    method("function IndexOf(const S: string): Integer;",
           [self](TCallContext& c) { c.SetResult(self(c).IndexOf(c.Arg<std::string>(0))); });
    method("function IndexOfName(const Name: string): Integer;",
           [self](TCallContext& c) { c.SetResult(self(c).IndexOfName(c.Arg<std::string>(0))); });
    method("procedure Sort;", [self](TCallContext& c) { self(c).Sort(); });
    method("procedure LoadFromFile(const FileName: string);", [self](TCallContext& c) {
        TClsStringList& list = self(c);
        // Read completely before SetText clears the list, so a file that cannot be opened leaves
        // the old lines in place.
        const std::string data = ClsReadFile(c, c.Arg<std::string>(0));
        list.SetText(c, data);
    });
    method("procedure SaveToFile(const FileName: string);",
           [self](TCallContext& c) { ClsWriteFile(c.Arg<std::string>(0), self(c).Text()); });
    // For an indexed property the index arrives as argument 0 and a new value as argument 1;
    // without an index the value is argument 0.
    auto property = [&b](const char* name, const char* type, THostThunk read, THostThunk write,
                         const char* index = "") {
        b.ClassProperty("TStringList", name, type, std::move(read), std::move(write), index);
    };
    property("Count", "Integer", [self](TCallContext& c) { c.SetResult(static_cast<int64_t>(self(c).Lines.size())); },
             {});
    property(
        "Strings", "string",
        [self](TCallContext& c) {
            TClsStringList& list = self(c);
            const int64_t index = c.Arg<int64_t>(0);
            list.CheckIndex(index, static_cast<int64_t>(list.Lines.size()));
            c.SetResult(list.Lines[static_cast<size_t>(index)]);
        },
        [self](TCallContext& c) { self(c).Put(c, c.Arg<int64_t>(0), c.Arg<std::string>(1)); }, "Integer");
    property(
        "Sorted", "Boolean", [self](TCallContext& c) { c.SetResult(self(c).Sorted); },
        [self](TCallContext& c) {
            TClsStringList& list = self(c);
            list.Sorted = c.Arg<bool>(0);
            // Lines added while the list was unsorted must be put in order before Find may be
            // used. Switching off keeps the present order.
            if (list.Sorted)
                list.Sort();
        });
    property(
        "Text", "string", [self](TCallContext& c) { c.SetResult(self(c).Text()); },
        [self](TCallContext& c) { self(c).SetText(c, c.Arg<std::string>(0)); });
    property(
        "CommaText", "string", [self](TCallContext& c) { c.SetResult(self(c).Delimited(',')); },
        [self](TCallContext& c) { self(c).SetDelimited(c, c.Arg<std::string>(0), ','); });
    // A Char travels as its ordinal; going through unsigned char keeps bytes from 0x80 up at 128
    // to 255 instead of negative.
    property(
        "Delimiter", "Char", [self](TCallContext& c) { c.SetResult(static_cast<int64_t>(static_cast<unsigned char>(self(c).Delimiter))); },
        [self](TCallContext& c) { self(c).Delimiter = static_cast<char>(c.Arg<int64_t>(0)); });
    property(
        "DelimitedText", "string",
        [self](TCallContext& c) {
            TClsStringList& list = self(c);
            c.SetResult(list.Delimited(list.Delimiter));
        },
        [self](TCallContext& c) {
            TClsStringList& list = self(c);
            list.SetDelimited(c, c.Arg<std::string>(0), list.Delimiter);
        });
    property(
        "Names", "string",
        [self](TCallContext& c) {
            TClsStringList& list = self(c);
            const int64_t index = c.Arg<int64_t>(0);
            list.CheckIndex(index, static_cast<int64_t>(list.Lines.size()));
            c.SetResult(TClsStringList::NameOf(list.Lines[static_cast<size_t>(index)]));
        },
        {}, "Integer");
    property(
        "Values", "string",
        [self](TCallContext& c) {
            TClsStringList& list = self(c);
            const int64_t at = list.IndexOfName(c.Arg<std::string>(0));
            const std::string& line = at < 0 ? std::string() : list.Lines[static_cast<size_t>(at)];
            // IndexOfName only answers lines with an equals sign, so find succeeds. Everything
            // after the first one is the value: "a=b=c" gives "b=c".
            c.SetResult(at < 0 ? std::string() : line.substr(line.find('=') + 1));
        },
        [self](TCallContext& c) {
            // A new name adds a line, a known one changes its line (an empty value too).
            TClsStringList& list = self(c);
            const std::string name = c.Arg<std::string>(0);
            // The name is written as given now: with "Name=1" in an unsorted list, setting NAME to
            // 2 leaves "NAME=2".
            std::string line = name + "=" + c.Arg<std::string>(1);
            const int64_t at = list.IndexOfName(name);
            if (at < 0)
                list.Add(c, std::move(line));
            else
                list.Put(c, at, std::move(line));
        },
        "string");
}

void ClsStreams(TUnitBuilder& b) {
    b.AddClass("TStream", "TObject");
    auto self = [](TCallContext& c) -> TClsStream& { return LibrarySelf<TClsStream>(c); };
    // Bytes travel in strings: Read gives at most Count bytes from the position, Write the
    // first Count bytes of Buffer.
    b.ClassMethod("TStream", "function Read(var Buffer: string; Count: Integer): Integer;", [self](TCallContext& c) {
        // The count is argument 1 because Buffer is argument 0. Buffer is replaced whole, so its
        // length afterwards equals the result.
        std::string data = self(c).Read(c, c.Arg<int64_t>(1));
        c.SetResult(static_cast<int64_t>(data.size()));
        c.ArgRef<std::string>(0) = std::move(data);
    });
    b.ClassMethod("TStream", "function Write(const Buffer: string; Count: Integer): Integer;", [self](TCallContext& c) {
        const std::string buffer = c.Arg<std::string>(0);
        // Keeps the count within the buffer: 10 for a 4-byte string writes 4, a negative count
        // writes 0, and the result tells which.
        const size_t count = static_cast<size_t>(std::clamp<int64_t>(c.Arg<int64_t>(1), 0, static_cast<int64_t>(buffer.size())));
        self(c).Write(c, std::string_view(buffer).substr(0, count));
        c.SetResult(static_cast<int64_t>(count));
    });
    b.ClassMethod("TStream", "function CopyFrom(Source: TStream; Count: Int64): Int64;", [self](TCallContext& c) {
        TClsStream& target = self(c);
        const THostRef source = c.Arg<THostRef>(0);
        // Object() says nothing of the type, so the Ops table is compared before the cast. Nil, a
        // program's own object and a library object that is no stream all end in EInvalidCast.
        auto* from = source && source.Ops() == &TLibraryObject::Ops
                         ? dynamic_cast<TClsStream*>(static_cast<TLibraryObject*>(source.Object()))
                         : nullptr;
        if (!from)
            RaiseLibraryError("EInvalidCast", "Invalid type cast");
        int64_t count = c.Arg<int64_t>(1);
        if (count == 0) {
            // Zero copies the whole source from its start.
            from->Position = 0;
            count = from->Size();
        }
        // Checked before the target is written: with 10 bytes and position 4, a count of 7 exceeds
        // the 6 left and raises.
        if (count > std::max<int64_t>(0, from->Size() - from->Position))
            RaiseLibraryError("EReadError", "Stream read error");
        // The bytes are copied out first, so a stream can even be copied onto itself. The whole
        // block is in memory at once, which is why Read asks for room.
        const std::string data = from->Read(c, count);
        target.Write(c, data);
        c.SetResult(static_cast<int64_t>(data.size()));
    });
    b.ClassProperty(
        "TStream", "Position", "Int64", [self](TCallContext& c) { c.SetResult(self(c).Position); },
        [self](TCallContext& c) { self(c).Position = std::max<int64_t>(0, c.Arg<int64_t>(0)); });
    b.ClassProperty(
        "TStream", "Size", "Int64", [self](TCallContext& c) { c.SetResult(self(c).Size()); },
        [self](TCallContext& c) { self(c).SetSize(c, c.Arg<int64_t>(0)); });

    b.AddClass("TMemoryStream", "TStream");
    b.ClassConstructor("TMemoryStream", "procedure Create;",
                       [](TCallContext& c) { c.SetResult(AdoptLibraryObject(new TClsMemoryStream)); });
    auto memory = [](TCallContext& c) -> TClsMemoryStream& { return LibrarySelf<TClsMemoryStream>(c); };
    b.ClassMethod("TMemoryStream", "procedure Clear;", [memory](TCallContext& c) { memory(c).Load(c, {}); });
    b.ClassMethod("TMemoryStream", "procedure LoadFromFile(const FileName: string);", [memory](TCallContext& c) {
        TClsMemoryStream& stream = memory(c);
        // The file is read before Load touches the stream, so a failed open keeps content and
        // position.
        stream.Load(c, ClsReadFile(c, c.Arg<std::string>(0)));
    });
    b.ClassMethod("TMemoryStream", "procedure SaveToFile(const FileName: string);",
                  [memory](TCallContext& c) { ClsWriteFile(c.Arg<std::string>(0), memory(c).Data); });

    b.AddClass("TFileStream", "TStream");
    for (const auto& [name, value] : {std::pair{"fmCreate", kClsCreate}, {"fmOpenRead", 0}, {"fmOpenWrite", 1},
                                      {"fmOpenReadWrite", 2}, {"fmShareExclusive", 0x10}, {"fmShareDenyWrite", 0x20},
                                      {"fmShareDenyNone", 0x40}})
        b.AddConstant(name, "Word", value);
    b.ClassConstructor("TFileStream", "procedure Create(const FileName: string; Mode: Word);", [](TCallContext& c) {
        const std::string name = c.Arg<std::string>(0);
        const int64_t mode = c.Arg<int64_t>(1);
        // Compared with the full mask, so a mode with only some of these bits set does not create.
        const bool create = (mode & kClsCreate) == kClsCreate;
        const int64_t access = mode & 3;
        // "w+b" makes or empties the file; "r+b" needs an existing one and keeps its content, so
        // writing modes without fmCreate do not truncate.
        std::FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), create ? "w+b" : access == 0 ? "rb" : "r+b");
        if (!file)
            RaiseLibraryError(create ? "EFCreateError" : "EFOpenError",
                              std::string(create ? "Unable to create file \"" : "Unable to open file \"") + name + "\"");
        auto* stream = new TClsFileStream;
        // From here the stream owns the file and its destructor closes it.
        stream->File = file;
        stream->Writable = create || access != 0;
        c.SetResult(AdoptLibraryObject(stream));
    });
}

} // namespace

void RegisterClasses(TUnitBuilder& builder) {
    // Parents are registered ahead of the classes that name them. A script's handler for
    // EStreamError thereby also catches the open, create, read and write errors.
    builder.AddExceptionClass("EStringListError", "Exception");
    builder.AddExceptionClass("EStreamError", "Exception");
    builder.AddExceptionClass("EFCreateError", "EStreamError");
    builder.AddExceptionClass("EFOpenError", "EStreamError");
    builder.AddExceptionClass("EReadError", "EStreamError");
    builder.AddExceptionClass("EWriteError", "EStreamError");
    ClsList(builder);
    ClsStreams(builder);
}

} // namespace kestrova::pascal::stdlib
