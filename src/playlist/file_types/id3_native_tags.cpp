/*
 * Maps ID3 tags onto a playlist item and answers single tag queries. Read takes the version 1 tag
 * first and version 2 second, so the richer tag overwrites title, artists and comment where it has
 * them. Genres are the exception: both passes only collect them in m_genres, and Read adds them at
 * the end. User text frames gather in m_userTexts as name=value entries. ID3v2TagData stands apart
 * from this and looks up one frame by name without touching an item.
 */
#include "playlist/file_types/id3_native_tags.h"

#include "core/base64.h"
#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/observable.h"
#include "core/translate.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace kestrova {

namespace {

// The argument asks TagLib for UTF-8; its default is Latin-1.
std::string Utf8(const TagLib::String& text) { return text.to8Bit(true); }

std::vector<std::string> TextEntries(TagLib::ID3v2::Tag& tag, const char* id) {
    std::vector<std::string> entries;
    // A tag may repeat a frame, and one text frame may hold several values; all of them are
    // returned in order. Frames that TagLib did not parse as text fail the cast and are skipped.
    for (TagLib::ID3v2::Frame* frame : tag.frameList(id))
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame))
            for (const TagLib::String& value : text->fieldList())
                entries.push_back(Utf8(value));
    return entries;
}

std::string FirstText(TagLib::ID3v2::Tag& tag, const char* id) {
    std::vector<std::string> entries = TextEntries(tag, id);
    return entries.empty() ? std::string() : entries.front();
}

// A content type entry: a genre number (TagLib keeps "(13)" of version 2.3 as "13") becomes
// its name.
std::string GenreName(const std::string& entry) {
    int32_t number = 0;
    // "17" becomes "Rock". Text that is no number, or a number without a genre name, is returned
    // unchanged.
    if (TryStrToInt(entry, number)) {
        const std::string name = Utf8(TagLib::ID3v1::genre(number));
        if (!name.empty())
            return name;
    }
    return entry;
}

std::string Lines(const TagLib::StringList& values) {
    // A single value comes back bare, but with several each one ends in a line break, the last
    // included: "A" and "B" give "A\r\nB\r\n". No values give an empty text.
    if (values.size() == 1)
        return Utf8(values.front());
    std::string text;
    for (const TagLib::String& value : values)
        text += Utf8(value) + "\r\n";
    return text;
}

std::string ClassName(const TagLib::ID3v2::Frame& frame) {
    int status = 0;
    // The demangler allocates the name with malloc, so free has to release it. If demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(frame).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(typeid(frame).name());
}

// The play counter: a big-endian number of at least four bytes.
std::string PlayCount(const TagLib::ByteVector& data) {
    uint64_t count = 0;
    // Each step shifts the earlier bytes up: 00 00 01 02 (hex) gives 1 * 256 + 2 = 258. Empty data
    // gives "0".
    for (unsigned i = 0; i < data.size() && i < 8; ++i)
        count = count << 8 | static_cast<unsigned char>(data[i]);
    return std::to_string(count);
}

} // namespace

void TID3NativeTags::Read(TagLib::ID3v1::Tag* iV1, TagLib::ID3v2::Tag* iV2) {
    // Either tag may be null and is then skipped. The order gives version 2 the last word.
    if (iV1)
        ReadV1(*iV1);
    if (iV2)
        ReadV2(*iV2);
    // Added only now because ReadAttributes may have replaced the genre found by ReadV1; adding it
    // there would leave both on the item.
    for (const std::string& genre : m_genres)
        AddAttribute(_("Genre"), genre);
}

void TID3NativeTags::ReadV1(TagLib::ID3v1::Tag& tag) {
    // Here and below, a field that is empty after stripping leaves the item's present value alone.
    if (std::string artist = m_strip(Utf8(tag.artist())); !artist.empty())
        m_item.GetArtists()->SetText(artist);
    if (std::string title = m_strip(Utf8(tag.title())); !title.empty())
        m_item.SetTitle(title);
    const std::string comment = m_strip(Utf8(tag.comment()));
    if (m_options.Contains(fioImportComment) && !comment.empty()) {
        TKestrovaRegExpr expression;
        // A comment of the form "5/12" is cue data, not text: the second number sets ptRamp1, here
        // to 12. "-/-" also matches, so it sets nothing and does not end up as the comment either.
        if (expression.ExecPatternOn("^(-|\\d+)/(-|\\d+)$", comment)) {
            if (expression.Match(2) != "-")
                m_item.SetCuePosition(ptRamp1, SafeStrToInt(expression.Match(2), 0));
        } else {
            m_item.SetComment(comment);
        }
    }
    if (std::string genre = m_strip(Utf8(tag.genre())); !genre.empty())
        m_genres.push_back(genre);
}

