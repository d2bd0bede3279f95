/*
 * Edits the general data of a playlist item: texts, type, duration, location, colour, icon and
 * attributes. FormCreate comes first, as it fills the type box and reads the configured attributes
 * that LoadItem needs. LoadItem then copies the item into the widgets, and SaveItem writes the
 * widgets back. Title, artists and icon don't wait for SaveItem: their handlers change the item at
 * once. The colour dialog's custom colours are shared by the whole process in Qt, so they are read
 * from the configuration in FormCreate and written back when the page is destroyed.
 */
#include "editors/general_item_page.h"

#include "core/contracts/configuration.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/default_directory.h"
#include "core/observable.h"
#include "core/paths.h"
#include "core/strings_adapter.h"
#include "core/time_text.h"
#include "editors/editor_dialogs.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/widgets/item_fillers.h"

#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kestrova {
namespace {

constexpr const char* kGeneralPageColorsCategory = "preferences";
constexpr const char* kGeneralPageColorsSection = "CustomColors";
constexpr int kGeneralPageCustomColors = 16;

// Index 0 gives "ColorA" and index 15, the last of the sixteen, gives "ColorP".
std::string CustomColorKey(int index) { return std::string("Color") + char('A' + index); }

// The value column's editor: an editable combo of the attribute's pick list.
class TAttributeValueDelegate final : public QStyledItemDelegate {
public:
    explicit TAttributeValueDelegate(TGeneralEditPlaylistItemPageForm* page)
        : QStyledItemDelegate(page), m_page(page) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* box = new QComboBox(parent);
        box->setObjectName("AttributeValueEditor");
        box->setEditable(true);
        // Column 0 of the same row holds the attribute's name, which decides the pick list.
        const std::string name =
            FromQString(index.sibling(index.row(), 0).data(Qt::DisplayRole).toString());
        const std::string value = FromQString(index.data(Qt::EditRole).toString());
        for (const std::string& entry : m_page->AttributePickList(name, value))
            box->addItem(ToQString(entry));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // Adding entries has already made the first one current. Setting the edit text replaces
        // it, so an attribute without a value opens with an empty field and not with the first
        // suggestion.
        static_cast<QComboBox*>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // currentText is whatever stands in the edit field, so a typed value that is not in the
        // pick list is accepted too.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    // Not owned. The page is the delegate's QObject parent and deletes it.
    TGeneralEditPlaylistItemPageForm* m_page;
};

// The picture of the item's icon: from the embedded data when there is any, else from the file.
QImage LoadItemIcon(const TRef<IPlaylistItem>& item) {
    const std::string fileName = item->GetIconFilename();
    // The suffix names the picture format, so "Logo.PNG" gives "png". Embedded data needs the file
    // name for this too, although the file itself is not opened then.
    const QByteArray format = QFileInfo(ToQString(fileName)).suffix().toLower().toLatin1();
    QImage image;
    TRef<IInlineData> data = item->GetIconData();
    if (data && data->HasData()) {
        QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(data->GetBase64String()));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, format);
        // A picture that cannot be read is reported by an exception. LoadItem turns it into a text
        // in the icon's place, IconSelectClick into an error box.
        if (!reader.read(&image))
            throw Exception(FromQString(reader.errorString()));
    } else {
        QImageReader reader(ToQString(fileName), format);
        if (!reader.read(&image))
            throw Exception(Format(_("Cannot read picture \"%s\": %s"), fileName.c_str(),
                                   FromQString(reader.errorString()).c_str()));
    }
    return image;
}

} // namespace

// Joins the artists with line breaks, one per line as memArtists shows them: "A" and "B" give
// "A\nB". Count and entries are read between one BeginRead and EndRead, so the list can't change
// in the middle of the loop.
std::string ArtistsText(const TRef<IPlaylistItem>& item) {
    TRef<IStrings> artists = item->GetArtists();
    artists->BeginRead();
    std::string text;
    for (int32_t i = 0; i < artists->GetCount(); ++i)
        text += (i ? "\n" : "") + artists->GetItem(i);
    artists->EndRead();
    return text;
}

