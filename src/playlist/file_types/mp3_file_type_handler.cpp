/*
 * Keeps a playlist item inside the ID3v2 tag of its MPEG file and imports the ordinary ID3 tags
 * into it. SetItem must come first, since it stores the file name that the other operations open
 * through TagLib. WriteTags puts the item's XML into a user text frame, which ReadTags finds by
 * its description and loads back. ReadNativeTags and GetTagData leave the decoding of ordinary
 * frames to the shared ID3 code. The operations on the file hold the handler's mutex throughout,
 * and a file that does not open raises EInOutError.
 */
#include "playlist/file_types/mp3_file_type_handler.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/observable.h"
#include "core/paths.h"
#include "core/translate.h"
#include "core/xml.h"
#include "playlist/file_types/id3_native_tags.h"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/textidentificationframe.h>

namespace kestrova {

KESTROVA_CLASS_IMPL(TMP3FileTypeHandler)

namespace {

// Written as the frame's description. IsOurFrame compares with the upper-case form of the same
// word, so the two must change together.
constexpr const char* kFrameDescription = "Kestrova";

bool IsOurFrame(const TagLib::ID3v2::UserTextIdentificationFrame& frame) {
    return AsciiUpperText(frame.description().to8Bit(true)) == "KESTROVA";
}

std::string FrameValue(const TagLib::ID3v2::UserTextIdentificationFrame& frame) {
    // TagLib lists the description of a user text frame as the first field and its text after it,
    // so the value is the second field. A frame with a description alone gives "".
    const TagLib::StringList fields = frame.fieldList();
    return fields.size() > 1 ? fields[1].to8Bit(true) : std::string();
}

// Everything up to and including the first "?>" of a leading declaration goes.
std::string WithoutDeclaration(const std::string& xml) {
    const size_t start = xml.find_first_not_of(" \t\r\n");
    // Blank text, or text that begins with anything but a declaration, comes back unchanged,
    // leading whitespace included.
    if (start == std::string::npos || xml.compare(start, 2, "<?") != 0)
        return xml;
    const size_t end = xml.find("?>", start);
    // The 2 skips the "?>" itself. A declaration that is never closed leaves the text as it was.
    return end == std::string::npos ? xml : xml.substr(end + 2);
}

// TagLib reports a failed open through isOpen() and does not throw, so this has to follow the
// construction of each file object before its tags are used.
void OpenOrRaise(const TagLib::MPEG::File& file, const std::string& name) {
    if (!file.isOpen())
        throw EInOutError(Format(_("Cannot open file \"%s\"."), name.c_str()));
}

} // namespace

int32_t TMP3FileTypeHandler::SupportsItem(const TRef<IFilePlaylistItem>& iItem) {
    return iItem && AsciiUpperText(ExtractFileExt(iItem->GetFilename())) == ".MP3" ? 2 : 0;
}

void TMP3FileTypeHandler::SetItem(const TRef<IFilePlaylistItem>& iItem) {
    TBaseFileTypeHandler::SetItem(iItem);
    TWriteLock lock(Mutex());
    // The only place that sets the name: a later change of the item's file name is not seen here
    // until SetItem is called again. Without an item the name is empty.
    m_fileName = iItem ? iItem->GetFilename() : std::string();
}

std::string TMP3FileTypeHandler::FileName() {
    TReadLock lock(Mutex());
    return m_fileName;
}

TFileTypeHandlerCapabilities TMP3FileTypeHandler::GetCapabilities() {
    return {fthcReadDuration, fthcReadTags, fthcWriteTags, fthcReadNativeTags, fthcGetTagData};
}

void TMP3FileTypeHandler::ReadDuration() {
    TWriteLock lock(Mutex());
    // The true asks TagLib to read the audio properties as well; the tag operations pass false
    // because they need no audio data.
    TagLib::MPEG::File file(m_fileName.c_str(), true, TagLib::AudioProperties::Average);
    OpenOrRaise(file, m_fileName);
    if (const TagLib::MPEG::Properties* properties = file.audioProperties())
        Item()->SetDuration(properties->lengthInSeconds());
}

bool TMP3FileTypeHandler::ReadTags() {
    TWriteLock lock(Mutex());
    TagLib::MPEG::File file(m_fileName.c_str(), false);
    OpenOrRaise(file, m_fileName);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    if (!tag)
        return false;
    TRef<IFilePlaylistItem> item = Item();
    bool loaded = false;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
        // frameList() hands out base-class pointers, so the cast picks the frames that TagLib
        // really parsed as user texts and skips the others.
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!text || !IsOurFrame(*text))
            continue;
        TRef<XmlDocument> document = XmlDocument::Create();
        document->LoadFromString(WithoutDeclaration(FrameValue(*text)));
        // The name is saved before the load and put back after it, so the item keeps pointing at
        // its present file whatever the XML holds.
        const std::string fileName = item->GetFilename();
        item->LoadFromXML(document->DocumentElement());
        item->SetFilename(fileName);
        // The loop goes on after a match, so with several such frames the last one is loaded on
        // top of the earlier ones.
        loaded = true;
    }
    return loaded;
}

