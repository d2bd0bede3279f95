/*
 * Edits one playlist item in a tabbed dialog that works on clones: the pages change a working item
 * and context, OK stores the pages and assigns the clones to the caller's objects, and Cancel
 * drops them. FormCreate makes the clones, pages and connections, so it must run first.
 * Pre-listening plays the working item through a source control that is created when needed and
 * shared with the pages. A modal dialog ends through its exec result, while a non-modal one hides
 * and deletes itself. A shared list of open dialogs lets an item's pre-listen window be found
 * again.
 */
#include "editors/edit_playlist_item_form.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/database.h"
#include "core/contracts/file_type_handler.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/remote_controller.h"
#include "core/message_queue.h"
#include "core/paths.h"
#include "editors/editor_dialogs.h"
#include "gui/icons/png_store.h"
#include "gui/itempages/item_page_set.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "gui/views/edit_playlist_item_hook.h"
#include "gui/views/extra_pfl_hook.h"
#include "playout/pfl_source_control.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr const char* kItemDialogCategory = "preferences";
constexpr const char* kItemDialogSection = "EditPlaylistItemDialog";
constexpr int kItemDialogDesignedHeight = 560;

// Non-owning pointers to the live dialogs, entered at the end of FormCreate and taken out by the
// destructor. A closed non-modal dialog stays in it until Qt deletes it, so searches must look at
// m_released.
std::vector<TEditPlaylistItemForm*>& ItemDialogList() {
    static std::vector<TEditPlaylistItemForm*> dialogs;
    return dialogs;
}

QIcon ItemDialogIcon(const char* name) {
    return QIcon(QPixmap::fromImage(GetImage(name, 16, false, false)));
}

// Runs a button's work; an error is shown and the dialog goes on.
template <class F> void ItemDialogGuarded(F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        ShowEditorError(e.what());
    }
}

} // namespace

TEditPlaylistItemForm::TEditPlaylistItemForm(QWidget* owner, const TInstanceRef& instance,
                                             const TRef<IPlaylistItem>& item,
                                             const TRef<IPlaylistItemMetadata>& context,
                                             uint8_t mode, bool endMonitor, bool readOnly)
    : TBaseInstanceForm(owner, instance), m_callerItem(item), m_callerContext(context),
      m_mode(mode), m_endMonitor(endMonitor), m_readOnly(readOnly) {
    setObjectName("EditPlaylistItemForm");
    resize(520, kItemDialogDesignedHeight);
    auto* layout = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    layout->addWidget(pcMain, 1);

    pnlPlayback = new QWidget(this);
    pnlPlayback->setObjectName("pnlPlayback");
    auto* playback = new QHBoxLayout(pnlPlayback);
    playback->setContentsMargins(0, 0, 0, 0);
    btnPlayback = new QToolButton(pnlPlayback);
    btnPlayback->setObjectName("btnPlayback");
    btnEndMon = new QToolButton(pnlPlayback);
    btnEndMon->setObjectName("btnEndMon");
    btnEndMon->setToolTip(ToQString(_("Pre-listen to the end")));
    tbPlaybackPosition = new QSlider(Qt::Horizontal, pnlPlayback);
    tbPlaybackPosition->setObjectName("tbPlaybackPosition");
    // The slider counts thousandths of the duration: 0 is the start, 500 the middle, 1000 the end.
    tbPlaybackPosition->setRange(0, 1000);
    playback->addWidget(btnPlayback);
    playback->addWidget(btnEndMon);
    playback->addWidget(tbPlaybackPosition, 1);
    layout->addWidget(pnlPlayback);
    timPlayback = new QTimer(this);
    timPlayback->setObjectName("timPlayback");
    timPlayback->setInterval(100);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName("pnlButtons");
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnExport = new QPushButton(ToQString(_("Export...")), pnlButtons);
    btnExport->setObjectName("btnExport");
    mnuExport = new QMenu(btnExport);
    mnuExport->setObjectName("mnuExport");
    miExportTag = mnuExport->addAction(ToQString(_("Save to Tag")));
    miExportTag->setObjectName("miExportTag");
    miExportKMD = mnuExport->addAction(ToQString(_("Save to KMD File")));
    miExportKMD->setObjectName("miExportKMD");
    miExportDatabase = mnuExport->addAction(ToQString(_("Save to Database")));
    miExportDatabase->setObjectName("miExportDatabase");
    btnExport->setMenu(mnuExport);
    timExportButton = new QTimer(this);
    timExportButton->setObjectName("timExportButton");
    // One shot after 1.5 seconds turns the button's Done caption back; another export meanwhile
    // restarts the wait.
    timExportButton->setSingleShot(true);
    timExportButton->setInterval(1500);
    btnOk = new QPushButton(ToQString(_("OK")), pnlButtons);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(ToQString(_("Cancel")), pnlButtons);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnExport);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addWidget(pnlButtons);
}