void TID3NativeTags::ReadV2(TagLib::ID3v2::Tag& tag) {
    std::vector<std::string> artists;
    for (const std::string& artist : TextEntries(tag, "TPE1"))
        artists.push_back(m_strip(artist));
    // Without a TPE1 value the artist from version 1 stays. Otherwise the list is replaced as a
    // whole, and the bracket makes clearing and refilling one update.
    if (!artists.empty()) {
        TRef<IStrings> list = m_item.GetArtists();
        TUpdateBracket bracket(&m_item);
        list->Clear();
        for (const std::string& artist : artists)
            list->Add(artist);
    }
    if (std::string title = m_strip(FirstText(tag, "TIT2")); !title.empty())
        m_item.SetTitle(title);
    if (m_options.Contains(fioImportComment))
        ReadComments(tag);
    if (m_options.Contains(fioImportTags))
        ReadAttributes(tag);
    if (m_options.Contains(fioImportArtwork))
        ReadArtwork(tag);
    for (TagLib::ID3v2::Frame* frame : tag.frameList("TXXX"))
        if (auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            // TagLib keeps the description as the first field of such a frame, so the value is the
            // second. Description "mood" with value "calm" gives "mood=calm"; a missing value
            // gives "mood=".
            const TagLib::StringList fields = text->fieldList();
            m_userTexts.push_back(Utf8(text->description()) + "=" +
                                  (fields.size() > 1 ? Utf8(fields[1]) : std::string()));
        }
}

void TID3NativeTags::ReadComments(TagLib::ID3v2::Tag& tag) {
    TKestrovaRegExpr expression;
    for (TagLib::ID3v2::Frame* frame : tag.frameList("COMM")) {
        auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
        // Comments with a description are left out; only the plain ones are candidates for the
        // item's comment.
        if (!comment || !comment->description().isEmpty())
            continue;
        const std::string text = Utf8(comment->text());
        // A comment in this form carries cue positions and the end type, and its text is not shown
        // as a comment. For example, ramp=120000000 becomes 12 seconds.
        if (expression.ExecPatternOn("^Kestrova cue=(\\d+),ramp=(\\d+),outro=(\\d+),"
                                     "fadeout=(\\d+),endtype=(.*)",
                                     text)) {
            // Units of 100 ns.
            auto seconds = [&](int group) {
                return static_cast<double>(SafeStrToInt64(expression.Match(group))) / 10000000.0;
            };
            // An item that cannot be cued still receives the end type.
            if (m_item.IsCueable()) {
                m_item.SetCuePosition(ptCueIn, seconds(1));
                m_item.SetCuePosition(ptRamp1, seconds(2));
                m_item.SetCuePosition(ptOutro, seconds(3));
                m_item.SetCuePosition(ptFadeOut, seconds(4));
            }
            m_item.SetEndType(expression.Match(5));
        } else {
            // With several plain comments the last one stays.
            m_item.SetComment(m_strip(text));
        }
    }
}

void TID3NativeTags::ReadAttributes(TagLib::ID3v2::Tag& tag) {
    // AddAttribute and AddNumber ignore empty values, so frames the tag lacks need no test here.
    // Frames that may name several people or languages are looped over; the others use their first
    // value.
    AddAttribute(_("Album"), FirstText(tag, "TALB"));
    AddNumber(_("BPM"), FirstText(tag, "TBPM"));
    for (const std::string& composer : TextEntries(tag, "TCOM"))
        AddAttribute(_("Composer"), composer);
    AddAttribute(_("Copyright"), FirstText(tag, "TCOP"));
    for (const std::string& language : TextEntries(tag, "TLAN"))
        AddAttribute(_("Language"), language);
    AddAttribute(_("Publisher"), FirstText(tag, "TPUB"));
    // TagLib turns a version 2.3 TYER into TDRC when it reads.
    AddNumber(_("Year"), FirstText(tag, "TDRC").substr(0, 4));
    AddAttribute(_("Track"), FirstText(tag, "TRCK"));
    std::vector<std::string> genres;
    // Any TCON entry makes the version 2 list replace the genre of version 1. Entries "17" and
    // "Jazz" end up as "Rock" and "Jazz".
    for (const std::string& entry : TextEntries(tag, "TCON"))
        genres.push_back(m_strip(GenreName(entry)));
    if (!genres.empty())
        m_genres = genres;
}

