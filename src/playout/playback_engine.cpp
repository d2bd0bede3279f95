/*
 * Builds and holds the playlists and the cart wall, tracks which players are running, and saves
 * and loads the desktop. Initialize creates the parts and then observes them; Finalize stops
 * observing before it saves the event lists and releases the playlists. Messages from the observed
 * objects arrive in HandleMessage, which keeps the active-player list and the modified flag up to
 * date. Work that calls into playlists, wall or plugins uses a snapshot from Parts, so the
 * engine's own lock is not held across those calls. Loading or clearing a desktop ends with a
 * message the engine posts to itself, which resets the modified flag behind the changes just
 * caused.
 */
#include "playout/playback_engine.h"

#include "core/contracts/configuration.h"
#include "core/contracts/logger.h"
#include "core/contracts/remote_controller.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/paths.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "core/version.h"
#include "core/xml.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaybackEngine)

namespace {

// All 32 bits are set, so a change notice does not tell which part of the engine changed.
constexpr TChangeFlags kEngineAllChanges = 0xFFFFFFFFu;

// Start-up progress goes to the log as status text; without a logger it is dropped.
void EngineStatus(const TInstanceRef& iInstance, const std::string& iText) {
    if (TRef<ILogger> logger = iInstance->GetLogger()) logger->SystemLog(lcStatus, iText);
}

} // namespace

// With iNoPlaylists set, Initialize creates no playlists whatever PlaylistCount says; the cart
// wall is not affected.
TPlaybackEngine::TPlaybackEngine(const TInstanceRef& iInstance, bool iNoPlaylists)
    : TUpdateObject(iInstance), m_noPlaylists(iNoPlaylists) {}

TPlaybackEngine::~TPlaybackEngine() = default;

void TPlaybackEngine::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // Names the message under which the engine announces its own changes.
    SetChangeMessage("ENGINE_CHANGE");
}

void TPlaybackEngine::BeforeDestruction() {
    MarkClosed();
    // An engine dropped without Finalize still lets go of everything it observes.
    if (m_observing) UnobserveAll();
    // Cleared only after UnobserveAll, which finds the objects to let go of through these same
    // lists.
    m_activePlayers.clear();
    m_controls.clear();
    m_cartWall = nullptr;
    m_plugins.clear();
    TUpdateObject::BeforeDestruction();
}

// PostDesktopNotChanged relies on this queue handing out messages in the order they arrived.
std::unique_ptr<TMessageQueue> TPlaybackEngine::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

// --- Life

void TPlaybackEngine::Initialize() {
    EngineStatus(Instance(), _("Starting Engine..."));
    {
        TUpdateBracket bracket(this);
        m_modified = false;
    }
    EngineStatus(Instance(), _("Initializing Players..."));
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Collected in a local list and moved in as a whole further down, so other threads never see a
    // half-filled list and the playlists are constructed without the engine's lock.
    std::vector<TRef<TPlaybackControl>> controls;
    if (!m_noPlaylists) {
        // Without a configuration there is one playlist. A count of 0 or less gives none, as the
        // loop then does not run.
        const int32_t count = config ? config->ReadInteger(ccMain, "General", "PlaylistCount", 1) : 1;
        for (int32_t i = 0; i < count; ++i) controls.push_back(New<TPlaybackControl>(Instance(), i));
    }
    TRef<TCartWallControl> wall;
    // A missing configuration counts as enabled, so the wall is left out only when it is switched
    // off explicitly.
    if (!config || config->ReadOnOff(ccMain, "Cartwall", "Enabled", true)) {
        EngineStatus(Instance(), _("Initializing Cartwall..."));
        wall = New<TCartWallControl>(Instance());
    }
    {
        TUpdateBracket bracket(this);
        m_controls = std::move(controls);
        m_cartWall = wall;
    }
    // Has to follow the assignment above, because ObserveAll takes its targets from Parts.
    ObserveAll();
}

// Copies the references under the lock and lets the lock go. The snapshot keeps its objects alive
// while the caller works with them, even if Finalize empties the engine's lists meanwhile.
TPlaybackEngine::TParts TPlaybackEngine::Parts() {
    TReadBracket lock(this);
    return {m_controls, m_cartWall, m_plugins};
}