void TMP3FileTypeHandler::WriteTags() {
    TWriteLock lock(Mutex());
    TRef<IFilePlaylistItem> item = Item();
    // All changes go to the copy named by the argument, while the error messages name the original
    // file.
    RewriteThroughCopy(m_fileName, [&](const std::string& copyName) {
        TagLib::MPEG::File file(copyName.c_str(), false);
        OpenOrRaise(file, m_fileName);
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        // Readers take any letter case, so stale frames of other tools would pile up and could
        // win.
        const TagLib::ID3v2::FrameList userTexts = tag->frameList("TXXX"); // a copy: frames go
        for (TagLib::ID3v2::Frame* frame : userTexts) {
            auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            // The true makes TagLib delete the frame object too, so the pointer must not be used
            // after the removal.
            if (text && IsOurFrame(*text))
                tag->removeFrame(frame, true);
        }
        tag->setTitle(TagLib::String(item->GetTitle(), TagLib::String::UTF8));
        std::string artists;
        {
            TRef<IStrings> list = item->GetArtists();
            list->BeginRead();
            // The separator goes before each artist but the first: "A" and "B" give "A/B".
            for (int32_t i = 0; i < list->GetCount(); ++i)
                artists += (i ? "/" : "") + list->GetItem(i); // one text, the ID3v2.3 convention
            list->EndRead();
        }
        // Runs even when there are no artists, otherwise an item whose artists were removed would
        // leave the old ones in the file.
        tag->removeFrames("TPE1");
        if (!artists.empty())
            tag->setArtist(TagLib::String(artists, TagLib::String::UTF8));
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
        frame->setDescription(kFrameDescription);
        frame->setText(TagLib::String(item->GetFilteredXML({pidFilename, pidDatabaseLink}),
                                      TagLib::String::UTF8));
        // The tag takes ownership of the frame, which is why it is created with a bare new and not
        // deleted here.
        tag->addFrame(frame);
        // DoNotDuplicate stops TagLib from copying values between the ID3v1 and ID3v2 tags. A
        // failed save is only a false return, so it is turned into an exception to leave the
        // rewrite.
        if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                       TagLib::File::DoNotDuplicate))
            throw EInOutError(Format(_("Cannot write file \"%s\"."), m_fileName.c_str()));
    });
}

void TMP3FileTypeHandler::ReadNativeTags() {
    TRef<IFilePlaylistItem> item = Item();
    // The handler's lock before the item's, as in every other handler operation.
    TWriteLock lock(Mutex());
    TUpdateBracket bracket(item.get());
    TagLib::MPEG::File file(m_fileName.c_str(), false);
    OpenOrRaise(file, m_fileName);
    TID3NativeTags reader(*item, ImportOptions(),
                          [this](const std::string& text) { return StripWhitespace(text); });
    // TagLib may hand out an ID3v1 tag object even when the file has none, so hasID3v1Tag()
    // decides and a null pointer stands for a missing tag.
    reader.Read(file.hasID3v1Tag() ? file.ID3v1Tag(false) : nullptr, file.ID3v2Tag(false));
    // Must follow Read, which collects the user texts that are evaluated here.
    if (ImportOptions().Contains(fioImportReplayGain))
        ApplyReplayGain(reader.UserTexts());
}

std::string TMP3FileTypeHandler::GetTagData(const std::string& iName) {
    TWriteLock lock(Mutex());
    TagLib::MPEG::File file(m_fileName.c_str(), false);
    OpenOrRaise(file, m_fileName);
    return ID3v2TagData(file.ID3v2Tag(false), iName);
}

} // namespace kestrova
