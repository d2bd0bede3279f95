/*
 * Edits how one playlist item is played: timing, fade, amplification, tempo, pitch, options and
 * actions. LoadItem fills the widgets and SaveItem writes them back, but amplification, tempo and
 * pitch also go to the item as they are changed, through ApplyLive. ItemChanged brings outside
 * changes of those three back through ReadLive. m_loading is set while code fills the widgets, so
 * that the spin boxes' signals do not write to the item. FormCreate must run before LoadItem, as
 * it fills the lists and creates the action editors.
 */
#include "editors/playback_item_page.h"

#include "core/enum_names.h"
#include "core/observable.h"
#include "editors/edit_action_list_form.h"
#include "gui/qt_text.h"
#include "gui/widgets/item_fillers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {
namespace {

// The fixed time counts in days with the time of day as the fraction: 0.5 * 86400000 is 43200000
// ms, which is noon.
constexpr double kPlaybackPageMsPerDay = 86400000.0;

// Adding the two fields to the layout makes row their parent in place of the one they were created
// with.
QWidget* PlaybackPageRow(QWidget* parent, QLineEdit* edit, QSpinBox* upDown, const char* unit) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit);
    layout->addWidget(upDown);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(ToQString(unit), row));
    layout->addStretch(1);
    return row;
}

} // namespace

TPlaybackEditPlaylistItemPageForm::TPlaybackEditPlaylistItemPageForm(QWidget* owner,
                                                                     const TInstanceRef& instance)
    : TBaseEditPlaylistItemPageForm(owner, instance) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    layout->addLayout(top);
    auto* left = new QFormLayout();
    top->addLayout(left, 1);
    cbTiming = new QComboBox(this);
    cbTiming->setObjectName("cbTiming");
    left->addRow(ToQString(_("Timing:")), cbTiming);
    dtpFixTime = new QDateTimeEdit(this);
    dtpFixTime->setObjectName("dtpFixTime");
    // Only the time of day counts: LoadItem fills in today's date, and SaveItem reads nothing but
    // the time.
    dtpFixTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    left->addRow(ToQString(_("Fixed time:")), dtpFixTime);
    cbHourlyFixedTime = new QCheckBox(ToQString(_("Hourly fixed time")), this);
    cbHourlyFixedTime->setObjectName("cbHourlyFixedTime");
    left->addRow(QString(), cbHourlyFixedTime);

    gbSettings = new QGroupBox(ToQString(_("Settings")), this);
    gbSettings->setObjectName("gbSettings");
    auto* settings = new QFormLayout(gbSettings);
    // Takes the member pointers by reference because it creates the widgets and stores them there.
    // The range also limits typed values, since Pair sends them through the spin box.
    auto upDown = [this](QLineEdit*& edit, QSpinBox*& spin, const char* editName,
                         const char* spinName, int minimum, int maximum, int step) {
        edit = new QLineEdit(gbSettings);
        edit->setObjectName(editName);
        edit->setMaximumWidth(70);
        spin = new QSpinBox(gbSettings);
        spin->setObjectName(spinName);
        spin->setRange(minimum, maximum);
        spin->setSingleStep(step);
        spin->setFixedWidth(20); // only its arrows show: the edit field beside it holds the text
    };
    upDown(edFadeDuration, udFadeDuration, "edFadeDuration", "udFadeDuration", 0, 60000, 100);
    upDown(edAmplification, udAmplification, "edAmplification", "udAmplification", -60, 30, 1);
    upDown(edTempo, udTempo, "edTempo", "udTempo", -50, 50, 1);
    upDown(edPitch, udPitch, "edPitch", "udPitch", -50, 50, 1);
    settings->addRow(ToQString(_("Fade duration:")),
                     PlaybackPageRow(gbSettings, edFadeDuration, udFadeDuration, "ms"));
    settings->addRow(ToQString(_("Amplification:")),
                     PlaybackPageRow(gbSettings, edAmplification, udAmplification, "dB"));
    settings->addRow(ToQString(_("Tempo:")), PlaybackPageRow(gbSettings, edTempo, udTempo, "%"));
    settings->addRow(ToQString(_("Pitch:")), PlaybackPageRow(gbSettings, edPitch, udPitch, "%"));
    top->addWidget(gbSettings, 1);

    clbOptions = new QListWidget(this);
    clbOptions->setObjectName("clbOptions");
    layout->addWidget(clbOptions, 1);

    auto* actions = new QHBoxLayout();
    gbStartActions = new QGroupBox(ToQString(_("Start actions")), this);
    gbStartActions->setObjectName("gbStartActions");
    gbStopActions = new QGroupBox(ToQString(_("Stop actions")), this);
    gbStopActions->setObjectName("gbStopActions");
    // These layouts stay empty until FormCreate adds the action editors through box->layout().
    new QVBoxLayout(gbStartActions);
    new QVBoxLayout(gbStopActions);
    actions->addWidget(gbStartActions);
    actions->addWidget(gbStopActions);
    layout->addLayout(actions, 1);
}

