// The item's XML element: "PlaylistItem" with its "Class" and one child per part that has
// content, in a fixed order, leaving out what the filter names.

#include "core/base64.h"
#include "core/color_codec.h"
#include "core/enum_names.h"
#include "core/time_text.h"
#include "playlist/envelope.h"
#include "playlist/internal/item_texts.h"
#include "playlist/playlist_item.h"
#include "playlist/playlist_item_icon_data.h"

namespace kestrova {

// Each part is written when it has content and iFilter does not contain its ID. ExternalID, the
// envelope and the action lists are written whatever the filter, and of the options only
// pioCustomized can be held back. DoLoadFromXML looks elements up by the names used here, so a
// name changed on one side must be changed on the other.
XmlElement TPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                              TPlaylistItemDataFilter iFilter) {
    XmlElement element = iDocument->CreateElement("PlaylistItem");
    element.SetAttribute("Class", GetObjectClassID());
    auto wanted = [&](TPlaylistItemData part) { return !iFilter.Contains(part); };
    auto addText = [&](const char* name, const std::string& text) {
        XMLAddTextElement(element, name, text);
    };

    if (!m_title.empty() && wanted(pidTitle))
        addText("Title", m_title);
    // Each artist gets its own element. The loader adds them in document order, so the order of
    // the list survives.
    if (wanted(pidArtist))
        for (int32_t i = 0; i < m_artistsList->Count(); ++i)
            addText("Artist", m_artistsList->Get(i));
    if (!m_comment.empty() && wanted(pidComment))
        addText("Comment", m_comment);
    if (m_itemType != pitUnknown && wanted(pidItemType))
        addText("Type", PlaylistItemTypeToStr(m_itemType));
    if (m_duration > 0 && wanted(pidDuration)) {
        // A duration shorter than the text keeps would be written as zero and read back as none:
        // the next save would then differ from this one.
        const std::string duration = TimeValueToStr(Instance(), m_duration);
        if (StrToTimeValue(Instance(), duration) > 0) addText("Duration", duration);
    }
    if (!m_endType.empty() && wanted(pidEndType))
        addText("EndType", m_endType);
    // The link is written whole or not at all: a database name without a persistent ID yields
    // neither element. An ID held in m_databaseID alone does not count here.
    if (!m_database.empty() && !m_persistentDatabaseID.empty() && wanted(pidDatabaseLink)) {
        addText("Database", m_database);
        addText("DatabaseID", m_persistentDatabaseID);
    }
    if (!m_externalID.empty())
        addText("ExternalID", m_externalID);
    if (m_colored && wanted(pidColor))
        addText("Color", ColorToHTML(m_color));
    if (m_attributesList->Count() > 0 && wanted(pidAttributes))
        element.AppendChild(m_attributesList->SaveAsXML(iDocument));
    if (wanted(pidIcon)) {
        if (!m_iconFilename.empty())
            addText("IconFilename", m_iconFilename);
        if (TPlaylistItemIconData* icon = m_iconData.IfMade(); icon && icon->HasData())
            addText("IconData", icon->GetBase64String());
    }
    // FixTime goes out only with hard or soft timing, and after Timing. A soft item thus gives
    // Timing and then FixTime, and the loader keeps it soft.
    if (wanted(pidTiming)) {
        if (m_timing != timNormal)
            addText("Timing", TimingToStr(m_timing));
        if (m_timing == timHard || m_timing == timSoft)
            addText("FixTime", FixTimeToStr(m_fixTime));
    }
    if (!m_options.Empty()) {
        // The element is made before the filter is applied to single options. If pioCustomized is
        // the only option and the filter holds it back, an empty Options element results, which
        // reads back as no options.
        XmlElement options = element.AddElement("Options");
        for (size_t i = 0; i < EnumCount<TPlaylistItemOption>(); ++i) {
            auto option = static_cast<TPlaylistItemOption>(i);
            if (!m_options.Contains(option))
                continue;
            // The customization mark has a filter ID of its own, so a caller can drop it and keep
            // the other options.
            if (option == pioCustomized && iFilter.Contains(pidCustomizationFlag))
                continue;
            options.AddElement(PlaylistItemOptionToStr(option));
        }
    }
    if (m_envelope->GetCount() > 0)
        element.AppendChild(m_envelope->SaveAsXML(iDocument, false));
    // Both lists are of the same type, so the element name is what tells the loader which of the
    // two to fill.
    if (IActionList* actions = m_startActions.IfMade(); actions && actions->GetCount() > 0)
        element.AppendChild(actions->SaveAsXMLRenamed(iDocument, "StartActions", false));
    if (IActionList* actions = m_stopActions.IfMade(); actions && actions->GetCount() > 0)
        element.AppendChild(actions->SaveAsXMLRenamed(iDocument, "StopActions", false));
    return element;
}

