#pragma once
// TBaseDatabase: what every database kind shares. The connection state with its connect thread
// and messages, the text of the last failed synchronous connect, the custom caption, and the
// operations of IDatabase as locked wrappers around hooks the kinds override.
//
// One re-entrant lock per database: every wrapper, every state change and the whole cycle of the
// connect thread hold it, so at most one thread at a time talks to the connection.

#include "core/config_object.h"
#include "core/contracts/database.h"
#include "core/simple_thread.h"

#include <memory>
#include <string>

namespace kestrova {

// The search handler of databases whose search has finished when it returns: the results are
// already in the result playlist.
class TSyncDatabaseSearchHandler final : public TUpdateObject, public virtual IDatabaseSearchHandler {
    KESTROVA_CLASS(TSyncDatabaseSearchHandler)
public:
    using TUpdateObject::TUpdateObject;
    bool IsActive() override { return false; }
};

// How long the connect thread waits between its cycles (clock time).
inline constexpr int kDatabaseConnectCycleMs = 5000;

class TBaseDatabase : public TConfigObject, public virtual IDatabase {
    KESTROVA_CLASS(TBaseDatabase)
public:
    explicit TBaseDatabase(const TInstanceRef& iInstance);
    static std::string GetClassTypeDescription();

    // Starts the connect thread, named "ConnectThread " and the unique ID of this moment.
    void AfterConstruction() override;
    // Ends the connect thread (without holding the lock), then stops the database.
    void BeforeDestruction() override;

    // IDatabase
    void SetActiveSync() override;
    TDatabaseState GetState() override { return LockedGet(m_state); }
    std::string GetErrorMessage() override { return LockedGetString(m_errorMessage); }
    std::string GetID() override;
    std::string GetUniqueID() override = 0;
    TRef<IDatabaseSearchHandler> SearchItems(const std::string& iSearchString,
                                             const TRef<IPlaylist>& iResultPlaylist) override;
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) override;
    void SavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int32_t iSubPlaylist) override;
    TRef<IPlaylist> GetCurrentPlaylist(int32_t iSubPlaylist) override;
    TRef<IPlaylist> GetNextPlaylist(int32_t iSubPlaylist) override;
    TRef<IPlaylist> GetPlaylistByID(const std::string& iID) override;
    void ExecuteSQL(const std::string& iSQL) override;
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    void FillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                          const TDatabaseNodeData& iParentData) override;
    std::string GetCustomCaption() override { return LockedGetString(m_customCaption); }
    TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) override;
    TRef<IStrings> GetSubPlaylists() override;
    void SetCustomCaption(const std::string& iValue) override;
    TRef<IStream> CreateFileStream(const std::string& iDBUrl) override;

    // The connect thread, for tests and diagnostics.
    const TSimpleThread* ConnectThread() const { return m_connectThread.get(); }

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    void Activate() override;
    void Deactivate() override;
    std::string DoGetCaption() override;

    // Hooks; the locked wrappers call them with the lock held and the state dsConnected.
    virtual bool IsConnectionAlive() { return true; }
    // Opens the connection; raises on failure.
    virtual void DoConnect() = 0;
    virtual void DoDisconnect() = 0;
    virtual TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID);
    virtual TRef<IPlaylist> DoGetPlaylist(TDateTime iSlot, int32_t iSubPlaylist);
    virtual TRef<IPlaylist> DoGetPlaylistByID(const std::string& iID);
    virtual TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                                       const TRef<IPlaylist>& iResultPlaylist);
    virtual void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem);
    virtual void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                    const TDatabaseNodeData& iParentData) {}
    virtual void DoExecuteSQL(const std::string& iSQL);
    // Raises "Not connected." unless the state is dsConnected.
    virtual void CheckConnected();
    virtual TRef<IPlaylistItem> DoReverseLookup(const std::string& iFilename) { return nullptr; }
    // Once per connect-thread cycle while connected.
    virtual void DoConnectedRound() {}

    // Inside an update bracket: the state, with exactly cdDBState as the pending change.
    void SetState(TDatabaseState iValue);
    TDatabaseState State() const { return m_state; }
    // Under the lock.
    void SetErrorMessage(const std::string& iValue) { m_errorMessage = iValue; }

private:
    void ConnectThreadExecute(TSimpleThread& iThread);
    void ConnectCycle();

    std::string m_customCaption;
    std::string m_errorMessage;
    TDatabaseState m_state = dsDisconnected;
    std::unique_ptr<TSimpleThread> m_connectThread;
};

} // namespace kestrova
