/*
 * Builds the services an item dialog needs and gives tests the helpers to make items, open a
 * dialog on them and look into it. SetUp publishes each service on the application instance and
 * keeps a reference of its own; TearDown frees the dialogs first, then withdraws the services. A
 * test typically passes an item from one of the builders to Open and reads the form's pages.
 * Settle belongs after each step that can wake the clock's threads or post events, because results
 * and deletions may still be pending until then.
 */
#pragma once
// The item properties dialog's world: the editors' world (manual clock, the core GUI module's
// table with the editors library's pages) plus the file-type handlers and a file manager, the
// test device "TEST:1" building silence for the "CueEditor" output (through "PFL", which is
// assigned to it; the default device is another test device), a remote controller, a database list and files made by sox and lame.

#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/config_object.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/database_list.h"
#include "core/files/file_manager.h"
#include "core/remote_controller.h"
#include "editors/edit_playlist_item_form.h"
#include "editors_fixture.h"
#include "gui/itempages/item_page_set.h"
#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/container_playlist_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/silence_playlist_item.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/database_stub.h"
#include "support/fake_playback_device.h"
#include "support/silent_sources.h"

#include <QTabWidget>

namespace kestrova::test {

// A database that keeps a copy of every item it is asked to save.
class TItemDialogDatabase : public TConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TItemDialogDatabase)
public:
    using TConfigObject::TConfigObject;
    void SetActiveSync() override {}
    std::string GetUniqueID() override { return uniqueID; }
    TDatabaseCapabilities GetCapabilities() override { return capabilities; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }
    // Clones the item at the time of the call, so later edits to the original do not alter what
    // the test finds in saved. Clone() is followed by Supports to get back to the item interface.
    void SavePlaylistItem(const TRef<IPlaylistItem>& iItem) override {
        saved.push_back(Supports<IPlaylistItem>(iItem->Clone()));
    }

    // Public, so that AddDatabase can fill it in before the list sees the database.
    std::string uniqueID;
    TDatabaseCapabilities capabilities;
    // One entry for each save in call order; an item saved twice is here twice.
    std::vector<TRef<IPlaylistItem>> saved;
};

// The definition sits in a header, so it has to be inline; otherwise two test files including it
// would clash at link time.
inline KESTROVA_CLASS_IMPL(TItemDialogDatabase)