// The flag is tested and set in one bracket, so a second call returns without adding the observers
// twice.
void TPlaybackEngine::ObserveAll() {
    {
        TUpdateBracket bracket(this);
        if (m_observing) return;
        m_observing = true;
    }
    const TParts parts = Parts();
    const TMessageHandle handle = GetMessageHandle();
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController()) {
        remotes->AddObserver(handle);
        // Remembered separately so that UnobserveAll approaches the remote controller only if the
        // engine was added to it.
        m_observingRemotes = true;
    }
    for (const auto& control : parts.Controls) {
        control->AddObserver(handle);
        // The players are observed as well as their playlist, because start and stop messages
        // carry the player itself as sender.
        for (int32_t i = 0; i < control->GetPlayerCount(); ++i) control->GetPlayer(i).AddObserver(handle);
    }
    if (parts.Wall) {
        parts.Wall->AddObserver(handle);
        for (int32_t i = 0; i < parts.Wall->GetPlayerCount(); ++i) parts.Wall->GetPlayer(i).AddObserver(handle);
    }
    if (TRef<IClientList> clients = Instance()->GetClients())
        clients->Add(TRef<IInterface>(static_cast<IEngine*>(this)));
}

// Undoes ObserveAll. The flag is cleared first, so the call is harmless when nothing is observed,
// for instance when Finalize runs without Initialize.
void TPlaybackEngine::UnobserveAll() {
    {
        TUpdateBracket bracket(this);
        if (!m_observing) return;
        m_observing = false;
    }
    if (TRef<IClientList> clients = Instance()->GetClients())
        clients->Remove(TRef<IInterface>(static_cast<IEngine*>(this)));
    const TParts parts = Parts();
    const TMessageHandle handle = GetMessageHandle();
    if (m_observingRemotes)
        if (TRef<IRemoteController> remotes = Instance()->GetRemoteController()) remotes->RemoveObserver(handle);
    m_observingRemotes = false;
    // Players taken out by SetPlayerCount since are gone already; the current ones are asked.
    for (const auto& control : parts.Controls) {
        control->RemoveObserver(handle);
        for (int32_t i = 0; i < control->GetPlayerCount(); ++i) control->GetPlayer(i).RemoveObserver(handle);
    }
    if (parts.Wall) {
        parts.Wall->RemoveObserver(handle);
        for (int32_t i = 0; i < parts.Wall->GetPlayerCount(); ++i) parts.Wall->GetPlayer(i).RemoveObserver(handle);
    }
}

// The order matters: UnobserveAll needs the lists still filled, and SaveEventLists needs the
// playlists still alive. Swapping them into local variables empties the engine under its lock but
// leaves the slow work for afterwards.
void TPlaybackEngine::Finalize() {
    UnobserveAll();
    std::vector<TRef<TPlaybackControl>> controls;
    TRef<TCartWallControl> wall;
    {
        TUpdateBracket bracket(this);
        m_activePlayers.clear();
        controls.swap(m_controls);
        wall = m_cartWall;
        m_cartWall = nullptr;
    }
    SaveEventLists(controls);
    // Released outside the engine's lock: a playlist waits for its threads as it goes.
    controls.clear();
    wall = nullptr;
}

// Playlist 2 writes standard2.kve in the root folder, the name LoadEventList tries first when no
// default list is configured. The shared standard.kve is not written here. A file that cannot be
// saved is logged and the loop goes on with the next playlist.
void TPlaybackEngine::SaveEventLists(const std::vector<TRef<TPlaybackControl>>& iControls) {
    const std::string root = IncludeTrailingPathDelimiter(Instance()->GetRootFolder());
    for (const auto& control : iControls) {
        TRef<IEventList> events = control->GetEventList();
        if (!events || !control->GetOptions().Contains(plcoAutoSaveEvents)) continue;
        const std::string fileName = root + Format("standard%d.kve", control->GetIndex());
        try {
            events->SaveToFile(fileName);
        } catch (const std::exception& e) {
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format(_("Error saving event list to %s: %s"), fileName, e.what()));
        }
    }
}

// --- Playlists, wall, counts

void TPlaybackEngine::CheckIndex(int32_t iIndex) {
    // Outside numbers (remote requests, scripts) reach here: no caller may read past the array.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_controls.size())
        throw EListError(Format(_("List index out of bounds (%d)"), iIndex));
}

int32_t TPlaybackEngine::GetPlaybackControlCount() {
    TReadBracket lock(this);
    return static_cast<int32_t>(m_controls.size());
}