void ReadCustomColors(const TInstanceRef& instance) {
    TRef<IConfiguration> config = instance->GetConfig();
    if (!config)
        return;
    TRef<IStrings> lines =
        config->ReadSectionValues(kGeneralPageColorsCategory, kGeneralPageColorsSection);
    if (!lines)
        return;
    for (int i = 0; i < kGeneralPageCustomColors; ++i) {
        const QColor color(ToQString(lines->GetValue(CustomColorKey(i))));
        // A missing or unreadable entry leaves that slot of the colour dialog as it is.
        if (color.isValid())
            QColorDialog::setCustomColor(i, color);
    }
}

void WriteCustomColors(const TInstanceRef& instance) {
    TRef<IConfiguration> config = instance->GetConfig();
    if (!config)
        return;
    TRef<IStrings> lines = TStringsAdapter::Create();
    for (int i = 0; i < kGeneralPageCustomColors; ++i)
        lines->Add(CustomColorKey(i) + "=" +
                   FromQString(QColorDialog::customColor(i).name(QColor::HexRgb)));
    config->WriteSectionValues(kGeneralPageColorsCategory, kGeneralPageColorsSection, lines);
}

// Only builds the widgets. The signals are connected in FormCreate and the values come with
// LoadItem, so nothing here may rely on an item.
TGeneralEditPlaylistItemPageForm::TGeneralEditPlaylistItemPageForm(QWidget* owner,
                                                                   const TInstanceRef& instance)
    : TBaseEditPlaylistItemPageForm(owner, instance) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };
    edTitle = named(new QLineEdit(this), "edTitle");
    form->addRow(ToQString(_("Title:")), edTitle);
    memArtists = named(new QPlainTextEdit(this), "memArtists");
    memArtists->setMaximumHeight(60);
    form->addRow(ToQString(_("Artists:")), memArtists);
    cbItemType = named(new QComboBox(this), "cbItemType");
    form->addRow(ToQString(_("Type:")), cbItemType);
    edDuration = named(new QLineEdit(this), "edDuration");
    form->addRow(ToQString(_("Duration:")), edDuration);
    edEndType = named(new QLineEdit(this), "edEndType");
    form->addRow(ToQString(_("End type:")), edEndType);
    edDatabaseID = named(new QLineEdit(this), "edDatabaseID");
    // Shown for information: SaveItem does not write this field back.
    edDatabaseID->setReadOnly(true);
    form->addRow(ToQString(_("Database ID:")), edDatabaseID);
    edExternalID = named(new QLineEdit(this), "edExternalID");
    form->addRow(ToQString(_("External ID:")), edExternalID);
    // The label is kept in a member because LoadItem changes its text with the kind of item.
    lblURL = named(new QLabel(ToQString(_("URL:")), this), "lblURL");
    edURL = named(new QLineEdit(this), "edURL");
    form->addRow(lblURL, edURL);
    memComment = named(new QPlainTextEdit(this), "memComment");
    memComment->setMaximumHeight(60);
    form->addRow(ToQString(_("Comment:")), memComment);

    auto* colorRow = new QHBoxLayout();
    pnlColor = named(new QLabel(this), "pnlColor");
    pnlColor->setAlignment(Qt::AlignCenter);
    pnlColor->setMinimumWidth(90);
    pnlColor->setAutoFillBackground(true);
    btnColorSelect = named(new QPushButton(ToQString(_("Select...")), this), "btnColorSelect");
    btnColorClear = named(new QPushButton(ToQString(_("Clear")), this), "btnColorClear");
    colorRow->addWidget(pnlColor, 1);
    colorRow->addWidget(btnColorSelect);
    colorRow->addWidget(btnColorClear);
    form->addRow(ToQString(_("Color:")), colorRow);
    cdColor = named(new QColorDialog(this), "cdColor");
    cdColor->setOption(QColorDialog::DontUseNativeDialog);

    pnlIcon = named(new QWidget(this), "pnlIcon");
    auto* iconRow = new QHBoxLayout(pnlIcon);
    iconRow->setContentsMargins(0, 0, 0, 0);
    imgIcon = named(new QLabel(pnlIcon), "imgIcon");
    imgIcon->setAlignment(Qt::AlignCenter);
    imgIcon->setMinimumSize(90, 32);
    btnIconSelect = named(new QPushButton(ToQString(_("Select...")), pnlIcon), "btnIconSelect");
    btnIconClear = named(new QPushButton(ToQString(_("Clear")), pnlIcon), "btnIconClear");
    iconRow->addWidget(imgIcon, 1);
    iconRow->addWidget(btnIconSelect);
    iconRow->addWidget(btnIconClear);
    form->addRow(ToQString(_("Icon:")), pnlIcon);

    vleAttributes = named(new QTableWidget(0, 2, this), "vleAttributes");
    vleAttributes->setHorizontalHeaderLabels({ToQString(_("Attribute")), ToQString(_("Value"))});
    vleAttributes->horizontalHeader()->setStretchLastSection(true);
    vleAttributes->verticalHeader()->hide();
    // Only the value column gets the combo box; AddAttributeRow makes the name cells read-only.
    vleAttributes->setItemDelegateForColumn(1, new TAttributeValueDelegate(this));
    layout->addWidget(vleAttributes, 1);
}