class ItemDialogFixture : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        // Comes before the handlers and services below, and before any test builds an item.
        RegisterPlaylistCreators(*factory);
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        New<TAudioFileTypesModule>(Inst())->Initialize();
        factory->RegisterClass(IFileTypeHandler::IID,
                               TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
        // The default device is another one, so a build on "TEST:1" went through the node.
        otherDevice = MakeRef<TFakePlaybackDevice>("TEST:0", TPlaybackDeviceCapabilities{}, "Test 0");
        BuildSilenceOn(*otherDevice, Inst());
        device = MakeRef<TFakePlaybackDevice>("TEST:1", TPlaybackDeviceCapabilities{}, "Test 1");
        BuildSilenceOn(*device, Inst());
        devices = New<TPlaybackDeviceList>(Inst());
        devices->Add(TRef<IInterface>(otherDevice.get()));
        devices->Add(TRef<IInterface>(device.get()));
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
        deviceConfig = New<TAudioDeviceConfig>(Inst());
        deviceConfig->AddNode(adtPlayback, "PFL", "", "PFL", IPlaybackDevice::IID, false);
        deviceConfig->AddNode(adtPlayback, "CueEditor", "PFL", "PFL\\Cue Editor",
                              IPlaybackDevice::IID, false);
        // Only PFL gets a device. The CueEditor node names PFL as its parent and has no assignment
        // of its own, so a cue build that lands on TEST:1 shows that the parent was followed.
        deviceConfig->SetSingleAssignment(adtPlayback, "PFL", "TEST:1");
        instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));
        remotes = New<TRemoteController>(Inst());
        instance->SetRemoteController(TRef<IRemoteController>(remotes.get()));
        databases = New<TDatabaseList>(Inst());
        instance->SetDatabases(TRef<IDatabaseList>(databases.get()));
        instance->SetFeatures({kfSaveToTag, kfSaveToKMD, kfSaveToDatabase, kfExtraPFL});
    }
    // Dialogs go first, while the services they may use are still published. The services then
    // leave in roughly the reverse order of SetUp, and the base fixture ends last because the
    // instance is needed until then.
    void TearDown() override {
        // A copy, since deleting a form can shrink the list during the loop.
        const std::vector<TEditPlaylistItemForm*> open = TEditPlaylistItemForm::OpenDialogs();
        for (TEditPlaylistItemForm* form : open)
            delete form;
        // Lets work started by the deleted dialogs finish before the services under it disappear.
        Settle();
        // For this and the services below, the instance lets go before the fixture drops its own
        // reference, so nothing remains published that the fixture has already given up.
        instance->SetRemoteController(nullptr);
        remotes = nullptr;
        instance->SetDatabases(nullptr);
        databases = nullptr;
        instance->SetDeviceConfig(nullptr);
        deviceConfig = nullptr;
        instance->SetPlaybackDevices(nullptr);
        devices = nullptr;
        device = nullptr;
        otherDevice = nullptr;
        instance->SetFileManager(nullptr);
        EditorsFixture::TearDown();
    }

    // The clock's threads settle, then the GUI delivers and frees what went away.
    void Settle() {
        // One round may not be enough: a delivered event can give the clock's threads new work,
        // and that work can post further events. Three rounds is a fixed limit, not a check that
        // everything is quiet.
        for (int round = 0; round < 3; ++round) {
            clock.WaitUntilSettled();
            QCoreApplication::processEvents();
            // processEvents() does not deliver deferred deletions, so objects released with
            // deleteLater() need this explicit call.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The returned reference and the list share one object, so a test can read saved after the
    // dialog has stored an item. Without canUpdate no capability is added.
    TRef<TItemDialogDatabase> AddDatabase(const std::string& uniqueID, bool canUpdate) {
        auto database = New<TItemDialogDatabase>(Inst());
        database->uniqueID = uniqueID;
        if (canUpdate)
            database->capabilities.Include(dcUpdateItem);
        // Added last, when its ID and capabilities are already in place for whoever reacts to the
        // list's change.
        databases->Add(IBaseList::TItem(database.get()));
        return database;
    }

    // Items of each kind (the stream one never ends, so it cannot be cued).
    TRef<IPlaylistItem> SilenceItem(TTimeValue duration, const std::string& title = "Silence") {
        auto item = New<TSilencePlaylistItem>(Inst());
        item->SetDuration(duration);
        item->SetTitle(title);
        return TRef<IPlaylistItem>(item.get());
    }
    // Takes the duration from the caller and does not create the file; a test that needs real
    // audio passes a path from MakeWav or MakeMP3.
    TRef<IPlaylistItem> FileItem(const std::string& fileName, TTimeValue duration) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(fileName);
        item->SetDuration(duration);
        item->SetTitle("File");
        return TRef<IPlaylistItem>(item.get());
    }
    TRef<IPlaylistItem> StreamItem(const std::string& url) {
        auto item = New<TInfiniteStreamPlaylistItem>(Inst());
        // The URL is set through the item's URL interface, the one a test also reads it back from.
        Supports<IURLPlaylistItem>(TRef<IPlaylistItem>(item.get()))->SetURL(url);
        item->SetTitle("Stream");
        return TRef<IPlaylistItem>(item.get());
    }
    TRef<IPlaylistItem> CommandItem(const std::string& command) {
        auto item = New<TCommandPlaylistItem>(Inst());
        item->SetCommand(command);
        return TRef<IPlaylistItem>(item.get());
    }
    TRef<IPlaylistItem> BreakItem() {
        return TRef<IPlaylistItem>(New<TBreakPlaylistItem>(Inst()).get());
    }
    // Fills the container with count silences of 10 s each, titled from one: a count of 3 gives
    // Inner 1, Inner 2 and Inner 3, 30 s in all. A count of zero leaves it empty.
    TRef<IPlaylistItem> ContainerItem(int count) {
        auto item = New<TContainerPlaylistItem>(Inst());
        // This is the container's own playlist, so adding to it changes the item directly.
        TRef<IPlaylist> content = item->GetPlaylist();
        for (int i = 0; i < count; ++i)
            content->Add(IBaseList::TItem(SilenceItem(10, "Inner " + std::to_string(i + 1)).get()));
        item->SetTitle("Container");
        return TRef<IPlaylistItem>(item.get());
    }
    TRef<IPlaylistItem> RegionContainerItem() {
        return TRef<IPlaylistItem>(New<TRegionContainerPlaylistItem>(Inst()).get());
    }

    // A stereo WAV file of that many seconds made by sox, and the same encoded by lame.
    std::string MakeWav(const std::string& name, double seconds) {
        const std::string wav = folder.File(name + ".wav");
        // The length goes to sox with six decimals, 2.5 becoming 2.500000. The check is an EXPECT
        // because ASSERT cannot be used in a function that returns a value, so the path comes back
        // even when the tool failed.
        EXPECT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " +
                          std::to_string(seconds) + " sine 440 vol 0.1 2>&1")
                      .exitCode,
                  0);
        return wav;
    }
    // Encodes a WAV made under the same name, so the folder holds both name.wav and name.mp3
    // afterwards.
    std::string MakeMP3(const std::string& name, double seconds) {
        const std::string wav = MakeWav(name, seconds);
        const std::string mp3 = folder.File(name + ".mp3");
        EXPECT_EQ(RunTool("lame --quiet -b 64 '" + wav + "' '" + mp3 + "' 2>&1").exitCode, 0);
        return mp3;
    }

    // A dialog as the callers make it; freed by the fixture when the test leaves it open.
    TEditPlaylistItemForm* Open(const TRef<IPlaylistItem>& item, uint8_t mode = 0,
                                bool endMonitor = false, bool readOnly = false,
                                const TRef<IPlaylistItemMetadata>& context = nullptr) {
        // The form has no parent to free it. It lives until it is closed, the test deletes it or
        // TearDown finds it among the open dialogs.
        auto* form = RunFormCreate(
            new TEditPlaylistItemForm(nullptr, Inst(), item, context, mode, endMonitor, readOnly));
        form->show();
        // Updates queued while the pages were filled arrive here, so a test can read the fields
        // straight away.
        Settle();
        return form;
    }
    // The captions of the visible tabs, in order.
    static std::vector<std::string> VisibleTabs(TEditPlaylistItemForm& form) {
        std::vector<std::string> tabs;
        // Hidden tabs keep their index and are part of count(), so each one is asked for its
        // visibility.
        for (int i = 0; i < form.pcMain->count(); ++i)
            if (form.pcMain->isTabVisible(i))
                tabs.push_back(FromQString(form.pcMain->tabText(i)));
        return tabs;
    }
    // Looks only for the pointer's value and does not dereference it, which lets a test ask about
    // a form that may already have been freed.
    static bool IsOpen(TEditPlaylistItemForm* form) {
        const auto& open = TEditPlaylistItemForm::OpenDialogs();
        return std::find(open.begin(), open.end(), form) != open.end();
    }
    // Returns the first page of class T. When there is none the test is marked as failed but goes
    // on with a null pointer, so a caller that dereferences the result at once will crash there.
    template <class T> static T* PageOf(TEditPlaylistItemForm& form) {
        for (size_t i = 0; i < form.Pages().Count(); ++i)
            if (auto* page = dynamic_cast<T*>(form.Pages().Page(i)))
                return page;
        ADD_FAILURE() << "no page of that class";
        return nullptr;
    }
    // Returns after the command's consequences have settled, so its effect on a dialog can be
    // checked on the next line.
    void Execute(const std::string& command) {
        remotes->ExecuteCommand(command);
        Settle();
    }

    // Kept as concrete types, although the instance receives interfaces, so tests can reach what
    // only the fake devices and the real classes offer.
    TRef<TFakePlaybackDevice> device;
    TRef<TFakePlaybackDevice> otherDevice;
    TRef<TPlaybackDeviceList> devices;
    TRef<TAudioDeviceConfig> deviceConfig;
    TRef<TRemoteController> remotes;
    TRef<TDatabaseList> databases;
};

} // namespace kestrova::test