std::string TPlaybackEditPlaylistItemPageForm::GetClassDescription() { return _("Playback"); }

bool TPlaybackEditPlaylistItemPageForm::SupportsItem(const TRef<IInterface>& item,
                                                     const TRef<IInterface>&) {
    // Any item gets the page, playable or not; LoadItem passes the playable state on to the
    // settings group.
    return static_cast<bool>(item);
}

void TPlaybackEditPlaylistItemPageForm::FormCreate() {
    TBaseEditPlaylistItemPageForm::FormCreate();
    // Rows and m_options grow in step, so row i belongs to m_options[i]; LoadItem and SaveItem
    // rely on this. The enum value can't serve as row number because one option is skipped: if
    // that one had value 3, the option with value 4 would sit in row 3.
    for (size_t i = 0; i < EnumCount<TPlaylistItemOption>(); ++i) {
        const auto option = static_cast<TPlaylistItemOption>(i);
        if (option == pioHourlyFixTime)
            continue; // a box of its own beside the fixed time
        m_options.push_back(option);
        auto* row = new QListWidgetItem(ToQString(PlaylistItemOptionCaption(option)), clbOptions);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    FillTimingComboBox(*cbTiming);
    for (auto [box, editor] : {std::pair{gbStartActions, &m_startActions},
                               std::pair{gbStopActions, &m_stopActions}}) {
        *editor = RunFormCreate(new TEditActionListForm(box, Instance()));
        (*editor)->EmbedIn(box);
        box->layout()->addWidget(*editor);
    }
    Pair(edFadeDuration, udFadeDuration, false);
    Pair(edAmplification, udAmplification, true);
    Pair(edTempo, udTempo, true);
    Pair(edPitch, udPitch, true);
    connect(cbTiming, &QComboBox::currentIndexChanged, this, [this] { TimingChange(); });
    // Called once by hand, so that the fixed time fields match the selection before any signal
    // arrives.
    TimingChange();
}

// Keeps an edit field and its spin box on the same number; the spin box holds the value that is
// saved. With live set, a change goes to the item at once. The fade duration passes false and
// waits for SaveItem.
void TPlaybackEditPlaylistItemPageForm::Pair(QLineEdit* edit, QSpinBox* upDown, bool live) {
    connect(upDown, &QSpinBox::valueChanged, this, [this, edit, live](int value) {
        edit->setText(QString::number(value));
        if (live && !m_loading)
            ApplyLive();
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, upDown, live] {
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok);
        // Text that is not a whole number is replaced by the spin box's value, and the item is not
        // touched.
        if (!ok) {
            edit->setText(QString::number(upDown->value()));
            return;
        }
        // valueChanged is silent if the clamped value equals the current one, so the text is also
        // set directly. With the amplification at 30, typing 45 clamps to 30 and only the next
        // line turns the field back to 30.
        upDown->setValue(value);
        edit->setText(QString::number(upDown->value())); // clamped to the limits
        if (live && !m_loading)
            ApplyLive();
    });
}

// Writes all the live values and not just the changed one, so the spin boxes must already match
// the item, which ReadLive sees to.
void TPlaybackEditPlaylistItemPageForm::ApplyLive() {
    TRef<IPlaylistItem> item = Item();
    if (!item || !item->IsPlayable())
        return;
    TUpdateBracket bracket(item.get());
    item->SetAmplification(static_cast<float>(udAmplification->value()));
    if (item->IsCueable()) {
        item->SetTempo(static_cast<float>(udTempo->value()));
        item->SetPitch(static_cast<float>(udPitch->value()));
    }
}

void TPlaybackEditPlaylistItemPageForm::ReadLive() {
    TRef<IPlaylistItem> item = Item();
    // Without the flag, setting the amplification would run ApplyLive at once and overwrite the
    // item's tempo and pitch with the old numbers still in their spin boxes.
    m_loading = true;
    if (item && item->IsPlayable()) {
        udAmplification->setValue(static_cast<int>(std::lround(item->GetAmplification())));
        // Set directly because valueChanged does not fire for an equal value: a new spin box
        // stands at 0, so loading 0 would leave the field blank.
        edAmplification->setText(QString::number(udAmplification->value()));
        const bool cueable = item->IsCueable();
        // Tempo and pitch are read only from cueable items; others show 0 in disabled fields.
        udTempo->setValue(cueable ? static_cast<int>(std::lround(item->GetTempo())) : 0);
        udPitch->setValue(cueable ? static_cast<int>(std::lround(item->GetPitch())) : 0);
        edTempo->setText(QString::number(udTempo->value()));
        edPitch->setText(QString::number(udPitch->value()));
        for (QWidget* widget : {static_cast<QWidget*>(edTempo), static_cast<QWidget*>(udTempo),
                                static_cast<QWidget*>(edPitch), static_cast<QWidget*>(udPitch)})
            widget->setEnabled(cueable);
    }
    m_loading = false;
}