TRef<IPlaybackControl> TPlaybackEngine::GetPlaybackControl(int32_t iIndex) {
    TReadBracket lock(this);
    // Check and access happen under the same lock, so the list cannot become shorter between them.
    CheckIndex(iIndex);
    return TRef<IPlaybackControl>(m_controls[static_cast<size_t>(iIndex)].get());
}

// Gives null when the wall is disabled or the engine has been finalized.
TRef<ICartWallControl> TPlaybackEngine::GetCartwallControl() {
    TReadBracket lock(this);
    return TRef<ICartWallControl>(m_cartWall.get());
}

// Only the lookup is done under the engine's lock. The playlist takes its own lock to count, and
// keeping the two apart avoids holding one while waiting for the other.
int32_t TPlaybackEngine::GetPlayerCount(int32_t iPlaybackControl) {
    TRef<TPlaybackControl> control;
    {
        TReadBracket lock(this);
        CheckIndex(iPlaybackControl);
        control = m_controls[static_cast<size_t>(iPlaybackControl)];
    }
    return control->GetPlayerCount();
}

int32_t TPlaybackEngine::GetCartPlayerCount() {
    TRef<TCartWallControl> wall = Parts().Wall;
    return wall ? wall->GetPlayerCount() : 0;
}

// The value is ignored: each call ends in the exception.
void TPlaybackEngine::SetCartPlayerCount(int32_t) {
    throw EMessage(_("CartPlayerCount cannot be set at runtime."));
}

void TPlaybackEngine::SetModified(bool iValue) {
    LockedSet(m_modified, iValue, kEngineAllChanges);
}

// --- Active players

TRef<IInterface> TPlaybackEngine::Resolve(const TParts& iParts, const TActivePlayer& iEntry) {
    // A playlist may have dropped players since the entry was noted, in which case GetPlayer
    // throws. The handlers below turn that into null, so one vanished player does not spoil the
    // whole list.
    try {
        if (iEntry.Type == ptOrdinaryPlayer) {
            if (iEntry.Playlist < 0 || static_cast<size_t>(iEntry.Playlist) >= iParts.Controls.size()) return nullptr;
            TOrdinaryPlayerControl& player = iParts.Controls[static_cast<size_t>(iEntry.Playlist)]->GetPlayer(iEntry.Player);
            // Another player at the same place is not the one that started.
            if (player.GetObjectID() != iEntry.ObjectID) return nullptr;
            return TRef<IInterface>(static_cast<IPlaylistPlayerControl*>(&player));
        }
        if (iEntry.Type == ptCartPlayer && iParts.Wall) {
            TCartPlayerControl& player = iParts.Wall->GetPlayer(iEntry.Player);
            if (player.GetObjectID() != iEntry.ObjectID) return nullptr;
            return TRef<IInterface>(static_cast<ICartPlayerControl*>(&player));
        }
    } catch (const EListError&) {
    } catch (const ERangeError&) {
    }
    // Reached when the type is not handled, the wall is missing or a lookup threw.
    // GetActivePlayers takes null as a sign to drop the entry.
    return nullptr;
}

// Expects the player type as the first value, followed by two numbers that locate the player; its
// identity comes from the message's sender. Fewer than three values, or another type such as
// ptPFLPlayer, raises EMessage before the list is touched.
TPlaybackEngine::TActivePlayer TPlaybackEngine::SenderOf(const TMessageRef& iMessage) {
    if (iMessage->GetDataCount() < 3) throw EMessage(_("Invalid sender"));
    const auto type = static_cast<TPlayerType>(iMessage->GetData(0).AsInteger());
    if (type != ptOrdinaryPlayer && type != ptCartPlayer) throw EMessage(_("Invalid sender"));
    return {type, iMessage->GetData(1).AsInteger(), iMessage->GetData(2).AsInteger(), iMessage->GetSender()};
}

// Only the identity is kept here; whether the player still exists is asked in GetActivePlayers.
void TPlaybackEngine::PlayerStarted(const TMessageRef& iMessage) {
    const TActivePlayer entry = SenderOf(iMessage);
    auto same = [&](const TActivePlayer& e) { return e.ObjectID == entry.ObjectID; };
    // A player started again (after a pause) is listed once, at the top.
    m_activePlayers.erase(std::remove_if(m_activePlayers.begin(), m_activePlayers.end(), same),
                          m_activePlayers.end());
    // The latest start stands first. With A and B listed, a new start of B removes its old entry
    // and gives B, A.
    m_activePlayers.insert(m_activePlayers.begin(), entry);
}

