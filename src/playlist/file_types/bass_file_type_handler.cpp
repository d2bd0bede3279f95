/*
 * Reads duration and raw tags through the decoder's probe and maps them onto a playlist item.
 * SetItem has to come first: the probed file, stream and stream kind it keeps decide what
 * GetCapabilities offers and which block LoadTags fetches. The tag list is loaded once, by the
 * first GetTagData or ReadNativeTags, and both work from it afterwards. ReadNativeTags sends it
 * through the Vorbis or MP4 mapping, then the gain, then the RIFF mapping, where later sources
 * overwrite earlier ones. The mutex guards this state, and the private helpers rely on their
 * caller holding it.
 */
#include "playlist/file_types/bass_file_type_handler.h"

#include "core/ascii_text.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_table.h"
#include "core/number_text.h"
#include "core/observable.h"
#include "core/paths.h"
#include "core/translate.h"
#include "playlist/file_types/riff_chunks.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassFileTypeHandler)

namespace {

// Splits "NAME=value" into the upper-case name and the value (as text).
std::string SplitEntry(const std::string& entry, std::string& oValue) {
    const size_t equals = entry.find('=');
    // Only the first '=' separates: "URL=a?b=c" gives the name "URL" and the value "a?b=c".
    // Without one the value is empty and the whole entry becomes the name.
    oValue = equals == std::string::npos ? std::string() : TagText(entry.substr(equals + 1));
    // The name keeps the letter case of the file; callers fold it where case must not matter.
    return entry.substr(0, equals);
}

} // namespace

void TBassFileTypeHandler::SetItem(const TRef<IFilePlaylistItem>& iItem) {
    TBaseFileTypeHandler::SetItem(iItem);
    TWriteLock lock(Mutex());
    // Everything held for the previous item goes before anything new is opened, so a null item, a
    // missing probe or a failed open leaves a handler without capabilities. The probed file is
    // released ahead of the stream it was opened on.
    m_file.reset();
    m_itemStream = nullptr;
    m_streamKind = 0;
    m_tags.clear();
    m_tagsLoaded = false;
    m_isWAV = iItem && AsciiUpperText(ExtractFileExt(iItem->GetFilename())) == ".WAV";
    std::shared_ptr<IAudioFileProbe> probe = GetAudioFileProbe();
    if (!iItem || !probe)
        return;
    try {
        m_itemStream = iItem->CreateFileStream();
        if (m_itemStream)
            m_file = probe->Open(m_itemStream);
    } catch (const Exception&) {
        m_file.reset(); // a file that cannot be opened gives a handler that supports nothing
    }
    // The stream is kept only together with a probed file; MapRiffChunks reads from it later.
    if (m_file)
        m_streamKind = m_file->StreamKind();
    else
        m_itemStream = nullptr;
}

void TBassFileTypeHandler::BeforeDestruction() {
    {
        // The inner scope gives the lock back before the base class does its part.
        TWriteLock lock(Mutex());
        m_file.reset();
        m_itemStream = nullptr;
    }
    TBaseFileTypeHandler::BeforeDestruction();
}

TFileTypeHandlerCapabilities TBassFileTypeHandler::GetCapabilities() {
    TReadLock lock(Mutex());
    if (!m_file)
        return {};
    return {fthcReadDuration, fthcReadNativeTags, fthcGetTagData};
}

void TBassFileTypeHandler::ReadDuration() {
    TTimeValue duration = 0;
    {
        // The lock covers only the probe and is released before the item is called. Without a file
        // the base version raises.
        TReadLock lock(Mutex());
        if (!m_file)
            return TBaseFileTypeHandler::ReadDuration();
        duration = m_file->Duration();
    }
    Item()->SetDuration(duration);
}

bool TBassFileTypeHandler::IsRiff() const {
    // Either sign is enough, so a .WAV file whose audio has another stream kind still gets its
    // chunks read.
    return (m_streamKind & kStreamKindWavFlag) != 0 || m_isWAV;
}

void TBassFileTypeHandler::LoadTags() {
    if (m_tagsLoaded || !m_file)
        return;
    // Set before the read, so a file without tags, or a read that raises, is not tried again until
    // SetItem clears the flag.
    m_tagsLoaded = true;
    // Tested in the same order as in ReadNativeTags, so that the block loaded is the one mapped. A
    // .WAV file with an MP4 stream loads MP4 items, not RIFF INFO.
    if (m_streamKind == kStreamKindOggVorbis || m_streamKind == kStreamKindFlac ||
        m_streamKind == kStreamKindFlacOgg)
        m_file->ReadRawTags(TRawTagBlock::Vorbis, m_tags);
    else if (m_streamKind == kStreamKindAac || m_streamKind == kStreamKindMp4)
        m_file->ReadRawTags(TRawTagBlock::MP4, m_tags);
    else if (IsRiff())
        m_file->ReadRawTags(TRawTagBlock::RiffInfo, m_tags);
}

