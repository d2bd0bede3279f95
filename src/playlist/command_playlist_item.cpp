/*
 * Implements a playlist entry that carries a command string through assignment, XML and persistent
 * storage. The copy, load and save overrides let TPlaylistItem handle the common fields first and
 * then add the command. Nothing here runs the command.
 */
#include "playlist/command_playlist_item.h"

#include "core/enum_names.h"
#include "core/persistent_storage.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TCommandPlaylistItem)

std::string TCommandPlaylistItem::GetClassDescription() {
    return _("Command");
}

void TCommandPlaylistItem::AfterConstruction() {
    // The base goes first so that the title, type and timing set below have the last word over its
    // defaults.
    TPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetTitle("COMMAND");
    SetItemType(pitCommand);
    SetTiming(timExcluded);
}

void TCommandPlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItem::DoAssign(iItem);
    auto source = Supports<ICommandPlaylistItem>(iItem);
    if (!source)
        throw EIntfCastError(_("Interface not supported"));
    if (source.get() != static_cast<ICommandPlaylistItem*>(this))
        m_command = source->GetCommand();
}

void TCommandPlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TPlaylistItem::DoLoadFromXML(iXML);
    // Without a Command child, m_command keeps the value it had; with several, the last one wins.
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Command")
            m_command = child.Text();
}

// "Timing" is written also for timNormal: an element left out means timExcluded to the reader,
// the default of a new command item, so the user's choice would be lost on the way back.
XmlElement TCommandPlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                     TPlaylistItemDataFilter iFilter) {
    XmlElement element = TPlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    if (GetTiming() == timNormal && !iFilter.Contains(pidTiming))
        XMLAddTextElement(element, "Timing", TimingToStr(timNormal));
    // The filter is not consulted for the command, so it is passed on whatever iFilter contains.
    XMLAddTextElement(element, "Command", m_command);
    return element;
}

void TCommandPlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TPlaylistItem::DoLoad(iSource);
    // Unlike the XML reader, this clears the command when the entry is missing or iSource is null.
    m_command = iSource ? iSource->FindString("Command", "") : std::string();
}

TRef<IPersistentObject> TCommandPlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TPlaylistItem::DoSaveFiltered(iFilter);
    result->SetString("Command", m_command);
    return result;
}

} // namespace kestrova