// Matches on the object's identity rather than its place, so a late stop from a replaced player
// cannot remove its successor. A stop from a player that is not listed changes nothing.
void TPlaybackEngine::PlayerStopped(const TMessageRef& iMessage) {
    const TActivePlayer entry = SenderOf(iMessage);
    auto same = [&](const TActivePlayer& e) { return e.ObjectID == entry.ObjectID; };
    m_activePlayers.erase(std::remove_if(m_activePlayers.begin(), m_activePlayers.end(), same),
                          m_activePlayers.end());
}

// Copies the entries under the lock, resolves them without it, and takes the lock again only if
// some have to go. The result keeps the order of the list, latest start first.
TInterfaceList TPlaybackEngine::GetActivePlayers() {
    std::vector<TActivePlayer> entries;
    TParts parts;
    {
        TReadBracket lock(this);
        entries = m_activePlayers;
        // The plugins are left out because Resolve looks only at playlists and wall.
        parts = {m_controls, m_cartWall, {}};
    }
    TInterfaceList result;
    std::vector<TObjectID> gone;
    for (const TActivePlayer& entry : entries) {
        if (TRef<IInterface> player = Resolve(parts, entry)) result.push_back(player);
        else gone.push_back(entry.ObjectID);
    }
    if (!gone.empty()) {
        TUpdateBracket bracket(this);
        // Removes by identity instead of writing the copied list back, since other players may
        // have started while the lock was free.
        auto isGone = [&](const TActivePlayer& e) { return std::find(gone.begin(), gone.end(), e.ObjectID) != gone.end(); };
        m_activePlayers.erase(std::remove_if(m_activePlayers.begin(), m_activePlayers.end(), isGone),
                              m_activePlayers.end());
    }
    return result;
}

// --- Messages

void TPlaybackEngine::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == "PLAYERCONTROL_START") {
        PlayerStarted(iMessage);
    } else if (type == "PLAYERCONTROL_STOP") {
        PlayerStopped(iMessage);
    } else if (type == kDesktopNotChanged) {
        // The flag is tested before it is reset, so observers hear of it only if it really goes
        // from modified to unmodified.
        if (m_modified) AddChangeFlags(kEngineAllChanges);
        m_modified = false;
    } else if (type == "PLAYLIST_CHANGE" || type == "CARTWALLCONTROL_CHANGE") {
        // Changes caused by loading a desktop arrive here too and set the flag; the message from
        // PostDesktopNotChanged takes it back afterwards.
        m_modified = true;
    } else if (type == "PLAYERCONTROL_CHANGE") {
        // Pre-listening does not count as a change to the desktop. A message without data cannot
        // show its player type and is passed over.
        if (iMessage->GetDataCount() > 0 &&
            static_cast<TPlayerType>(iMessage->GetData(0).AsInteger()) != ptPFLPlayer)
            m_modified = true;
    }
}

void TPlaybackEngine::PostDesktopNotChanged() {
    // Through the dispatcher to the engine's own queue: the change messages the load caused are
    // ahead of it in that queue, so Modified ends up False.
    if (IMessageDispatcher* dispatcher = Instance()->GetMessageDispatcher())
        dispatcher->PostMessage(GetMessageHandle(), NewMessage(kDesktopNotChanged, 0));
}

// --- Desktop files

bool TPlaybackEngine::IsTemplateName(const std::string& iFilename) {
    // The extension includes its dot and is compared in upper case, so both "morning.kvt" and
    // "morning.Kvt" are templates.
    std::string extension = ExtractFileExt(iFilename);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension == ".KVT";
}

// The playlists are written in index order without relying on a number in the engine's format:
// LoadFromXML assigns them again by their order in the file.
XmlElement TPlaybackEngine::SaveAsXML(const TRef<XmlDocument>& iDocument, bool iAsTemplate) {
    const TParts parts = Parts();
    XmlElement root = iDocument->CreateElement("Kestrova");
    root.SetAttribute("Version", "5");
    root.SetAttribute("ProgramVersion", GetFileVersionText(true, true));
    // Each playlist writes itself under its own lock.
    for (const auto& control : parts.Controls) root.AppendChild(control->SaveAsXMLEx(iDocument));
    // The wall has separate options for templates and for ordinary desktops, so it can be part of
    // one and absent from the other.
    if (parts.Wall && parts.Wall->GetOptions().Contains(iAsTemplate ? cwcoSaveWithTemplate : cwcoSaveWithDesktop))
        root.AppendChild(parts.Wall->SaveAsXML(iDocument));
    for (const auto& plugin : parts.Plugins) plugin->SaveDesktopContents(iDocument, root, iAsTemplate);
    return root;
}

