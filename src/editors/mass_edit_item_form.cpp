/*
 * Edits a list of playlist items in bulk on a working copy and writes the result back on OK. The
 * constructor copies the list and builds the widgets; FormCreate attaches the view, fills the
 * fields and connects the signals. Each apply button passes a small change function to ApplyToAll,
 * which also enables OK. Cancel only rejects the dialog, so the caller's items stay as they were.
 * OkClick pairs working and original items by index, so it depends on both lists having the same
 * order.
 */
#include "editors/mass_edit_item_form.h"

#include "core/contracts/factory.h"
#include "core/enum_names.h"
#include "core/observable.h"
#include "editors/general_item_page.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/views/text_playlist_tree_view.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <set>

namespace kestrova {
TMassEditItemForm::TMassEditItemForm(QWidget* owner, const TRef<IPlaylist>& items,
                                     const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance), m_items(items) {
    // Filled here and not in FormCreate, which already hands the list to the view and reads it in
    // FillFields.
    m_working = instance->GetFactory()->CreatePlaylist();
    m_working->Copy(TRef<IPersistentList>(items.get()), true);

    setObjectName("MassEditItemForm");
    setWindowTitle(ToQString(_("Mass Edit")));
    resize(640, 560);
    auto* layout = new QVBoxLayout(this);
    pnlPlaylist = new QWidget(this);
    pnlPlaylist->setObjectName("pnlPlaylist");
    // Constructing the layout with the panel as parent installs it, so pnlPlaylist->layout() finds
    // it on the next line and in FormCreate, where the view is added.
    new QVBoxLayout(pnlPlaylist);
    pnlPlaylist->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlPlaylist, 1);

    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    int row = 0;
    // The apply buttons share one caption, so the object name is what tells them apart.
    auto button = [this](const char* name) {
        auto* b = new QPushButton(ToQString(_("Apply")), this);
        b->setObjectName(name);
        return b;
    };
    // row is captured by reference and grows with each call, so the order of the calls is the
    // order on screen.
    auto addRow = [&](const std::string& caption, QWidget* field, QWidget* apply) {
        grid->addWidget(new QLabel(ToQString(caption), this), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(apply, row, 2);
        ++row;
    };
    edTitle = new QLineEdit(this);
    edTitle->setObjectName("edTitle");
    btnApplyTitle = button("btnApplyTitle");
    addRow(_("Title:"), edTitle, btnApplyTitle);
    memArtists = new QPlainTextEdit(this);
    memArtists->setObjectName("memArtists");
    memArtists->setMaximumHeight(50);
    btnApplyArtists = button("btnApplyArtists");
    addRow(_("Artists:"), memArtists, btnApplyArtists);
    edEndType = new QLineEdit(this);
    edEndType->setObjectName("edEndType");
    btnApplyEndType = button("btnApplyEndType");
    addRow(_("End type:"), edEndType, btnApplyEndType);
    cbItemType = new QComboBox(this);
    cbItemType->setObjectName("cbItemType");
    btnApplyType = button("btnApplyType");
    addRow(_("Type:"), cbItemType, btnApplyType);
    memComment = new QPlainTextEdit(this);
    memComment->setObjectName("memComment");
    memComment->setMaximumHeight(50);
    btnApplyComment = button("btnApplyComment");
    addRow(_("Comment:"), memComment, btnApplyComment);

    auto* attribute = new QWidget(this);
    auto* attributeRow = new QHBoxLayout(attribute);
    attributeRow->setContentsMargins(0, 0, 0, 0);
    cbAttributeName = new QComboBox(attribute);
    cbAttributeName->setObjectName("cbAttributeName");
    // Editable, so that a name none of the items has yet can be typed; the list only offers the
    // names found by FillFields.
    cbAttributeName->setEditable(true);
    cbAttributeValue = new QComboBox(attribute);
    cbAttributeValue->setObjectName("cbAttributeValue");
    cbAttributeValue->setEditable(true);
    attributeRow->addWidget(cbAttributeName, 1);
    attributeRow->addWidget(new QLabel(QStringLiteral("="), attribute));
    attributeRow->addWidget(cbAttributeValue, 1);
    btnApplyAttribute = button("btnApplyAttribute");
    addRow(_("Attribute:"), attribute, btnApplyAttribute);

    auto* color = new QWidget(this);
    auto* colorRow = new QHBoxLayout(color);
    colorRow->setContentsMargins(0, 0, 0, 0);
    shColor = new QPushButton(color);
    shColor->setObjectName("shColor");
    shColor->setFlat(true);
    // Most styles do not paint the background of a flat button. Auto fill is what makes the
    // palette's Button colour, set in ShowShapeColor, visible.
    shColor->setAutoFillBackground(true);
    shColor->setMinimumWidth(80);
    btnResetColor = new QPushButton(ToQString(_("Reset")), color);
    btnResetColor->setObjectName("btnResetColor");
    colorRow->addWidget(shColor, 1);
    colorRow->addWidget(btnResetColor);
    btnApplyColor = button("btnApplyColor");
    addRow(_("Color:"), color, btnApplyColor);
    cdColor = new QColorDialog(this);
    cdColor->setObjectName("cdColor");
    cdColor->setOption(QColorDialog::DontUseNativeDialog);

    auto* amplification = new QWidget(this);
    auto* amplificationRow = new QHBoxLayout(amplification);
    amplificationRow->setContentsMargins(0, 0, 0, 0);
    amplificationRow->setSpacing(0);
    edAmplification = new QLineEdit(QStringLiteral("0"), amplification);
    edAmplification->setObjectName("edAmplification");
    edAmplification->setMaximumWidth(70);
    udAmplification = new QSpinBox(amplification);
    udAmplification->setObjectName("udAmplification");
    udAmplification->setRange(-60, 30);
    // So narrow that little more than the arrows shows; the text is in edAmplification beside it.
    udAmplification->setFixedWidth(20);
    amplificationRow->addWidget(edAmplification);
    amplificationRow->addWidget(udAmplification);
    amplificationRow->addWidget(new QLabel(QStringLiteral(" dB"), amplification));
    amplificationRow->addStretch(1);
    btnApplyAmplfication = button("btnApplyAmplfication");
    addRow(_("Amplification:"), amplification, btnApplyAmplfication);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOK = new QPushButton(ToQString(_("OK")), this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton(ToQString(_("Cancel")), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
}

TMassEditItemForm::~TMassEditItemForm() {
    WriteCustomColors(Instance());
    // The child widgets are destroyed after this form's own members, so the view is detached while
    // m_working still exists. m_view is null if FormCreate never ran.
    if (m_view)
        m_view->SetList(nullptr);
}

void TMassEditItemForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    m_view = new TTextPlaylistTreeView(pnlPlaylist, Instance());
    m_view->setObjectName("MassEditView");
    m_view->SetOptions(TTextPlaylistTreeView::kOptionSortGlyphs |
                       TTextPlaylistTreeView::kOptionProperties);
    m_view->SetReadOnly(true);
    m_view->SetList(TRef<IBaseList>(m_working.get()));
    pnlPlaylist->layout()->addWidget(m_view);
    // The entries follow the enum's order, so a combo index equals the TPlaylistItemType value.
    // FillFields and the type's apply handler cast between the two, and FillFields needs the
    // entries in place to select one.
    for (size_t i = 0; i < EnumCount<TPlaylistItemType>(); ++i)
        cbItemType->addItem(ToQString(PlaylistItemTypeCaption(static_cast<TPlaylistItemType>(i))));
    ReadCustomColors(Instance());
    FillFields();
    ShowShapeColor(false, QColor());
    // Nothing has been applied yet; the first ApplyToAll switches the button on.
    btnOK->setEnabled(false);

    connect(btnApplyTitle, &QPushButton::clicked, this, [this] {
        // An empty field is applied like any other text: if the titles differ, FillFields leaves
        // the field blank, and Apply then blanks the title of every item.
        const std::string title = FromQString(edTitle->text());
        ApplyToAll([&](const TRef<IPlaylistItem>& item) { item->SetTitle(title); });
    });
    connect(btnApplyArtists, &QPushButton::clicked, this, [this] {
        const std::string text = FromQString(memArtists->toPlainText());
        ApplyToAll([&](const TRef<IPlaylistItem>& item) { item->GetArtists()->SetText(text); });
    });
    connect(btnApplyEndType, &QPushButton::clicked, this, [this] {
        const std::string endType = FromQString(edEndType->text());
        ApplyToAll([&](const TRef<IPlaylistItem>& item) { item->SetEndType(endType); });
    });
    connect(btnApplyType, &QPushButton::clicked, this, [this] {
        // With nothing selected the index is -1, which max turns into 0, the first enum value.
        const auto type = static_cast<TPlaylistItemType>(std::max(0, cbItemType->currentIndex()));
        ApplyToAll([&](const TRef<IPlaylistItem>& item) { item->SetItemType(type); });
    });
    connect(btnApplyComment, &QPushButton::clicked, this, [this] {
        const std::string comment = FromQString(memComment->toPlainText());
        ApplyToAll([&](const TRef<IPlaylistItem>& item) { item->SetComment(comment); });
    });
    connect(btnApplyAttribute, &QPushButton::clicked, this, [this] {
        const std::string name = FromQString(cbAttributeName->currentText());
        const std::string value = FromQString(cbAttributeValue->currentText());
        // AttributeNameChange already disables the button for an empty name; this keeps a nameless
        // attribute out even if the handler runs anyway.
        if (name.empty())
            return;
        ApplyToAll([&](const TRef<IPlaylistItem>& item) {
            item->GetAttributes()->SetValue(name, value);
        });
    });
    connect(shColor, &QPushButton::clicked, this, [this] { ShapeClick(); });
    connect(btnResetColor, &QPushButton::clicked, this,
            [this] { ShowShapeColor(false, QColor()); });
    connect(btnApplyColor, &QPushButton::clicked, this, [this] {
        // Flag and colour are copied before the loop. With no colour chosen only the flag is
        // cleared, and this handler leaves the colour stored in the item alone.
        const bool colored = m_colored;
        const TColor color = QColorToColor(m_color);
        ApplyToAll([&](const TRef<IPlaylistItem>& item) {
            item->SetColored(colored);
            if (colored)
                item->SetColor(color);
        });
    });
    connect(udAmplification, &QSpinBox::valueChanged, this,
            [this](int value) { edAmplification->setText(QString::number(value)); });
    // The text is rewritten from the spin box in either case. Typing 40 is clamped to 30 and shown
    // as 30; typing 2.5 or letters fails in toInt and brings back the last good value. The rewrite
    // can't be left to valueChanged, which stays silent when the clamped value equals the old one.
    connect(edAmplification, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int value = edAmplification->text().trimmed().toInt(&ok);
        if (ok)
            udAmplification->setValue(value);
        edAmplification->setText(QString::number(udAmplification->value()));
    });
    connect(btnApplyAmplfication, &QPushButton::clicked, this, [this] {
        const auto amplification = static_cast<float>(udAmplification->value());
        ApplyToAll([&](const TRef<IPlaylistItem>& item) {
            // Items that are not playable are passed over, so a mixed list can still be edited in
            // one go.
            if (item->IsPlayable())
                item->SetAmplification(amplification);
        });
    });
    connect(cbAttributeName, &QComboBox::currentTextChanged, this,
            [this] { AttributeNameChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// The first item seeds the fields and every later item that differs clears the field concerned.
// Titles A, A, B leave "A" after the second item and an empty field after the third. Only the
// first item writes text, so a cleared field stays empty. An empty list leaves these fields
// untouched but still resets the attribute boxes.
void TMassEditItemForm::FillFields() {
    const int32_t count = m_working->GetCount();
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        TRef<IPlaylistItem> item = m_working->GetItem(i);
        if (i == 0) {
            edTitle->setText(ToQString(item->GetTitle()));
            memArtists->setPlainText(ToQString(ArtistsText(item)));
            edEndType->setText(ToQString(item->GetEndType()));
            cbItemType->setCurrentIndex(static_cast<int>(item->GetItemType()));
        } else {
            if (FromQString(edTitle->text()) != item->GetTitle())
                edTitle->clear();
            if (FromQString(memArtists->toPlainText()) != ArtistsText(item))
                memArtists->clear();
            if (FromQString(edEndType->text()) != item->GetEndType())
                edEndType->clear();
            // Differing types end on the pitUnknown entry; later items can only select it again,
            // so the result does not depend on what follows.
            if (cbItemType->currentIndex() != static_cast<int>(item->GetItemType()))
                cbItemType->setCurrentIndex(static_cast<int>(pitUnknown));
        }
        TRef<IStrings> attributes = item->GetAttributes();
        // Entries without a name are left out. The set merges names shared by several items and
        // gives the combo box a sorted list.
        for (int32_t a = 0; a < attributes->GetCount(); ++a)
            if (!attributes->GetName(a).empty())
                names.insert(attributes->GetName(a));
    }
    // Refilling the box changes its current text several times. Signals are held back so that no
    // listener reacts to these steps, and the direct call at the end updates the value list and
    // the button once.
    cbAttributeName->blockSignals(true);
    cbAttributeName->clear();
    for (const std::string& name : names)
        cbAttributeName->addItem(ToQString(name));
    // Adding to an empty combo box selects its first entry, so index and text are reset to start
    // without a name.
    cbAttributeName->setCurrentIndex(-1);
    cbAttributeName->setEditText(QString());
    cbAttributeName->blockSignals(false);
    AttributeNameChange();
}

void TMassEditItemForm::AttributeNameChange() {
    const std::string name = FromQString(cbAttributeName->currentText());
    // Cleared before the early return, so that an empty name leaves no values of the previous name
    // behind.
    cbAttributeValue->clear();
    btnApplyAttribute->setEnabled(!name.empty());
    if (name.empty())
        return;
    // The values are collected from the working copies on each change of the name, so a value
    // applied earlier in the dialog is offered too.
    std::set<std::string> values;
    for (int32_t i = 0; i < m_working->GetCount(); ++i) {
        TRef<IStrings> attributes = m_working->GetItem(i)->GetAttributes();
        // Only items that have the attribute contribute, which keeps a missing attribute apart
        // from one whose value is empty.
        if (attributes->IndexOfName(name) >= 0)
            values.insert(attributes->GetValue(name));
    }
    for (const std::string& value : values)
        cbAttributeValue->addItem(ToQString(value));
    // The first value added was selected by itself; blanking the text makes the user pick or type
    // one. The apply handler reads currentText, which in an editable box is this text.
    cbAttributeValue->setEditText(QString());
}

// Changes m_colored, m_color, the button's look and the Reset button together, so the colour
// should be set through here. Without a colour the button takes the palette's Window colour and
// shows "(none)" instead.
void TMassEditItemForm::ShowShapeColor(bool colored, const QColor& color) {
    m_colored = colored;
    m_color = color;
    QPalette palette = shColor->palette();
    palette.setColor(QPalette::Button, colored ? color : palette.color(QPalette::Window));
    shColor->setPalette(palette);
    shColor->setText(colored ? QString() : ToQString(_("(none)")));
    btnResetColor->setEnabled(colored);
}

void TMassEditItemForm::ShapeClick() {
    // Starts on white when no colour is set, because m_color is invalid then. Cancelling the
    // dialog leaves the previous state.
    cdColor->setCurrentColor(m_colored ? m_color : QColor(Qt::white));
    if (cdColor->exec() == QDialog::Accepted)
        ShowShapeColor(true, cdColor->currentColor());
}

void TMassEditItemForm::ApplyToAll(const std::function<void(const TRef<IPlaylistItem>&)>& change) {
    {
        TUpdateBracket bracket(m_working.get());
        // If change throws, OK keeps its state, but the items already visited in the working list
        // keep their new value.
        for (int32_t i = 0; i < m_working->GetCount(); ++i)
            change(m_working->GetItem(i));
    }
    btnOK->setEnabled(true);
}

void TMassEditItemForm::OkClick() {
    {
        TUpdateBracket bracket(m_items.get());
        // The smaller count bounds the loop, in case the caller's list has changed its length
        // since it was copied. With 5 originals and 4 copies, items 0 to 3 are assigned and the
        // last one is left alone.
        const int32_t count = std::min(m_items->GetCount(), m_working->GetCount());
        // The caller's item objects stay in the list and are assigned to, not replaced. This runs
        // for each pair, whether or not an apply button changed it.
        for (int32_t i = 0; i < count; ++i)
            m_items->GetItem(i)->Assign(TRef<IPersistentListItem>(m_working->GetItem(i).get()));
    }
    // Closes the dialog only after the inner scope has ended the list's update.
    accept();
}

} // namespace kestrova
