/*
 * Ties a playlist item to a file name: it picks the tag handler for the file, opens the file as a
 * stream or an audio source, and copies, loads and saves the name. GetFileTypeHandler scores the
 * registered handler classes and caches the winner; changing the name drops that cache, so the
 * next call scores again. ErrorCheck runs the same BuildSource as playback, and BuildSource uses
 * either CreateFileStream or the expanded name. Item and handler refer to each other, so locks are
 * taken in one order: the handler's first, then the item's.
 */
#include "playlist/file_playlist_item.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/file_manager.h"
#include "core/exceptions.h"
#include "core/files/shared_stream.h"
#include "core/paths.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "core/variable_expansion.h"
#include "playlist/file_types/base_file_type_handler.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TFilePlaylistItem)
KESTROVA_CLASS_IMPL(TNetworkFilePlaylistItem)

std::string TFilePlaylistItem::GetClassDescription() {
    return _("File");
}

std::string TNetworkFilePlaylistItem::GetClassDescription() {
    return _("Network file");
}

// The handler is moved out under the write lock but detached after it, because SetItem takes the
// handler's own lock. Detaching matters when someone else still holds the handler: it must not
// reach an item that is gone.
void TFilePlaylistItem::BeforeDestruction() {
    TRef<IFileTypeHandler> handler;
    IMutex* lock = LockWrite(); // no bracket: nothing is to be told on the way out
    handler = std::move(m_fileTypeHandler);
    m_fileData = nullptr;
    lock->EndWrite();
    if (handler)
        handler->SetItem(nullptr);
    TCueablePlaylistItem::BeforeDestruction();
}

TPlaylistItemCapabilities TFilePlaylistItem::GetCapabilities() {
    TPlaylistItemCapabilities result = TCueablePlaylistItem::GetCapabilities();
    result.Include(picEditDuration);
    result.Include(picAutoCue);
    return result;
}

void TFilePlaylistItem::SetFilename(const std::string& iValue) {
    TRef<IFileTypeHandler> dropped;
    {
        TUpdateBracket bracket(this);
        // Must be tested before LockedSetString overwrites the old name. The cached handler was
        // scored for the old file; setting the same name again keeps it.
        if (m_filename != iValue)
            dropped = std::move(m_fileTypeHandler);
        LockedSetString(m_filename, iValue, kDataChanged);
    }
    // Outside the item's lock: handlers take their own lock first, then the item's.
    if (dropped)
        dropped->SetItem(nullptr);
}

TRef<IStream> TFilePlaylistItem::GetFileData() {
    TReadBracket lock(this);
    return m_fileData;
}

void TFilePlaylistItem::SetFileData(const TRef<IStream>& iValue) {
    LockedSet(m_fileData, iValue, kDataChanged);
}

std::string TFilePlaylistItem::GetFileTagData(const std::string& iName) {
    TRef<IFileTypeHandler> handler = GetFileTypeHandler();
    // The base handler's GetTagData raises "Not supported", so a handler without this capability
    // is answered with an empty text instead.
    if (!handler->GetCapabilities().Contains(fthcGetTagData))
        return {};
    return handler->GetTagData(iName);
}

// Looks for the cached handler under a read lock, scores the classes without taking the item's
// lock, and locks again just to store the result.
TRef<IFileTypeHandler> TFilePlaylistItem::GetFileTypeHandler() {
    {
        TReadBracket lock(this);
        if (m_fileTypeHandler)
            return m_fileTypeHandler;
    }
    TRef<IFilePlaylistItem> self(this);
    TRef<IFileTypeHandlerClass> best;
    // Starting at 0 rules out classes that score 0 or less. With scores 0, 5, 5 the second class
    // is taken.
    int32_t bestScore = 0;
    for (const TRef<IFactoryClass>& factoryClass :
         Instance()->GetFactory()->GetClasses(IFileTypeHandler::IID)) {
        auto handlerClass = Supports<IFileTypeHandlerClass>(factoryClass);
        if (!handlerClass)
            continue;
        // A later class wins only with a strictly greater score.
        const int32_t score = handlerClass->SupportsItem(self);
        if (score > bestScore) {
            bestScore = score;
            best = handlerClass;
        }
    }
    // The plain base handler is neither cached nor given the item, so a later call scores again
    // and can find a class registered meanwhile.
    if (!best)
        return TRef<IFileTypeHandler>(New<TBaseFileTypeHandler>(Instance()).get());
    auto handler = Supports<IFileTypeHandler>(best->CreateInstance(Instance()));
    if (!handler)
        throw EIntfCastError(_("Interface not supported"));
    // Done before the handler is stored, so other threads find it already attached in
    // m_fileTypeHandler, and before the bracket, so the handler's lock is not requested while this
    // method holds the item's.
    handler->SetItem(self);
    TUpdateBracket bracket(this);
    if (!m_fileTypeHandler) // another thread may have been first
        m_fileTypeHandler = handler;
    return m_fileTypeHandler;
}

std::string TFilePlaylistItem::GetExpandedFilename() {
    const std::string name = GetFilename();
    if (!GetOptions().Contains(pioExpandVariables))
        return name;
    // Path mode: a value taken from tags or runtime data cannot add "/" or "..".
    return ExpandVariables(name, Instance(), TRef<IInterface>(static_cast<IFilePlaylistItem*>(this)),
                           0, Instance()->FakeNow(), "", TExpandOptions{.Escaping = vePath});
}