TGeneralEditPlaylistItemPageForm::~TGeneralEditPlaylistItemPageForm() {
    // This runs however the dialog ended, so newly mixed custom colours are kept even when the
    // edits to the item are dropped.
    WriteCustomColors(Instance());
}

std::string TGeneralEditPlaylistItemPageForm::GetClassDescription() { return _("General"); }

bool TGeneralEditPlaylistItemPageForm::SupportsItem(const TRef<IInterface>& item,
                                                    const TRef<IInterface>&) {
    return static_cast<bool>(item);
}

void TGeneralEditPlaylistItemPageForm::FormCreate() {
    TBaseEditPlaylistItemPageForm::FormCreate();
    // The box's entries must stand in the order of TPlaylistItemType, because LoadItem and
    // SaveItem convert between index and type by a plain cast.
    FillItemTypeComboBox(*cbItemType);
    // Each line is an attribute's name with its suggested values, such as "Mood=calm;lively".
    // Lines without a name are skipped, and without a configuration the list stays empty.
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        if (TRef<IStrings> lines = config->ReadSectionValues("gui", "Attributes"))
            for (int32_t i = 0; i < lines->GetCount(); ++i)
                if (!lines->GetName(i).empty())
                    m_configuredAttributes.emplace_back(lines->GetName(i),
                                                        lines->GetValueFromIndex(i));
    ReadCustomColors(Instance());
    // The Shift state of the last key press anywhere on the page decides how a picture is kept.
    installEventFilter(this);
    // The search is recursive, so the buttons inside pnlIcon are included. Widgets made later,
    // such as the attribute editors, don't get the filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    connect(edTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_loading && Item())
            Item()->SetTitle(FromQString(text));
    });
    // textChanged also fires for setPlainText. Without the m_loading check, LoadItem would write
    // the artists back to the item while it fills the page.
    connect(memArtists, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading && Item())
            Item()->GetArtists()->SetText(FromQString(memArtists->toPlainText()));
    });
    // Leaving the field only tidies its text; the item gets the duration in SaveItem.
    connect(edDuration, &QLineEdit::editingFinished, this, [this] { DurationExit(); });
    connect(btnColorSelect, &QPushButton::clicked, this, [this] { ColorSelectClick(); });
    connect(btnColorClear, &QPushButton::clicked, this, [this] { ColorClearClick(); });
    connect(btnIconSelect, &QPushButton::clicked, this, [this] { IconSelectClick(); });
    connect(btnIconClear, &QPushButton::clicked, this, [this] { IconClearClick(); });
}

bool TGeneralEditPlaylistItemPageForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        m_lastKeyModifiers = key->modifiers();
        if (key->key() == Qt::Key_Shift) // some platforms report the modifier after its own press
            m_lastKeyModifiers |= Qt::ShiftModifier;
    }
    // The key is only noted and then passed on, so typing in the fields works as usual.
    return TBaseEditPlaylistItemPageForm::eventFilter(watched, event);
}