TEditPlaylistItemForm::~TEditPlaylistItemForm() {
    // Told first, while pages, working item and controls are all still there.
    if (OnDestroy)
        OnDestroy(this);
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        config->WriteInteger(kItemDialogCategory, kItemDialogSection, "Height", height());
        // Only the properties dialog remembers its page; a pre-listen dialog picks its own when it
        // opens. The page is saved by class ID instead of index, so it can be found again when the
        // set of pages changes.
        if (m_mode == emProperties && m_pages) {
            const int current = pcMain->currentIndex();
            // An empty tab widget reports -1, which must be ruled out before the cast to size_t
            // makes it huge.
            if (current >= 0 && static_cast<size_t>(current) < m_pages->Count())
                config->WriteString(kItemDialogCategory, kItemDialogSection, "ActivePage",
                                    m_pages->PageClass(current)->GetClassID());
        }
    }
    if (MessageQueue()) {
        if (m_workingItem)
            MessageQueue()->StopObserving(m_workingItem.get());
        if (m_remoteController)
            MessageQueue()->StopObserving(m_remoteController.get());
    }
    // Before the pages go, because releasing the control also takes it away from them.
    ReleaseSourceControl();
    // The pages go with the tab widget; the set lets go of them first.
    m_pages.reset();
    auto& dialogs = ItemDialogList();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

void TEditPlaylistItemForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    btnEndMon->setIcon(ItemDialogIcon("button_jump"));
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string activePage =
        config ? config->ReadString(kItemDialogCategory, kItemDialogSection, "ActivePage", "")
               : std::string();

    m_pages = std::make_unique<TItemPageSet>(pcMain, Instance());
    // Set before CreatePages, so that a page can already ask for the control while it is being
    // made.
    m_pages->OnWantSourceControl = [this](TBaseEditPlaylistItemPageForm*) {
        WantSourceControl();
    };
    m_pages->CreatePages();
    // Page i of the set is taken to be tab i, here and in the destructor; tabs added outside the
    // set would break both.
    if (m_mode == emProperties)
        for (size_t i = 0; i < m_pages->Count(); ++i)
            if (!activePage.empty() && m_pages->PageClass(i)->GetClassID() == activePage)
                pcMain->setCurrentIndex(static_cast<int>(i));

    // Features decide what is visible, the item itself decides further down what is enabled: with
    // kfSaveToKMD and an item that is no file, the KMD entry shows but is greyed.
    const TKestrovaFeatures features = Instance()->GetFeatures();
    miExportTag->setVisible(features.Contains(kfSaveToTag));
    miExportKMD->setVisible(features.Contains(kfSaveToKMD));
    miExportDatabase->setVisible(features.Contains(kfSaveToDatabase));
    btnExport->setVisible(features.Contains(kfSaveToTag) || features.Contains(kfSaveToKMD) ||
                          features.Contains(kfSaveToDatabase));
    btnOk->setEnabled(!m_readOnly);

    // Everything the pages edit is a clone, so the caller's item stays as it was until OK.
    // Observing the clone brings its change messages to HandleMessage, which refreshes the
    // caption.
    m_workingItem = Supports<IPlaylistItem>(m_callerItem->Clone());
    MessageQueue()->Observe(m_workingItem.get());
    if (m_callerContext)
        m_workingContext = Supports<IPlaylistItemMetadata>(m_callerContext->Clone());
    m_pages->Attach(TRef<IInterface>(m_callerItem.get()), TRef<IInterface>(m_callerContext.get()),
                    m_workingItem, m_workingContext);

    // m_database stays empty without an ID, a database list or a match, and the database export is
    // then disabled.
    const std::string databaseID = m_callerItem->GetDatabase();
    if (TRef<IDatabaseList> databases = Instance()->GetDatabases(); databases && !databaseID.empty())
        m_database = databases->FindByUniqueID(databaseID);

    bool tag = false;
    bool kmd = false;
    // KMD only asks for a file item of location kind 0; tags also need a handler that reports
    // fthcWriteTags. With a handler that lacks it, tag is false and kmd true, so the Export button
    // still works for KMD.
    if (auto file = Supports<IFilePlaylistItem>(m_callerItem);
        file && GetLocationKind(file->GetFilename()) == 0) {
        TRef<IFileTypeHandler> handler = file->GetFileTypeHandler();
        tag = handler && handler->GetCapabilities().Contains(fthcWriteTags);
        kmd = true;
    }
    const bool database = m_database && m_database->GetCapabilities().Contains(dcUpdateItem);
    miExportTag->setEnabled(tag);
    miExportKMD->setEnabled(kmd);
    miExportDatabase->setEnabled(database);
    btnExport->setEnabled(tag || kmd || database);

    pnlPlayback->setVisible(m_callerItem->IsPlayable());
    btnEndMon->setEnabled(m_callerItem->IsCueable());
    UpdateCaption();

    // The handlers run guarded, since exceptions must not leave a Qt slot.
    connect(btnOk, &QPushButton::clicked, this, [this] { ItemDialogGuarded([this] { OkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(miExportTag, &QAction::triggered, this,
            [this] { ItemDialogGuarded([this] { ExportTag(); }); });
    connect(miExportKMD, &QAction::triggered, this,
            [this] { ItemDialogGuarded([this] { ExportKMD(); }); });
    connect(miExportDatabase, &QAction::triggered, this,
            [this] { ItemDialogGuarded([this] { ExportDatabase(); }); });
    connect(timExportButton, &QTimer::timeout, this,
            [this] { btnExport->setText(ToQString(_("Export..."))); });
    connect(btnPlayback, &QToolButton::clicked, this,
            [this] { ItemDialogGuarded([this] { PlaybackClick(); }); });
    connect(btnEndMon, &QToolButton::clicked, this,
            [this] { ItemDialogGuarded([this] { EndMonClick(); }); });
    connect(tbPlaybackPosition, &QSlider::valueChanged, this,
            [this](int value) { ItemDialogGuarded([this, value] { TrackBarChange(value); }); });
    connect(timPlayback, &QTimer::timeout, this, [this] { TimerTick(); });

    if (m_mode == emExtraPFL && m_callerItem->IsPlayable()) {
        // A failure to start playback is shown but not passed on, so the dialog still opens for
        // editing.
        try {
            CreateSourceControl();
            if (m_callerItem->IsCueable() && m_endMonitor)
                m_sourceControl->EndMon(kEndMonitorSeconds);
            else
                m_sourceControl->Play();
            for (size_t i = 0; i < m_pages->Count(); ++i)
                if (m_pages->Applies(i) && dynamic_cast<ICueEditorPage*>(m_pages->Page(i))) {
                    pcMain->setCurrentIndex(static_cast<int>(i));
                    break;
                }
        } catch (const std::exception& e) {
            MessageDlgEx(Format(_("Error starting playback: %s"), e.what()), mtError, _("Error"),
                         {_("OK")}, 0, 0);
        }
    }

    UpdatePlaybackButtons();
    if (config)
        resize(width(), config->ReadInteger(kItemDialogCategory, kItemDialogSection, "Height",
                                            kItemDialogDesignedHeight));
    // Entered this late so that a throw above leaves no half-made dialog for FindExtraPFL to
    // return.
    ItemDialogList().push_back(this);
    m_remoteController = Instance()->GetRemoteController();
    if (m_remoteController)
        MessageQueue()->Observe(m_remoteController.get());
    timPlayback->start();
}

const std::vector<TEditPlaylistItemForm*>& TEditPlaylistItemForm::OpenDialogs() {
    return ItemDialogList();
}

// Answers null for an unknown class ID. The pages must exist, so this is for use after FormCreate.
TBaseEditPlaylistItemPageForm* TEditPlaylistItemForm::FindPage(const std::string& classID) const {
    for (size_t i = 0; i < m_pages->Count(); ++i)
        if (m_pages->PageClass(i)->GetClassID() == classID)
            return m_pages->Page(i);
    return nullptr;
}

int TEditPlaylistItemForm::ShowModal() {
    // Set before exec, since OkClick, Release and closeEvent choose between ending the modal loop
    // and deleting the form by this flag.
    m_modal = true;
    return exec();
}

void TEditPlaylistItemForm::UpdateCaption() {
    setWindowTitle(ToQString(GetItemCaption(m_workingItem)));
}

void TEditPlaylistItemForm::HandleMessage(const TMessageRef& message) {
    TBaseInstanceForm::HandleMessage(message);
    const std::string type = message->GetMessageType();
    if (type == "PLAYLISTITEM_CHANGE" && m_workingItem &&
        message->GetSender() == m_workingItem->GetObjectID()) {
        UpdateCaption();
    } else if (m_sourceControl && message->GetSender() == m_sourceControl->GetObjectID()) {
        UpdatePlaybackButtons();
    } else if (type == "EXECUTE" && message->GetDataCount() > 0 && !m_released) {
        // Commands keep to the limits of the buttons: EXTRAPFL SAVE does nothing when read-only,
        // and the three exports do nothing while their menu entries are disabled. A released
        // dialog ignores commands, as it lives on until Qt deletes it.
        const std::string command = message->GetData(0).AsString();
        ItemDialogGuarded([&] {
            if (command == "EXTRAPFL CLOSE")
                CancelClick();
            else if (command == "EXTRAPFL SAVE") {
                if (!m_readOnly)
                    OkClick();
            } else if (command == "EXTRAPFL SAVE TAG") {
                if (miExportTag->isEnabled())
                    ExportTag();
            } else if (command == "EXTRAPFL SAVE KMD") {
                if (miExportKMD->isEnabled())
                    ExportKMD();
            } else if (command == "EXTRAPFL SAVE DATABASE") {
                if (miExportDatabase->isEnabled())
                    ExportDatabase();
            }
        });
    }
}

// --- Pre-listening

TRef<ISourceControl> TEditPlaylistItemForm::WantSourceControl() {
    if (!m_sourceControl)
        CreateSourceControl();
    return m_sourceControl;
}

void TEditPlaylistItemForm::CreateSourceControl() {
    if (m_sourceControl)
        return;
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    if (!config)
        throw Exception(_("No audio device configuration."));
    // It plays the working item, not the caller's, so pre-listening goes with the values being
    // edited.
    TRef<TPFLSourceControl> control =
        TPFLSourceControl::Create(Instance(), m_workingItem, config->GetPlaybackDevice("CueEditor"),
                                  config->GetRegionDevices("CueEditor"));
    // The member is in place before the pages are told, so a page that reacts by asking
    // WantSourceControl gets this one and not a second control.
    m_sourceControl = TRef<ISourceControl>(control.get());
    MessageQueue()->Observe(m_sourceControl.get());
    m_pages->SetSourceControl(TRef<IInterface>(m_sourceControl.get()));
    UpdatePlaybackButtons();
}

void TEditPlaylistItemForm::ReleaseSourceControl() {
    if (!m_sourceControl)
        return;
    if (MessageQueue())
        MessageQueue()->StopObserving(m_sourceControl.get());
    // The pages are told to drop the control before the member goes; a reference left with them
    // would keep it playing.
    if (m_pages)
        m_pages->SetSourceControl(nullptr);
    // The control stops when its last reference goes.
    m_sourceControl = nullptr;
    if (btnPlayback)
        UpdatePlaybackButtons();
}

void TEditPlaylistItemForm::UpdatePlaybackButtons() {
    const TSourceControlState state =
        m_sourceControl ? m_sourceControl->GetState() : scsStopped;
    // No control counts as stopped. Fading still sounds, so the button offers Pause then, in line
    // with PlaybackClick.
    const bool sounding = state == scsPlaying || state == scsFading;
    btnPlayback->setIcon(ItemDialogIcon(sounding ? "button_pause" : "button_start"));
    btnPlayback->setText(ToQString(sounding ? _("Pause") : _("Play")));
    btnPlayback->setToolTip(btnPlayback->text());
}

void TEditPlaylistItemForm::PlaybackClick() {
    if (m_sourceControl) {
        const TSourceControlState state = m_sourceControl->GetState();
        if (state == scsPlaying || state == scsFading) {
            m_sourceControl->Pause();
            UpdatePlaybackButtons();
            return;
        }
    }
    // Reached when nothing sounds, with or without a control; an existing one is kept, so play
    // goes on with it.
    CreateSourceControl();
    m_sourceControl->Play();
    UpdatePlaybackButtons();
}

void TEditPlaylistItemForm::EndMonClick() {
    CreateSourceControl();
    m_sourceControl->EndMon(kEndMonitorSeconds);
    UpdatePlaybackButtons();
}

void TEditPlaylistItemForm::TimerTick() {
    if (m_sourceControl && m_sourceControl->IsCueable()) {
        const TTimeValue duration = m_sourceControl->GetDuration();
        // A zero duration would divide by zero below, so the slider then stays put.
        if (duration > 0) {
            // setValue emits valueChanged, which leads to TrackBarChange; without the flag a tick
            // that moves the slider would seek and restart play. A quarter of the way through puts
            // the slider at 250.
            m_updating = true;
            tbPlaybackPosition->setValue(
                static_cast<int>(std::ceil(m_sourceControl->GetPosition() / duration * 1000.0)));
            m_updating = false;
        }
    }
    UpdatePlaybackButtons();
}

void TEditPlaylistItemForm::TrackBarChange(int value) {
    if (m_updating || !m_sourceControl || !m_sourceControl->IsCueable())
        return;
    // Slider 250 with duration 180000 gives 45000; fractions are cut, so 333 with duration 1001
    // gives 333 from 333.333.
    const TTimeValue position =
        std::trunc(std::min(value, 1000) / 1000.0 * m_sourceControl->GetDuration());
    m_sourceControl->SetPosition(position);
    m_sourceControl->Play();
    UpdatePlaybackButtons();
}

// --- OK, Cancel, closing

void TEditPlaylistItemForm::StorePages() { m_pages->Store(); }

void TEditPlaylistItemForm::OkClick() {
    if (m_readOnly || m_released)
        return;
    // The pages must write to the working item before it is copied, or their latest input would be
    // lost. Assign fills the caller's own object, so others holding it see the change.
    StorePages();
    m_callerItem->Assign(TRef<IPersistentListItem>(m_workingItem.get()));
    if (m_callerContext && m_workingContext)
        m_callerContext->Assign(TRef<IPersistentListItem>(m_workingContext.get()));
    if (m_modal) {
        Release(QDialog::Accepted);
        return;
    }
    // OnConfirm can set release to false to keep the dialog open; the caller's item has the new
    // values by then either way.
    bool release = true;
    if (OnConfirm)
        OnConfirm(this, release);
    if (release)
        Release(QDialog::Accepted);
}

void TEditPlaylistItemForm::CancelClick() { Release(QDialog::Rejected); }

void TEditPlaylistItemForm::Release(int result) {
    // done ends exec, and the form's owner frees it.
    if (m_modal) {
        done(result);
        return;
    }
    if (m_released)
        return;
    // The flag makes further calls do nothing and hides the form from FindExtraPFL. Deletion is
    // put off to the event loop, because this can run inside a click handler of the form's own
    // button.
    m_released = true;
    timPlayback->stop();
    hide();
    deleteLater();
}

void TEditPlaylistItemForm::closeEvent(QCloseEvent* event) {
    if (m_modal) {
        TBaseInstanceForm::closeEvent(event);
        return;
    }
    // Closing a non-modal window by its frame goes through Release, which is what frees the form.
    event->accept();
    Release(QDialog::Rejected);
}

// --- Exports

void TEditPlaylistItemForm::ExportDone() {
    btnExport->setText(ToQString(_("Done")));
    timExportButton->start();
}

void TEditPlaylistItemForm::ExportDatabase() {
    if (!m_database)
        return;
    // Exports write the working item with the pages' present input; the caller's item is not
    // touched, so a Cancel afterwards undoes nothing in the database.
    StorePages();
    m_database->SavePlaylistItem(m_workingItem);
    ExportDone();
}

void TEditPlaylistItemForm::ExportKMD() {
    auto file = Supports<IFilePlaylistItem>(m_workingItem);
    if (!file)
        return;
    StorePages();
    file->SaveKMD();
    ExportDone();
}

void TEditPlaylistItemForm::ExportTag() {
    auto file = Supports<IFilePlaylistItem>(m_workingItem);
    if (!file)
        return;
    StorePages();
    // The file is replaced while the tag is written: the pre-listen control lets go of it and
    // comes back afterwards where it was, also when writing fails.
    const bool hadControl = static_cast<bool>(m_sourceControl);
    bool wasPlaying = false;
    bool cueable = false;
    TTimeValue position = 0;
    // The state has to be noted before the release, as the new control knows nothing of the old
    // one. The position counts only when cueable.
    if (hadControl) {
        const TSourceControlState state = m_sourceControl->GetState();
        wasPlaying = state == scsPlaying || state == scsFading;
        cueable = m_sourceControl->IsCueable();
        if (cueable)
            position = m_sourceControl->GetPosition();
    }
    ReleaseSourceControl();
    auto restore = [&] {
        if (!hadControl)
            return;
        // A new control is needed, and it is moved before it plays: with play running at 42000,
        // the listener hears it go on from 42000 and not from the start.
        CreateSourceControl();
        if (cueable)
            m_sourceControl->SetPosition(position);
        if (wasPlaying)
            m_sourceControl->Play();
        UpdatePlaybackButtons();
    };
    try {
        TRef<IFileTypeHandler> handler = file->GetFileTypeHandler();
        if (!handler)
            throw Exception(_("The file type cannot be written."));
        handler->WriteTags();
    } catch (...) {
        try {
            restore();
        } catch (...) {
            // The write's error is the one to show.
        }
        // The inner catch is finished, so this rethrows the write's error, not one from restore.
        throw;
    }
    restore();
    ExportDone();
}

// --- The open dialogs

namespace {

// A non-modal dialog; one that cannot be shown is freed.
TEditPlaylistItemForm* ShowItemDialogWindow(QWidget* owner, const TInstanceRef& instance,
                                            const TRef<IPlaylistItem>& item,
                                            const TRef<IPlaylistItemMetadata>& context,
                                            uint8_t mode, bool endMonitor) {
    // The form looks after itself from here: Release deletes it, so callers must not free the
    // pointer or keep it past closing.
    auto* form = RunFormCreate(
        new TEditPlaylistItemForm(owner, instance, item, context, mode, endMonitor, false));
    try {
        form->show();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

} // namespace

TEditPlaylistItemForm* TEditPlaylistItemForm::ShowPlaylistItemProperties(
    QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
    const TRef<IPlaylistItemMetadata>& context) {
    return ShowItemDialogWindow(owner, instance, item, context, emProperties, false);
}

TEditPlaylistItemForm* TEditPlaylistItemForm::ShowExtraPFL(
    QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
    const TRef<IPlaylistItemMetadata>& context, bool endMonitor) {
    return ShowItemDialogWindow(owner, instance, item, context, emExtraPFL, endMonitor);
}

// Items are compared by object, not by content or ID, so a clone of the item finds nothing.
// Released dialogs are passed over, as they stay listed until deleted.
TEditPlaylistItemForm* TEditPlaylistItemForm::FindExtraPFL(const TRef<IPlaylistItem>& item) {
    for (TEditPlaylistItemForm* form : ItemDialogList())
        if (!form->m_released && form->m_mode == emExtraPFL &&
            form->m_callerItem.get() == item.get())
            return form;
    return nullptr;
}

// Closes without storing, as Cancel does, and does nothing when no such dialog is open.
void TEditPlaylistItemForm::CloseExtraPFL(const TRef<IPlaylistItem>& item) {
    if (TEditPlaylistItemForm* form = FindExtraPFL(item))
        form->Release(QDialog::Rejected);
}

// Works as a toggle: the first call for an item opens its pre-listen dialog, the next closes it.
void TEditPlaylistItemForm::ShowEditPlaylistItemForm(QWidget* owner, const TInstanceRef& instance,
                                                     const TRef<IPlaylistItem>& item,
                                                     const TRef<IPlaylistItemMetadata>& context,
                                                     bool endMonitor) {
    if (FindExtraPFL(item))
        CloseExtraPFL(item);
    else
        ShowExtraPFL(owner, instance, item, context, endMonitor);
}

void RegisterItemPropertiesDialog() {
    // The close and query callbacks look the dialog up by item each time, so no pointer to a form
    // that deletes itself is kept.
    SetExtraPFLHooks(
        {[](QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
            const TRef<IPlaylistItemMetadata>& context, bool fromEnd) {
             TEditPlaylistItemForm::ShowExtraPFL(owner, instance, item, context, fromEnd);
         },
         [](const TRef<IPlaylistItem>& item) { TEditPlaylistItemForm::CloseExtraPFL(item); },
         [](const TRef<IPlaylistItem>& item) {
             return TEditPlaylistItemForm::FindExtraPFL(item) != nullptr;
         }});
    SetEditPlaylistItemDialog([](QWidget* owner, const TInstanceRef& instance,
                                 const TRef<IPlaylistItem>& item,
                                 const TRef<IPlaylistItemMetadata>& context, bool readOnly) {
        // The smart pointer must own this one, since Release does not delete a modal form; the
        // exec result is read before the form goes.
        std::unique_ptr<TEditPlaylistItemForm> form(RunFormCreate(new TEditPlaylistItemForm(
            owner, instance, item, context, TEditPlaylistItemForm::emProperties, false, readOnly)));
        return form->ShowModal();
    });
    SetItemPropertiesWindow([](QWidget* owner, const TInstanceRef& instance,
                               const TRef<IPlaylistItem>& item,
                               const TRef<IPlaylistItemMetadata>& context) {
        TEditPlaylistItemForm::ShowPlaylistItemProperties(owner, instance, item, context);
    });
}

} // namespace kestrova