TRef<IStream> TFilePlaylistItem::CreateFileStream() {
    {
        // One lock covers the location test and the use of m_fileData, so both belong to the same
        // state of the item. It is released before the file manager is called.
        TReadBracket lock(this);
        // The kind comes from the stored name, before any variables are expanded.
        if (GetLocationKind(m_filename) == lkMemory)
            return TRef<IStream>(New<TSharedStream>(Instance(), m_fileData).get());
    }
    TRef<IFileManager> fileManager = Instance()->GetFileManager();
    if (!fileManager)
        throw EInOutError(_("No file manager."));
    return fileManager->CreateStreamForFile(GetExpandedFilename());
}

TRef<IAudioSource> TFilePlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                  const TRef<IPlaybackDeviceList>&) {
    // As in CreateFileStream, the unexpanded name decides the kind; the expanded one is what gets
    // opened.
    const int kind = GetLocationKind(GetFilename());
    const std::string expanded = GetExpandedFilename();
    TRef<IPlaylistItem> self(static_cast<IFilePlaylistItem*>(this));
    // Locations other than plain files have no path the device could open, so they go through a
    // stream even with pioNoFileManager set.
    if (kind != lkFile)
        return iDevice->BuildVirtualFileSource(self, CreateFileStream());
    TRef<IFileManager> fileManager = Instance()->GetFileManager();
    // A plain file is opened by path when there is no file manager, when it is disabled or when
    // the item opts out; otherwise the manager supplies the stream.
    if (!fileManager || !fileManager->GetEnabled() || GetOptions().Contains(pioNoFileManager))
        return iDevice->BuildFileSource(self, expanded);
    return iDevice->BuildVirtualFileSource(self, CreateFileStream());
}

bool TFilePlaylistItem::ErrorCheck() {
    TUpdateBracket bracket(this);
    try {
        TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
        if (!config)
            throw EMessage(_("No audio device configuration."));
        TRef<IPlaybackDevice> device = config->GetPlaybackDevice("ErrorCheck");
        if (!device)
            throw EMessage(_("No audio device."));
        TRef<IAudioSource> source = BuildSource(device, nullptr);
        // Reached only once the source is built and has told its length, so a failed check leaves
        // the old duration in place.
        SetDuration(source->GetDuration());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TFilePlaylistItem::AutoSearchPosition(TCuePositionType iType) {
    const TFactoryClassList classes = Instance()->GetFactory()->GetClasses(IAutoCueEngine::IID);
    if (classes.empty())
        throw EMessage(_("Auto Cue is not available."));
    // Only the first registered engine class is tried; if it yields no engine, the error is the
    // same as with no class at all.
    auto engine = Supports<IAutoCueEngine>(classes.front()->CreateInstance(Instance()));
    if (!engine)
        throw EMessage(_("Auto Cue is not available."));
    engine->PerformAutoCueSelective(TRef<IFilePlaylistItem>(this), TCuePositionTypes{iType});
}

void TFilePlaylistItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TCueablePlaylistItem::DoAssign(iItem);
    auto source = Supports<IFilePlaylistItem>(iItem);
    // Other kinds of item contribute just what the base class copied. Assigning an item to itself
    // has nothing more to do.
    if (!source || source.get() == static_cast<IFilePlaylistItem*>(this))
        return;
    const std::string name = source->GetFilename();
    if (name != m_filename)
        m_fileTypeHandler = nullptr;
    m_filename = name;
    // Both items now refer to the same stream object; the data is not duplicated.
    m_fileData = source->GetFileData();
}

void TFilePlaylistItem::DoLoadFromXML(const XmlNode& iXML) {
    TCueablePlaylistItem::DoLoadFromXML(iXML);
    // Stays empty when neither element is present, which clears the item's name. Sidecars are
    // saved without a name, so LoadKMD puts the item's own name back afterwards. If several
    // elements match, the last one wins.
    std::string name;
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Filename" || child.NodeName() == "URL") // "URL": old files
            name = child.Text();
    if (name != m_filename)
        m_fileTypeHandler = nullptr;
    m_filename = name;
}

void TFilePlaylistItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TCueablePlaylistItem::DoLoad(iSource);
    // A null source or a missing key gives an empty name.
    const std::string name = iSource ? iSource->FindString("Filename", "") : std::string();
    if (name != m_filename)
        m_fileTypeHandler = nullptr;
    m_filename = name;
}

XmlElement TFilePlaylistItem::DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                                  TPlaylistItemDataFilter iFilter) {
    XmlElement element = TCueablePlaylistItem::DoSaveAsFilteredXML(iDocument, iFilter);
    // The filter lists what to leave out, not what to write: SaveKMD passes pidFilename to get XML
    // without the name.
    if (!iFilter.Contains(pidFilename))
        XMLAddTextElement(element, "Filename", m_filename);
    return element;
}

TRef<IPersistentObject> TFilePlaylistItem::DoSaveFiltered(TPlaylistItemDataFilter iFilter) {
    TRef<IPersistentObject> result = TCueablePlaylistItem::DoSaveFiltered(iFilter);
    // Same sense of the filter as in DoSaveAsFilteredXML: containing pidFilename suppresses the
    // name.
    if (!iFilter.Contains(pidFilename))
        result->SetString("Filename", m_filename);
    return result;
}

} // namespace kestrova