void TGeneralEditPlaylistItemPageForm::LoadItem() {
    // Item() must be set before this call, as the item is used without a null check.
    TRef<IPlaylistItem> item = Item();
    m_loading = true;
    edTitle->setText(ToQString(item->GetTitle()));
    memArtists->setPlainText(ToQString(ArtistsText(item)));
    cbItemType->setCurrentIndex(static_cast<int>(item->GetItemType()));
    // The field shows whole seconds, so 185.6 appears as "00:03:06". The text is remembered so
    // that SaveItem can tell the user's edit from this rounding.
    m_loadedDuration = FormatTimeValue("hh:nn:ss", false, std::round(item->GetDuration()));
    edDuration->setText(ToQString(m_loadedDuration));
    edDuration->setEnabled(item->GetCapabilities().Contains(picEditDuration));
    edEndType->setText(ToQString(item->GetEndType()));
    edDatabaseID->setText(ToQString(item->GetDatabaseID()));
    edExternalID->setText(ToQString(item->GetExternalID()));
    memComment->setPlainText(ToQString(item->GetComment()));
    edURL->setEnabled(true);
    // SaveItem tests the kinds in the same order, and the two must stay alike: an item supporting
    // more than one of these interfaces would otherwise be shown one value and have another
    // overwritten.
    if (auto file = Supports<IFilePlaylistItem>(item)) {
        lblURL->setText(ToQString(_("File Name/URL:")));
        edURL->setText(ToQString(file->GetFilename()));
    } else if (auto url = Supports<IURLPlaylistItem>(item)) {
        lblURL->setText(ToQString(_("URL:")));
        edURL->setText(ToQString(url->GetURL()));
    } else if (auto command = Supports<ICommandPlaylistItem>(item)) {
        lblURL->setText(ToQString(_("Command:")));
        edURL->setText(ToQString(command->GetCommand()));
    } else {
        lblURL->setText(ToQString(_("URL:")));
        edURL->clear();
        // An item of none of these kinds has no location to edit. The field is enabled again
        // above, since the page may have shown such an item before.
        edURL->setEnabled(false);
    }
    ShowColor(item->GetColored(), ColorToQColor(item->GetColor()));
    // The exception must not leave this method: the attributes would stay unfilled and m_loading
    // would stay set, which blocks the title and artists handlers.
    try {
        ShowIcon();
    } catch (const std::exception&) {
        imgIcon->setText(ToQString(_("(not readable)")));
    }
    vleAttributes->setRowCount(0);
    {
        // The item's own attributes come first, then the configured ones it lacks, with an empty
        // value. An item with "Mood=calm" and "Mood" and "Genre" configured gives the rows Mood,
        // with "calm", and Genre, left blank to be filled in.
        TRef<IStrings> attributes = item->GetAttributes();
        for (int32_t i = 0; i < attributes->GetCount(); ++i)
            AddAttributeRow(attributes->GetName(i), attributes->GetValueFromIndex(i));
        for (const auto& [name, values] : m_configuredAttributes)
            if (attributes->IndexOfName(name) < 0)
                AddAttributeRow(name, "");
    }
    m_loading = false;
}

void TGeneralEditPlaylistItemPageForm::AddAttributeRow(const std::string& name,
                                                       const std::string& value) {
    const int row = vleAttributes->rowCount();
    vleAttributes->insertRow(row);
    auto* nameCell = new QTableWidgetItem(ToQString(name));
    // Names are fixed; only the value beside them can be edited.
    nameCell->setFlags(nameCell->flags() & ~Qt::ItemIsEditable);
    vleAttributes->setItem(row, 0, nameCell);
    vleAttributes->setItem(row, 1, new QTableWidgetItem(ToQString(value)));
}

// Puts the current value first and then the configured ones, without duplicates or empty parts.
// With "calm" as the current value and "calm; lively ;;sad" configured, the list is calm, lively,
// sad.
std::vector<std::string>
TGeneralEditPlaylistItemPageForm::AttributePickList(const std::string& name,
                                                    const std::string& current) const {
    std::vector<std::string> list;
    if (!current.empty())
        list.push_back(current);
    static const QRegularExpression separator(QStringLiteral("\\s*;\\s*"));
    for (const auto& [configured, values] : m_configuredAttributes) {
        if (configured != name)
            continue;
        for (const QString& value : ToQString(values).split(separator, Qt::SkipEmptyParts)) {
            const std::string text = FromQString(value);
            if (std::find(list.begin(), list.end(), text) == list.end())
                list.push_back(text);
        }
    }
    return list;
}