std::string TBassFileTypeHandler::GetTagData(const std::string& iName) {
    // A lookup needs the write lock because it may be the one that fills m_tags. The first entry
    // with the name wins; without a file the list stays empty and so does the answer.
    TWriteLock lock(Mutex());
    LoadTags();
    for (const std::string& entry : m_tags) {
        std::string value;
        if (SameTextAscii(SplitEntry(entry, value), iName))
            return value;
    }
    return {};
}

void TBassFileTypeHandler::ReadNativeTags() {
    TRef<IFilePlaylistItem> item = Item();
    TWriteLock lock(Mutex());
    if (!m_file || !item)
        return TBaseFileTypeHandler::ReadNativeTags();
    // Open until the method returns, so that the changes below belong to one update of the item.
    TUpdateBracket bracket(item.get());
    LoadTags();
    if (m_streamKind == kStreamKindOggVorbis || m_streamKind == kStreamKindFlac ||
        m_streamKind == kStreamKindFlacOgg)
        MapVorbisComments();
    else if (m_streamKind == kStreamKindAac || m_streamKind == kStreamKindMp4)
        MapMP4Items();
    if (ImportOptions().Contains(fioImportReplayGain))
        ApplyReplayGain(m_tags);
    if (IsRiff())
        MapRiffChunks();
}

void TBassFileTypeHandler::MapVorbisComments() {
    TRef<IFilePlaylistItem> item = Item();
    const TFileImportOptions options = ImportOptions();
    // Cleared once so that several ARTIST entries can each add a name and a second read does not
    // double them. A file without ARTIST ends with an empty list.
    item->GetArtists()->Clear();
    for (const std::string& entry : m_tags) {
        std::string value;
        const std::string name = SplitEntry(entry, value);
        const std::string upper = AsciiUpperText(name);
        // Order matters where a test also asks an option: DATE reaches the plain branch only
        // without fioVorbisDateAsYear, and DESCRIPTION without fioImportComment falls to the last
        // branch and becomes an attribute.
        if (upper == "TITLE")
            item->SetTitle(value);
        else if (upper == "ALBUM")
            AddAttribute(_("Album"), value);
        else if (upper == "TRACKNUMBER")
            AddAttribute(_("Track"), value);
        else if (upper == "ARTIST")
            item->GetArtists()->Add(value);
        else if (upper == "PERFORMER")
            AddAttribute(_("Performer"), value);
        else if (upper == "COPYRIGHT")
            AddAttribute(_("Copyright"), value);
        else if (upper == "LICENSE")
            AddAttribute(_("License"), value);
        else if (upper == "ORGANIZATION")
            AddAttribute(_("Organization"), value);
        else if (upper == "DESCRIPTION" && options.Contains(fioImportComment))
            item->SetComment(value);
        else if (upper == "GENRE")
            AddAttribute(_("Genre"), value);
        else if (upper == "DATE" && options.Contains(fioVorbisDateAsYear))
            ApplyDateRule(value);
        else if (upper == "DATE")
            AddAttribute(_("Date"), value);
        else if (upper == "LOCATION")
            AddAttribute(_("Location"), value);
        else if (upper == "CONTACT")
            AddAttribute(_("Contact"), value);
        else if (upper == "ISRC")
            AddAttribute(_("ISRC"), value);
        else
            AddAttribute(name, value); // spelled as in the file
    }
}

void TBassFileTypeHandler::MapMP4Items() {
    TRef<IFilePlaylistItem> item = Item();
    const bool importComment = ImportOptions().Contains(fioImportComment);
    item->GetArtists()->Clear();
    for (const std::string& entry : m_tags) {
        std::string value;
        const std::string upper = AsciiUpperText(SplitEntry(entry, value));
        // Unlike the Vorbis mapping, names not listed here are dropped, and so is COMMENT without
        // fioImportComment.
        if (upper == "TITLE")
            item->SetTitle(value);
        else if (upper == "ARTIST")
            item->GetArtists()->Add(value);
        else if (upper == "ALBUM")
            AddAttribute(_("Album"), value);
        else if (upper == "TRACK")
            AddAttribute(_("Track"), value);
        else if (upper == "COMMENT" && importComment)
            item->SetComment(value);
        else if (upper == "GENRE")
            AddAttribute(_("Genre"), value);
        else if (upper == "COPYRIGHT")
            AddAttribute(_("Copyright"), value);
        else if (upper == "YEAR" || upper == "DATE")
            ApplyDateRule(value);
    }
}

