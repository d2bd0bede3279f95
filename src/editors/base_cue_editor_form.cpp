#include "editors/base_cue_editor_form.h"

#include "core/ascii_text.h"
#include "core/contracts/audio_source.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/configuration.h"
#include "core/contracts/database.h"
#include "core/contracts/factory.h"
#include "core/contracts/file_type_handler.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/remote_controller.h"
#include "core/enum_names.h"
#include "core/enum_table.h"
#include "core/message_queue.h"
#include "core/paths.h"
#include "core/ramp_countdown.h"
#include "core/time_text.h"
#include "editors/cue_data_tree_view.h"
#include "gui/message_dialog.h"
#include "gui/options/option_sets.h"
#include "gui/qt_text.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace kestrova {

namespace {

constexpr const char* kCueEditorSection = "CueEditor";
constexpr int kCueEditorTopPanelHeight = 160;
constexpr int kCueEditorTimerMs = 50;

// The comma list of position names ("CueIn,FadeOut"); unknown names are skipped.
TCuePositionTypes ParseFavoriteMarkers(const std::string& text) {
    TCuePositionTypes types;
    std::stringstream stream(text);
    std::string name;
    while (std::getline(stream, name, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t) {
            const auto type = static_cast<TCuePositionType>(t);
            if (!name.empty() && SameTextAscii(GetEnumNameWithoutPrefix(type), name))
                types.Include(type);
        }
    }
    return types;
}

std::string CueEditorClockText(TTimeValue value) {
    return FormatTimeValue("hh:nn:ss.zzz", false, value);
}

QWidget* CueMarkerPage(TCueMarkerTreeView* view) {
    auto* scroll = new QScrollArea;
    scroll->setWidget(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

} // namespace

TBaseCueEditorForm::TBaseCueEditorForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance) {}

TBaseCueEditorForm::~TBaseCueEditorForm() {
    if (TRef<IConfiguration> config = Instance()->GetConfig(); config && pnlTop)
        config->WriteInteger(ccPreferences, kCueEditorSection, "TopPanelHeight", pnlTop->height());
    if (timTimer)
        timTimer->stop();
}

void TBaseCueEditorForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    m_baseCaption = FromQString(windowTitle());
    TRef<IConfiguration> config = Instance()->GetConfig();
    int topHeight = kCueEditorTopPanelHeight;
    if (config) {
        m_options = ReadCueEditorOptions(*config, ccGUI, kCueEditorSection, "", TCueEditorOptions{});
        m_favorites = ParseFavoriteMarkers(config->ReadString(ccGUI, kCueEditorSection, "FavoriteMarkers", ""));
        topHeight = config->ReadInteger(ccPreferences, kCueEditorSection, "TopPanelHeight", topHeight);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    pnlTop = new QWidget(splitter);
    pnlTop->setObjectName("pnlTop");
    m_topLayout = new QVBoxLayout(pnlTop);
    m_topLayout->setContentsMargins(4, 4, 4, 4);
    pnlTop->resize(pnlTop->width(), topHeight);

    auto* bottom = new QWidget(splitter);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    pnlToolbar = new QWidget(bottom);
    auto* toolbar = new QHBoxLayout(pnlToolbar);
    toolbar->setContentsMargins(4, 2, 4, 2);
    auto toolButton = [&](const std::string& caption) {
        auto* button = new QToolButton(pnlToolbar);
        button->setText(ToQString(caption));
        button->setCheckable(true);
        toolbar->addWidget(button);
        return button;
    };
    btnPlay = toolButton(_("Play"));
    btnPause = toolButton(_("Pause"));
    btnReset = toolButton(_("Reset"));
    btnReset->setCheckable(false);
    btnEndMon = toolButton(_("End Monitor"));
    btnEndMon->setCheckable(false);
    auto display = [&](const char* name) {
        auto* label = new QLabel(pnlToolbar);
        label->setObjectName(name);
        label->setMinimumWidth(90);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        toolbar->addWidget(label);
        return label;
    };
    btnElapsed = display("btnElapsed");
    btnRemain = display("btnRemain");
    btnRamp = display("btnRamp");
    toolbar->addStretch();
    pnlExport = new QWidget(pnlToolbar);
    auto* exports = new QHBoxLayout(pnlExport);
    exports->setContentsMargins(0, 0, 0, 0);
    btnExportTag = new QPushButton(ToQString(_("Export tag")), pnlExport);
    btnExportKMD = new QPushButton(ToQString(_("Export KMD")), pnlExport);
    btnExportDatabase = new QPushButton(ToQString(_("Export database")), pnlExport);
    exports->addWidget(btnExportTag);
    exports->addWidget(btnExportKMD);
    exports->addWidget(btnExportDatabase);
    toolbar->addWidget(pnlExport);
    const TKestrovaFeatures features = Instance()->GetFeatures();
    btnExportTag->setVisible(features.Contains(kfSaveToTag));
    btnExportKMD->setVisible(features.Contains(kfSaveToKMD));
    btnExportDatabase->setVisible(features.Contains(kfSaveToDatabase));
    bottomLayout->addWidget(pnlToolbar);

    pcMain = new QTabWidget(bottom);
    FavoriteMarkers = new TCueMarkerTreeView(nullptr);
    FavoriteMarkers->SetShownTypes(m_favorites);
    AllMarkers = new TCueMarkerTreeView(nullptr);
    tsFavoriteMarkers = CueMarkerPage(FavoriteMarkers);
    tsAllMarkers = CueMarkerPage(AllMarkers);
    pcMain->addTab(tsFavoriteMarkers, ToQString(_("Favorites")));
    pcMain->addTab(tsAllMarkers, ToQString(_("All Markers")));
    tsOther = new QWidget;
    auto* other = new QVBoxLayout(tsOther);
    other->setContentsMargins(0, 0, 0, 0);
    CueDataEditor = RunFormCreate(new TEditCueDataForm(tsOther, Instance()));
    CueDataEditor->EmbedIn(tsOther);
    other->addWidget(CueDataEditor);
    pcMain->addTab(tsOther, ToQString(_("Cue Data")));
    if (m_favorites.Empty()) {
        pcMain->setTabVisible(0, false);
        pcMain->setTabText(1, ToQString(_("Markers")));
        pcMain->setCurrentIndex(1);
    }
    bottomLayout->addWidget(pcMain, 1);
    splitter->addWidget(pnlTop);
    splitter->addWidget(bottom);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({topHeight, 300});
    layout->addWidget(splitter);

    const bool autoCue = !Instance()->GetFactory()->GetClasses(IAutoCueEngine::IID).empty();
    for (TCueMarkerTreeView* view : {FavoriteMarkers, AllMarkers}) {
        view->SetAutoCueAvailable(autoCue);
        view->OnGetPosition = [this] { return CurrentPosition(); };
        view->OnSetPosition = [this](TTimeValue value) { Guarded([&] { Seek(value); }); };
        view->OnPositionChanged = [this](TCuePositionType, TTimeValue value) { PositionChanged(value); };
        view->OnTestPosition = [this](TTimeValue value) { Guarded([&] { PlayFrom(value); }); };
        view->OnSelect = [this](TCuePositionType type) { SelectPositionType(type); };
    }

    connect(btnPlay, &QToolButton::clicked, this, [this] { Guarded([this] { PlayClick(); }); });
    connect(btnPause, &QToolButton::clicked, this, [this] { Guarded([this] { PauseClick(); }); });
    connect(btnReset, &QToolButton::clicked, this, [this] { Guarded([this] { ResetClick(); }); });
    connect(btnEndMon, &QToolButton::clicked, this, [this] { Guarded([this] { EndMonClick(); }); });
    connect(btnExportTag, &QPushButton::clicked, this, [this] { Guarded([this] { ExportTag(); }); });
    connect(btnExportKMD, &QPushButton::clicked, this, [this] { Guarded([this] { ExportKMD(); }); });
    connect(btnExportDatabase, &QPushButton::clicked, this, [this] { Guarded([this] { ExportDatabase(); }); });

    timTimer = new QTimer(this);
    timTimer->setInterval(kCueEditorTimerMs);
    connect(timTimer, &QTimer::timeout, this, [this] { TimerTick(); });
    timTimer->start();

    if (TRef<IRemoteController> remote = Instance()->GetRemoteController()) {
        MessageQueue()->Observe(remote.get());
        m_observedRemote = remote.get();
    }
    LoadCueData(nullptr);
}

void TBaseCueEditorForm::closeEvent(QCloseEvent* event) {
    TBaseInstanceForm::closeEvent(event);
    if (event->isAccepted() && OnClose)
        OnClose(this);
}

void TBaseCueEditorForm::Guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
    }
}