void TGeneralEditPlaylistItemPageForm::DurationExit() {
    // A disabled field belongs to an item whose duration can't be edited, so its text stays as
    // loaded.
    if (!edDuration->isEnabled())
        return;
    TTimeValue duration = 0;
    try {
        duration = ParseDuration(FromQString(edDuration->text()));
    } catch (const std::exception&) {
        duration = 0; // an unreadable text counts as none, and the field shows it
    }
    edDuration->setText(ToQString(FormatTimeValue("hh:nn:ss", false, std::round(duration))));
}

void TGeneralEditPlaylistItemPageForm::ItemChanged(int32_t changes) {
    // Only a change with bit 0 set is handled, and only the duration is read again, so edits in
    // the other fields survive.
    if (!(changes & 1) || !Item())
        return;
    // The remembered text moves along with the field. Otherwise SaveItem would take the new
    // duration for the user's edit and store its rounded value.
    m_loadedDuration = FormatTimeValue("hh:nn:ss", false, std::round(Item()->GetDuration()));
    edDuration->setText(ToQString(m_loadedDuration));
}

void TGeneralEditPlaylistItemPageForm::SaveItem() {
    TRef<IPlaylistItem> item = Item();
    if (!item)
        return;
    // The bracket lasts until the method returns, so it encloses all the changes made below.
    TUpdateBracket bracket(item.get());
    // currentIndex is -1 when nothing is selected; that is saved as type 0.
    item->SetItemType(static_cast<TPlaylistItemType>(std::max(0, cbItemType->currentIndex())));
    const std::string durationText = FromQString(edDuration->text());
    // Only an edited text is stored. An item of 185.6 seconds shown as "00:03:06" keeps its 185.6
    // and is not cut to 186 by a mere OK.
    if (edDuration->isEnabled() && durationText != m_loadedDuration) {
        // The text is parsed here again because DurationExit writes nothing to the item. An
        // unreadable text is stored as 0, matching what that method shows.
        TTimeValue duration = 0;
        try {
            duration = ParseDuration(durationText);
        } catch (const std::exception&) {
        }
        item->SetDuration(duration);
    }
    item->SetEndType(FromQString(edEndType->text()));
    item->SetExternalID(FromQString(edExternalID->text()));
    item->SetComment(FromQString(memComment->toPlainText()));
    const std::string location = FromQString(edURL->text());
    if (auto file = Supports<IFilePlaylistItem>(item))
        file->SetFilename(location);
    else if (auto url = Supports<IURLPlaylistItem>(item))
        url->SetURL(location);
    else if (auto command = Supports<ICommandPlaylistItem>(item))
        command->SetCommand(location);
    item->SetColored(m_colored);
    // Without a colour only the flag is cleared, and the item's former colour value is left alone.
    if (m_colored)
        item->SetColor(QColorToColor(m_color));
    TRef<IStrings> attributes = item->GetAttributes();
    // The list is rebuilt from the table, so blanking a value removes the attribute, and
    // configured rows that were never filled in don't reach the item.
    attributes->Clear();
    for (int row = 0; row < vleAttributes->rowCount(); ++row) {
        const QTableWidgetItem* name = vleAttributes->item(row, 0);
        const QTableWidgetItem* value = vleAttributes->item(row, 1);
        if (name && value && !value->text().isEmpty())
            attributes->Add(FromQString(name->text()) + "=" + FromQString(value->text()));
    }
}

// --- Colour

void TGeneralEditPlaylistItemPageForm::ShowColor(bool colored, const QColor& color) {
    // These two members hold the choice until SaveItem; the item itself is not touched here.
    m_colored = colored;
    m_color = color;
    QPalette palette = pnlColor->palette();
    if (colored) {
        palette.setColor(QPalette::Window, color);
        pnlColor->setText(QString());
    } else {
        // The palette is a copy of the label's own and may still hold the previous colour, so the
        // background has to be set back explicitly.
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        pnlColor->setText(ToQString(_("(not set)")));
    }
    pnlColor->setPalette(palette);
    btnColorClear->setEnabled(colored);
}