// Resets the item after the base class has loaded, then fills it in a single pass over the child
// elements. The writer leaves out empty parts, so a part cleared here and absent from the element
// ends up empty, as it was when saved.
void TPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItem::DoLoadFromXML(iXML);
    // Title, Comment, Duration, EndType, Timing, FixTime and Color keep their values unless the
    // element sets them.
    m_colored = false;
    m_attributes->Clear();
    m_artists->Clear();
    m_database.clear();
    m_databaseID.clear();
    m_persistentDatabaseID.clear();
    m_externalID.clear();
    m_options = {};
    m_itemType = pitUnknown;
    m_envelope->Clear();
    m_iconFilename.clear();
    ClearMadeParts();

    // Children are handled in document order and an unknown name is ignored. Two Comment elements
    // leave the second text, whereas two Artist elements leave two artists.
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "Title") {
            // An empty title is never written, so an empty element reads as none: the item keeps
            // its own, as it does when the file is saved and read again.
            if (!child.Text().empty()) m_title = child.Text();
        }
        else if (name == "Artist")
            m_artists->Add(child.Text());
        else if (name == "Comment")
            m_comment = child.Text();
        else if (name == "Type")
            m_itemType = StrToPlaylistItemType(child.Text(), pitUnknown);
        else if (name == "Duration")
            m_duration = StrToTimeValue(Instance(), child.Text());
        else if (name == "EndType")
            m_endType = child.Text();
        else if (name == "Database")
            m_database = child.Text();
        else if (name == "DatabaseID")
            m_databaseID = m_persistentDatabaseID = child.Text();
        else if (name == "ExternalID")
            m_externalID = child.Text();
        else if (name == "Color") {
            // Anything but "#RRGGBB" (also "0", the stored "no colour") leaves the item uncoloured.
            m_colored = TryReadItemColor(child.Text(), m_color);
        } else if (name == "IconFilename")
            m_iconFilename = child.Text();
        else if (name == "IconData")
            IconData()->SetBase64String(child.Text());
        else if (name == "Attributes" || name == "UserData")
            m_attributesList->LoadFromXML(child);
        else if (name == "Options")
            ReadOptionsFromXML(child);
        else if (name == "VolumeEnvelope")
            m_envelope->LoadFromXML(child);
        else if (name == "Timing")
            m_timing = StrToTiming(child.Text(), timNormal);
        else if (name == "FixTime") {
            // A fixed time makes no sense with normal timing, so an element that has FixTime but
            // no word on timing turns a normal item into a hard one. Soft or excluded timing set
            // earlier stays as it is, and a Timing element that follows still replaces the result.
            m_fixTime = StrToFixTime(child.Text());
            if (m_timing == timNormal)
                m_timing = timHard;
        } else if (name == "StartActions")
            StartActions()->LoadFromXML(child);
        else if (name == "StopActions")
            StopActions()->LoadFromXML(child);
        else if (name == "Picture")
            ReadPictureFromXML(child);
    }
    // Placed after the loop so that it also runs when no VolumeEnvelope was found and the envelope
    // was merely cleared.
    NoteEnvelopeState(); // LoadFromXML reports every change
}

// Options are recognised by element name, and their text is not looked at. Names are added to
// m_options without clearing it; the caller has done that. A name that is neither a timing word
// nor an option is skipped.
void TPlaylistItem::ReadOptionsFromXML(const XmlElement& iXML) {
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        // NoBacktiming and SoftFixedTime set the timing instead of an option. They replace what an
        // earlier Timing element gave, while a later one replaces them. With SoftFixedTime read
        // before FixTime the item stays soft, since FixTime changes normal timing only.
        if (name == "NoBacktiming")
            m_timing = timExcluded;
        else if (name == "SoftFixedTime")
            m_timing = timSoft;
        else if (TPlaylistItemOption option; TryStrToEnum(name, option))
            m_options.Include(option);
    }
}

// The icon as older documents stored it.
void TPlaylistItem::ReadPictureFromXML(const XmlElement& iXML) {
    XmlElement filename = iXML.FirstChild("Filename");
    XmlElement extension = iXML.FirstChild("Extension");
    XmlElement data = iXML.FirstChild("Data");
    // A filename that is not empty wins, and embedded data beside it is not read. Data without an
    // Extension element is ignored, because no name could be formed for it.
    if (filename && !filename.Text().empty()) {
        m_iconFilename = filename.Text();
    } else if (data && extension) {
        // The extension may come with or without its dot: ".png" and "png" both end as
        // "unknown.png". Only one leading dot is removed.
        std::string suffix = extension.Text();
        if (!suffix.empty() && suffix.front() == '.')
            suffix.erase(0, 1);
        IconData()->SetBase64String(data.Text());
        // Embedded data has no file name of its own, so a made-up one carries the extension, and
        // with it the kind of picture.
        m_iconFilename = "unknown." + suffix;
    }
}

} // namespace kestrova