void TBassFileTypeHandler::MapRiffChunks() {
    TRef<IFilePlaylistItem> item = Item();
    const TRiffTexts texts = ReadRiffTexts(m_itemStream);
    // The title goes from weakest to strongest source: the bext description, then the display
    // text, then INAM in MapRiffInfo. Empty texts are skipped, so they cannot erase an earlier
    // title.
    if (texts.Bext) {
        if (!texts.Bext->Description.empty())
            item->SetTitle(texts.Bext->Description);
        if (!texts.Bext->Originator.empty())
            item->GetArtists()->SetText(texts.Bext->Originator);
    }
    if (texts.Display && !texts.Display->empty())
        item->SetTitle(*texts.Display);
    MapRiffInfo();
}

void TBassFileTypeHandler::MapRiffInfo() {
    TRef<IFilePlaylistItem> item = Item();
    const TFileImportOptions options = ImportOptions();
    // IDs are compared exactly, and the last entry with the ID wins. An absent ID and an empty
    // value both give an empty text.
    auto value = [this](const char* id) {
        std::string text;
        for (const std::string& entry : m_tags)
            if (std::string v; SplitEntry(entry, v) == id)
                text = v;
        return text;
    };
    // Milliseconds; a text that is no number counts as 0.
    auto seconds = [&](const char* id) {
        double ms = 0;
        if (!TryStrToFloatAnySeparator(value(id), ms))
            ms = 0;
        // "1500" becomes 1.5 seconds.
        return ms / 1000.0;
    };
    const TTimeValue duration = m_file->Duration();
    if (std::string v = value("INAM"); !v.empty())
        item->SetTitle(v);
    if (std::string v = value("IART"); !v.empty())
        item->GetArtists()->SetText(v);
    if (std::string v = value("ICMT"); !v.empty())
        item->SetComment(v);
    if (std::string v = value("BEND"); !v.empty())
        item->SetEndType(v);
    if (!value("ISRF").empty())
        item->SetCuePosition(ptRamp1, seconds("ISRF"));
    // IMED counts back from the end: with a duration of 200 s, "15000" gives 200 - 15 = 185 s.
    // BFAD decides which cue point receives it.
    if (!value("IMED").empty())
        item->SetCuePosition(value("BFAD") == "-1" ? ptStartNext : ptFadeOut,
                             duration - seconds("IMED"));
    if (!value("HKST").empty())
        item->SetCuePosition(ptHookIn, seconds("HKST"));
    if (!value("HKEN").empty())
        item->SetCuePosition(ptHookFade, seconds("HKEN"));
    // Title, artist, comment, end type and cue positions are set regardless of this option; it
    // governs just the attributes.
    if (!options.Contains(fioImportTags))
        return;
    static const std::pair<const char*, const char*> kAttributes[] = {
        {"IALB", N_("Album")},     {"IBPM", N_("BPM")},       {"ICOM", N_("Composer")},
        {"IENG", N_("Engineer")},  {"IGRE", N_("Genre")},     {"IPUB", N_("Publisher")},
        {"ISRC", N_("ISRC")},      {"ITCH", N_("Technician")}, {"ITRK", N_("Track")},
        {"IYER", N_("Year")},      {"ICRD", nullptr},         {"BCPR", N_("Copyright")},
        {"BERG", N_("Energy")},    {"BKEY", N_("Key")},       {"BTPO", N_("Tempo")},
        {"BTXR", N_("Texture")},   {"ICOP", N_("Copy")},      {"ISFT", N_("Account")},
        {"IURL", N_("URL")},       {"IPRD", N_("Album")},
    };
    const std::string dateName = options.Contains(fioVorbisDateAsYear) ? _("Year") : _("Date");
    // The entry without a name, ICRD, takes dateName, which depends on an option and so cannot
    // stand in the static table. AddAttribute skips IDs the file lacks.
    for (const auto& [id, name] : kAttributes)
        AddAttribute(name ? _(name) : dateName, value(id));
}

} // namespace kestrova