void TGeneralEditPlaylistItemPageForm::ColorSelectClick() {
    // Without a colour the dialog starts at white, since m_color is then not a valid choice.
    cdColor->setCurrentColor(m_colored ? m_color : QColor(Qt::white));
    if (cdColor->exec() != QDialog::Accepted)
        return;
    ShowColor(true, cdColor->currentColor());
}

void TGeneralEditPlaylistItemPageForm::ColorClearClick() { ShowColor(false, QColor()); }

// --- Icon

void TGeneralEditPlaylistItemPageForm::ShowIcon() {
    TRef<IPlaylistItem> item = Item();
    // The file name alone decides whether there is an icon, so embedded data must come with a name
    // as well.
    const bool hasIcon = item && !item->GetIconFilename().empty();
    // The button and the empty picture are set before loading. If LoadItemIcon throws, no old
    // picture is left on show and the unreadable icon can still be cleared.
    btnIconClear->setEnabled(hasIcon);
    imgIcon->setPixmap(QPixmap());
    if (!hasIcon) {
        imgIcon->setText(ToQString(_("(not set)")));
        return;
    }
    const QImage image = LoadItemIcon(item);
    imgIcon->setText(QString());
    // The picture is fitted into 90 by 32 with its proportions kept: 256 by 256 becomes 32 by 32,
    // and 180 by 32 becomes 90 by 16. Smaller pictures are enlarged.
    imgIcon->setPixmap(QPixmap::fromImage(
        image.scaled(imgIcon->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TGeneralEditPlaylistItemPageForm::IconSelectClick() {
    TRef<IPlaylistItem> item = Item();
    if (!item)
        return;
    // Shift at the last key press means that the picture is stored in the item; otherwise the item
    // only refers to the file.
    const bool embed = m_lastKeyModifiers & Qt::ShiftModifier;
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QStringList filters = {ToQString(_("Pictures")) + " (" + patterns.join(' ') + ")",
                                 ToQString(_("All files")) + " (*)"};
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string folder = config ? GetDefaultDirectory(*config, ddSelectIcon, "") : "";
    std::string fileName;
    if (!RunEditorFileDialog(this, "opdIcon", _("Select Icon"), false, filters, folder, fileName))
        return;
    // The folder is remembered as soon as a file is chosen, even if its picture then turns out to
    // be unreadable.
    if (config)
        SetDefaultDirectory(*config, ddSelectIcon,
                            std::filesystem::path(fileName).parent_path().string());
    // The picture is read before the item changes, so one that cannot be shown changes nothing.
    QImageReader reader(ToQString(fileName));
    QImage probe;
    if (!reader.read(&probe)) {
        ShowEditorError(Format(_("Cannot read picture \"%s\": %s"), fileName.c_str(),
                               FromQString(reader.errorString()).c_str()));
        return;
    }
    {
        TUpdateBracket bracket(item.get());
        if (embed) {
            item->GetIconData()->LoadFromFile(fileName);
            // For an embedded picture the bare name is enough, "logo.png" for "/pics/logo.png",
            // because LoadItemIcon takes just the format from it.
            item->SetIconFilename(std::filesystem::path(fileName).filename().string());
        } else {
            // Old embedded data has to go, since LoadItemIcon prefers it to the file and would go
            // on showing the former picture.
            item->GetIconData()->Clear();
            item->SetIconFilename(fileName);
        }
    }
    try {
        // This loads the picture again, now from the item, so it can still fail although the probe
        // succeeded.
        ShowIcon();
    } catch (const std::exception& e) {
        ShowEditorError(e.what());
    }
}

void TGeneralEditPlaylistItemPageForm::IconClearClick() {
    TRef<IPlaylistItem> item = Item();
    if (!item)
        return;
    {
        TUpdateBracket bracket(item.get());
        // Data and name are cleared together inside the bracket. With the name empty, ShowIcon
        // shows "(not set)" and loads nothing, so no exception for an unreadable picture can come
        // from it.
        item->GetIconData()->Clear();
        item->SetIconFilename("");
    }
    ShowIcon();
}

} // namespace kestrova