// Matches the PlaybackControl elements to the playlists by position. With three elements and two
// playlists the third is skipped; with one element the second playlist is not touched. Elements
// with other names are left to the plugins.
void TPlaybackEngine::LoadFromXML(const XmlNode& iXML) {
    const TParts parts = Parts();
    size_t next = 0;
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "PlaybackControl") {
            if (next < parts.Controls.size()) parts.Controls[next++]->LoadFromXMLEx(child);
        } else if (name == "CartWall" && parts.Wall) {
            parts.Wall->LoadFromXML(child);
        }
    }
    // Plugins receive the whole root node and pick out their own parts, after playlists and wall
    // have been loaded.
    for (const auto& plugin : parts.Plugins) plugin->LoadDesktopContents(iXML);
}

// The file is read without the engine's lock. A failure is raised again with the file name added,
// and the name and flag below are then not set.
void TPlaybackEngine::LoadDesktop(const std::string& iFilename) {
    try {
        TRef<XmlDocument> document = LoadXMLFile(iFilename);
        LoadFromXML(document->DocumentElement());
    } catch (const std::exception& e) {
        throw EMessage(Format(_("Error opening %s: %s"), iFilename, e.what()));
    }
    TUpdateBracket bracket(this);
    // A template leaves the name empty, so a later SaveDesktop raises an error instead of
    // overwriting the template.
    m_desktopFilename = IsTemplateName(iFilename) ? "" : iFilename;
    m_modified = false;
    AddChangeFlags(kEngineAllChanges);
    // After the playlists' brackets have closed, so behind their change messages.
    PostDesktopNotChanged();
}

// The name is copied so that the lock can be released before SaveDesktopAs calls into the
// playlists and writes to disk.
void TPlaybackEngine::SaveDesktop() {
    std::string fileName;
    {
        TReadBracket lock(this);
        if (m_desktopFilename.empty()) throw EMessage(_("Desktop filename is not set."));
        fileName = m_desktopFilename;
    }
    SaveDesktopAs(fileName);
}

void TPlaybackEngine::SaveDesktopAs(const std::string& iFilename) {
    TRef<XmlDocument> document = XmlDocument::Create();
    document->SetDocumentElement(SaveAsXML(document, IsTemplateName(iFilename)));
    // Into a new file that replaces the old one whole: a save that fails half-way (a full disk)
    // must not cost the station the desktop it saved last.
    WriteXMLFileReplacing(iFilename, document, ofIndent, "utf-8");
    // Reached only after the file has been written. If writing throws, the previous name and the
    // modified flag remain.
    TUpdateBracket bracket(this);
    m_desktopFilename = iFilename;
    m_modified = false;
    AddChangeFlags(kEngineAllChanges);
}

void TPlaybackEngine::NewDesktop() {
    const TParts parts = Parts();
    // The deletion hook keeps what a player is busy with.
    for (const auto& control : parts.Controls) control->Clear();
    // With cwcoKeepOpen the wall's players stay as they are while the playlists are cleared.
    if (parts.Wall && !parts.Wall->GetOptions().Contains(cwcoKeepOpen)) parts.Wall->CloseAll();
    for (const auto& plugin : parts.Plugins) plugin->ClearDesktopContents();
    TUpdateBracket bracket(this);
    m_desktopFilename.clear();
    m_modified = false;
    // Clearing the playlists can queue change messages that would set the flag again, so resetting
    // it directly is not enough.
    PostDesktopNotChanged();
    AddChangeFlags(kEngineAllChanges);
}

// Plugins are called in the order they were added; a null one is ignored.
void TPlaybackEngine::AddDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) {
    TUpdateBracket bracket(this);
    if (iPlugin) m_plugins.push_back(iPlugin);
}

// Removes one entry per call, so a plugin added twice has to be removed twice, and an unknown one
// is no error. A save or load already running on its snapshot can still call the plugin after this
// returns.
void TPlaybackEngine::RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) {
    TUpdateBracket bracket(this);
    auto found = std::find(m_plugins.begin(), m_plugins.end(), iPlugin);
    if (found != m_plugins.end()) m_plugins.erase(found);
}

} // namespace kestrova