void TID3NativeTags::ReadArtwork(TagLib::ID3v2::Tag& tag) {
    for (TagLib::ID3v2::Frame* frame : tag.frameList("APIC")) {
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture || picture->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            continue;
        const std::string mime = Utf8(picture->mimeType());
        const std::string name = mime == "image/png"    ? "coverfront.png"
                                 : mime == "image/jpeg" ? "coverfront.jpg"
                                                        : "";
        // An image type other than PNG or JPEG has no file name and leaves the item's picture
        // unchanged.
        if (!name.empty()) {
            const TagLib::ByteVector data = picture->picture();
            m_item.GetIconData()->SetBase64String(
                EncodeBase64(std::string_view(data.data(), data.size())));
            m_item.SetIconFilename(name);
        }
        // The first front cover ends the search, even when its image type was not usable.
        return;
    }
}

void TID3NativeTags::AddAttribute(const std::string& iName, const std::string& iValue) {
    // Stripped before the test, so that a value of nothing but blanks adds no attribute.
    const std::string value = m_strip(iValue);
    if (!value.empty())
        m_item.GetAttributes()->Add(Format("%s=%s", iName.c_str(), value.c_str()));
}

void TID3NativeTags::AddNumber(const std::string& iName, const std::string& iValue) {
    int64_t number = 0;
    // Zero, negative numbers and text that is no number add nothing. The number is printed anew,
    // so "128" surrounded by blanks still gives a clean "BPM=128".
    if (TryStrToInt64(m_strip(iValue), number) && number > 0)
        m_item.GetAttributes()->Add(Format("%s=%lld", iName.c_str(), static_cast<long long>(number)));
}

std::string ID3v2TagData(TagLib::ID3v2::Tag* iTag, const std::string& iName) {
    std::string id = iName, description;
    TKestrovaRegExpr expression;
    // A name may carry a description after a comma: "TXXX,mood" looks for the user text described
    // as "mood". Without a comma the description is empty and matches only comment, lyrics and
    // user text frames that have none.
    if (expression.ExecPatternOn("^(.*),(.*)$", iName)) {
        id = expression.Match(1);
        description = expression.Match(2);
    }
    // Frame IDs have exactly four characters, and the ByteVector below reads four bytes from id
    // without asking its length.
    if (!iTag || id.size() != 4)
        return {};
    std::string result;
    const TagLib::ByteVector frameID(id.data(), 4);
    TagLib::ID3v2::FrameList frames = iTag->frameList(frameID);
    // TagLib turns TYER of version 2.3 into TDRC: the year is answered from there.
    const bool yearFromDate = id == "TYER" && frames.isEmpty();
    if (yearFromDate)
        frames = iTag->frameList("TDRC");
    // The loop does not stop at a match, so the last matching frame gives the result; none leaves
    // it empty.
    for (TagLib::ID3v2::Frame* frame : frames) {
        using namespace TagLib::ID3v2;
        // The user text frame derives from the plain text frame, so it must be tested first or its
        // description would never be compared.
        if (auto* user = dynamic_cast<UserTextIdentificationFrame*>(frame)) {
            const TagLib::StringList fields = user->fieldList();
            if (Utf8(user->description()) == description && fields.size() > 1)
                result = Utf8(fields[1]);
        } else if (auto* text = dynamic_cast<TextIdentificationFrame*>(frame)) {
            // For the year, a TDRC text such as "2004-05-01" is cut to "2004".
            result = yearFromDate ? Utf8(text->toString()).substr(0, 4) : Lines(text->fieldList());
        } else if (auto* comment = dynamic_cast<CommentsFrame*>(frame)) {
            if (Utf8(comment->description()) == description)
                result = Utf8(comment->text());
        } else if (auto* lyrics = dynamic_cast<UnsynchronizedLyricsFrame*>(frame)) {
            if (Utf8(lyrics->description()) == description)
                result = Utf8(lyrics->text());
        } else if (auto* url = dynamic_cast<UrlLinkFrame*>(frame)) {
            result = Utf8(url->url()); // also the user URL frames
        } else if (id == "PCNT") {
            // TagLib has no class of its own for the play counter, so its raw bytes arrive in an
            // UnknownFrame.
            if (auto* unknown = dynamic_cast<UnknownFrame*>(frame))
                result = PlayCount(unknown->data());
        } else {
            // An unhandled frame type is reported in the returned text itself rather than by an
            // exception.
            result = Format(_("Unsupported ID3v2 frame type: %s, %s"), id.c_str(),
                            ClassName(*frame).c_str());
        }
    }
    return result;
}

} // namespace kestrova