void TBaseCueEditorForm::LoadCueData(const TRef<IPlaylistItem>& item) {
    if (m_item && MessageQueue())
        MessageQueue()->StopObserving(m_item.get());
    m_item = item;
    if (m_item)
        MessageQueue()->Observe(m_item.get());
    FavoriteMarkers->SetItem(item);
    AllMarkers->SetItem(item);
    CueDataEditor->SetCueData(item ? item->GetCueData() : nullptr);
    SetSourceControl(nullptr);
    for (QToolButton* button : {btnPlay, btnPause, btnReset, btnEndMon})
        button->setEnabled(static_cast<bool>(item));
    setWindowTitle(ToQString(item ? m_baseCaption + " - " + GetItemCaption(item) : m_baseCaption));
    m_database = nullptr;
    bool tag = false;
    bool kmd = false;
    if (item) {
        const std::string databaseID = item->GetDatabase();
        if (TRef<IDatabaseList> databases = Instance()->GetDatabases(); databases && !databaseID.empty())
            m_database = databases->FindByUniqueID(databaseID);
        if (auto file = Supports<IFilePlaylistItem>(item); file && GetLocationKind(file->GetFilename()) == 0) {
            TRef<IFileTypeHandler> handler = file->GetFileTypeHandler();
            tag = handler && handler->GetCapabilities().Contains(fthcWriteTags);
            kmd = true;
        }
    }
    btnExportTag->setEnabled(tag);
    btnExportKMD->setEnabled(kmd);
    btnExportDatabase->setEnabled(m_database && m_database->GetCapabilities().Contains(dcUpdateItem));
    UpdateButtons();
}