void TPlaybackEditPlaylistItemPageForm::TimingChange() {
    // The index is compared with TTiming values directly, as LoadItem and SaveItem do, so the
    // combo box entries must follow the enum's order.
    const int timing = cbTiming->currentIndex();
    const bool fixed = timing == timHard || timing == timSoft;
    dtpFixTime->setEnabled(fixed);
    cbHourlyFixedTime->setEnabled(fixed);
}

void TPlaybackEditPlaylistItemPageForm::LoadItem() {
    TRef<IPlaylistItem> item = Item();
    m_loading = true;
    cbTiming->setCurrentIndex(static_cast<int>(item->GetTiming()));
    // Taking off the whole days leaves the time of day: 45000.75 gives 0.75, which is 64800000 ms
    // or 18:00.
    const double timeOfDay = item->GetFixTime().Value - std::floor(item->GetFixTime().Value);
    // A fraction just below 1 can round up to 86400000, which is no valid QTime; the modulo turns
    // it into 0, midnight.
    dtpFixTime->setDateTime(QDateTime(
        QDate::currentDate(),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround(timeOfDay * kPlaybackPageMsPerDay)) %
                                        static_cast<int>(kPlaybackPageMsPerDay))));
    const TPlaylistItemOptions options = item->GetOptions();
    cbHourlyFixedTime->setChecked(options.Contains(pioHourlyFixTime));
    for (size_t i = 0; i < m_options.size(); ++i)
        clbOptions->item(static_cast<int>(i))
            ->setCheckState(options.Contains(m_options[i]) ? Qt::Checked : Qt::Unchecked);
    m_startActions->SetActionList(item->GetStartActions());
    m_stopActions->SetActionList(item->GetStopActions());
    const bool playable = item->IsPlayable();
    if (playable) {
        // The item holds seconds and the field milliseconds, so 2.5 becomes 2500. The spin box
        // caps it at 60000.
        udFadeDuration->setValue(static_cast<int>(std::lround(item->GetFadeDuration() * 1000.0)));
        edFadeDuration->setText(QString::number(udFadeDuration->value()));
    }
    m_loading = false;
    // Comes after the flag is cleared because ReadLive sets and clears m_loading itself; called
    // earlier, it would end the protection too soon.
    ReadLive();
    SetGroupBoxEnabled(*gbSettings, playable);
    TimingChange();
}

void TPlaybackEditPlaylistItemPageForm::SaveItem() {
    TRef<IPlaylistItem> item = Item();
    if (!item)
        return;
    TUpdateBracket bracket(item.get());
    item->SetTiming(static_cast<TTiming>(std::max(0, cbTiming->currentIndex())));
    // Stores the bare fraction of a day without a date: 18:00 is 64800000 / 86400000 = 0.75. The
    // constant is a double, so the division keeps its fraction.
    item->SetFixTime(TDateTime(dtpFixTime->time().msecsSinceStartOfDay() / kPlaybackPageMsPerDay));
    // The set is built anew from the check boxes; the hourly option has no row in the list and is
    // added from its own box.
    TPlaylistItemOptions options;
    for (size_t i = 0; i < m_options.size(); ++i)
        if (clbOptions->item(static_cast<int>(i))->checkState() == Qt::Checked)
            options.Include(m_options[i]);
    if (cbHourlyFixedTime->isChecked())
        options.Include(pioHourlyFixTime);
    item->SetOptions(options);
    // The same conditions as in ReadLive: values the item does not support are not written, so the
    // zeros shown for a non-cueable item never reach it.
    if (item->IsPlayable()) {
        item->SetFadeDuration(udFadeDuration->value() / 1000.0);
        item->SetAmplification(static_cast<float>(udAmplification->value()));
        if (item->IsCueable()) {
            item->SetTempo(static_cast<float>(udTempo->value()));
            item->SetPitch(static_cast<float>(udPitch->value()));
        }
    }
}

// LoadItem gave the editors the item's own action lists, so they are detached from them here.
void TPlaybackEditPlaylistItemPageForm::ClearItem() {
    m_startActions->SetActionList(nullptr);
    m_stopActions->SetActionList(nullptr);
}

// Rereads only the live values, whatever the change mask says, so unsaved edits to timing, options
// and fade survive a change from outside.
void TPlaybackEditPlaylistItemPageForm::ItemChanged(int32_t) {
    if (Item())
        ReadLive();
}

} // namespace kestrova