void TBaseCueEditorForm::SetSourceControl(const TRef<ISourceControl>& control) {
    if (m_sourceControl && MessageQueue())
        MessageQueue()->StopObserving(m_sourceControl.get());
    m_sourceControl = control;
    m_audioSource = control ? control->GetSource() : nullptr;
    if (m_sourceControl)
        MessageQueue()->Observe(m_sourceControl.get());
    UpdateButtons();
}

void TBaseCueEditorForm::SetExportVisible(bool value) { pnlExport->setVisible(value); }

void TBaseCueEditorForm::ResetPosition() { m_storedPosition = -1; }

void TBaseCueEditorForm::SelectPositionType(TCuePositionType type) {
    FavoriteMarkers->Select(type);
    AllMarkers->Select(type);
}

TRef<ISourceControl> TBaseCueEditorForm::GetSourceControl() {
    if (!m_sourceControl) {
        TRef<ISourceControl> control;
        if (OnWantSourceControl)
            OnWantSourceControl(this, control);
        if (!control)
            throw EMessage(_("Unable to get PFL source control"));
        SetSourceControl(control);
    }
    return m_sourceControl;
}

TTimeValue TBaseCueEditorForm::CurrentPosition() {
    if (m_sourceControl)
        return m_sourceControl->GetPosition();
    return std::max(0.0, m_storedPosition);
}

void TBaseCueEditorForm::UpdateButtons() {
    const TSourceControlState state = m_sourceControl ? m_sourceControl->GetState() : scsStopped;
    btnPlay->setChecked(m_sourceControl && (state == scsPlaying || state == scsFading));
    btnPause->setChecked(!m_sourceControl || state == scsPaused || state == scsEOF);
    btnPause->setEnabled(static_cast<bool>(m_sourceControl));
}

void TBaseCueEditorForm::StopCueMode() {
    if (m_audioSource)
        m_audioSource->CueModeOff();
}

void TBaseCueEditorForm::PlayClick() {
    if (!m_item)
        return;
    const TTimeValue start = m_sourceControl ? -1 : m_storedPosition;
    TRef<ISourceControl> control = GetSourceControl();
    {
        TUpdateBracket bracket(control.get());
        StopCueMode();
        if (start >= 0)
            control->SetPosition(start);
        control->Play();
    }
    UpdateButtons();
}

void TBaseCueEditorForm::PauseClick() {
    GetSourceControl()->Pause();
    UpdateButtons();
}

void TBaseCueEditorForm::ResetClick() {
    TRef<ISourceControl> control = GetSourceControl();
    control->Stop();
    control->Play();
    UpdateButtons();
}

void TBaseCueEditorForm::EndMonClick() {
    TRef<ISourceControl> control = GetSourceControl();
    StopCueMode();
    control->EndMon(-1);
    UpdateButtons();
}

void TBaseCueEditorForm::PlayFrom(TTimeValue position) {
    TRef<ISourceControl> control = GetSourceControl();
    Seek(position);
    StopCueMode();
    control->Play();
    UpdateButtons();
}

void TBaseCueEditorForm::Seek(TTimeValue position) {
    if (m_sourceControl && m_audioSource)
        m_sourceControl->SetPosition(position);
    else
        m_storedPosition = position;
    TimerTick();
}

void TBaseCueEditorForm::PositionChanged(TTimeValue value) {
    // The operator hears the spot the nudge moved to.
    if (m_options.Contains(ceoStutter) && m_audioSource)
        m_audioSource->CueModeOn(value);
}

void TBaseCueEditorForm::TimerTick() {
    const TTimeValue position = m_sourceControl ? m_sourceControl->GetPosition() : m_storedPosition;
    if (m_item && position >= 0) {
        btnElapsed->setText(ToQString(CueEditorClockText(position)));
        btnRemain->setText(ToQString(CueEditorClockText(std::max(0.0, m_item->GetDuration() - position))));
        btnRamp->setText(ToQString(GetRampCountdownText(m_item, true, "ss", position, " ")));
    } else {
        btnElapsed->clear();
        btnRemain->clear();
        btnRamp->clear();
    }
    UpdateButtons();
}

void TBaseCueEditorForm::ExportTag() {
    auto file = Supports<IFilePlaylistItem>(m_item);
    if (!file)
        return;
    TRef<IFileTypeHandler> handler = file->GetFileTypeHandler();
    if (!handler)
        throw Exception(_("The file type cannot be written."));
    handler->WriteTags();
}

void TBaseCueEditorForm::ExportKMD() {
    if (auto file = Supports<IFilePlaylistItem>(m_item))
        file->SaveKMD();
}

void TBaseCueEditorForm::ExportDatabase() {
    if (m_database && m_item)
        m_database->SavePlaylistItem(m_item);
}

bool TBaseCueEditorForm::ExecutePFLCommand(const std::string& command) {
    if (command.rfind("PFL ", 0) != 0)
        return false;
    const std::string rest = command.substr(4);
    if (rest == "PLAY") {
        GetSourceControl()->Play();
    } else if (rest == "PAUSE") {
        GetSourceControl()->Pause();
    } else if (rest == "0") {
        GetSourceControl();
        if (m_audioSource)
            m_audioSource->Reset(false);
    } else if (rest == "END MON") {
        EndMonClick();
    } else {
        static const std::regex jump("JUMP ((-?)\\d+)");
        std::smatch match;
        if (std::regex_match(rest, match, jump)) {
            TRef<ISourceControl> control = GetSourceControl();
            if (control->IsCueable()) {
                const double ms = std::strtod(match[1].str().c_str(), nullptr);
                control->SetPosition(std::max(0.0, control->GetPosition() + ms / 1000.0));
                control->Play();
            }
        } else if (size_t blank = rest.find(' '); blank != std::string::npos && m_item) {
            const std::string name = rest.substr(0, blank);
            const std::string action = rest.substr(blank + 1);
            static const std::pair<const char*, TCueButtonKind> kActions[] = {
                {"SET", cbkSet}, {"PLUS", cbkPlus}, {"MINUS", cbkMinus}, {"TEST", cbkTest}, {"DELETE", cbkDelete}};
            for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t) {
                const auto type = static_cast<TCuePositionType>(t);
                std::string upper = GetEnumNameWithoutPrefix(type);
                std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
                if (upper != name)
                    continue;
                for (const auto& [text, kind] : kActions)
                    if (action == text) {
                        SelectPositionType(type);
                        AllMarkers->Execute(type, kind);
                    }
            }
        }
    }
    UpdateButtons();
    return true;
}

void TBaseCueEditorForm::HandleMessage(const TMessageRef& message) {
    TBaseInstanceForm::HandleMessage(message);
    const std::string type = message->GetMessageType();
    if (type == "EXECUTE" && m_observedRemote && message->GetDataCount() > 0) {
        const std::string command = message->GetData(0).AsString();
        try {
            ExecutePFLCommand(command);
        } catch (const std::exception& e) {
            // A remote command has nobody to answer: the log keeps its failure.
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, e.what());
        }
    } else if (m_sourceControl && message->GetSender() == m_sourceControl->GetObjectID()) {
        UpdateButtons();
    } else if (m_item && message->GetSender() == m_item->GetObjectID()) {
        FavoriteMarkers->update();
        AllMarkers->update();
    }
}

} // namespace kestrova
