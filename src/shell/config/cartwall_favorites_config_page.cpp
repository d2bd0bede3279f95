/*
 * Keeps the favourites as the texts of a list widget, with no second table beside it: adding,
 * deleting and swapping change the items, and SaveConfig reads the result from them. A drag
 * carries a short token naming the list and the row, which the drop handlers check through
 * DraggedRow before accepting it. FormCreate appends the stored entries to a list it expects to be
 * empty, and SaveConfig numbers them afresh from 0.
 */
#include "shell/config/cartwall_favorites_config_page.h"

#include "core/contracts/configuration.h"
#include "gui/qt_text.h"
#include "window/cart_set_file.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kestrova {

namespace {

const char* const kCartwallFavoritesSection = "Cartwall Favorites";
const char* const kCartwallFavoritesDragFormat = "application/x-kestrova-cartwall-favorite";

} // namespace

TCartwallFavoritesList::TCartwallFavoritesList(QWidget* parent) : QListWidget(parent) {
    // Several entries can be marked for deletion, though a drag carries a single row.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// Only the private format is named, in place of the widget's stock item format.
QStringList TCartwallFavoritesList::mimeTypes() const { return {kCartwallFavoritesDragFormat}; }

QMimeData* TCartwallFavoritesList::mimeData(const QList<QListWidgetItem*>& items) const {
    // With several entries selected, the first one given is dragged. With neither an item nor a
    // current row the value is -1, which DraggedRow refuses.
    const int dragged = items.isEmpty() ? currentRow() : row(items.first());
    return DragData(dragged);
}

QMimeData* TCartwallFavoritesList::DragData(int dragged) const {
    auto* data = new QMimeData();
    // The token is the list's address and the row, parted by a colon: "5000:3" means row 3 of the
    // list at address 5000.
    data->setData(kCartwallFavoritesDragFormat,
                  QByteArray::number(reinterpret_cast<quintptr>(this)) + ":" +
                      QByteArray::number(dragged));
    return data;
}

int TCartwallFavoritesList::DraggedRow(const QMimeData* data) const {
    if (!data || !data->hasFormat(kCartwallFavoritesDragFormat))
        return -1;
    const QList<QByteArray> parts = data->data(kCartwallFavoritesDragFormat).split(':');
    // The address is only compared as text and never turned back into a pointer, so a token from
    // another list or process is simply refused.
    if (parts.size() != 2 || parts[0] != QByteArray::number(reinterpret_cast<quintptr>(this)))
        return -1;
    bool ok = false;
    const int dragged = parts[1].toInt(&ok);
    // The row must still exist, as dropEvent uses it to fetch the item.
    return ok && dragged >= 0 && dragged < count() ? dragged : -1;
}

void TCartwallFavoritesList::dragEnterEvent(QDragEnterEvent* event) {
    if (DraggedRow(event->mimeData()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCartwallFavoritesList::dragMoveEvent(QDragMoveEvent* event) {
    // Empty space below the entries is refused too, because a swap needs a target.
    if (DraggedRow(event->mimeData()) >= 0 && itemAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCartwallFavoritesList::dropEvent(QDropEvent* event) {
    QListWidgetItem* target = itemAt(event->position().toPoint());
    const int dragged = DraggedRow(event->mimeData());
    if (!target || dragged < 0) {
        event->ignore();
        return;
    }
    // The list moves nothing itself: the two texts change places.
    event->setDropAction(Qt::IgnoreAction);
    // After a move the drag's source would delete the dragged row; reporting IgnoreAction keeps
    // both rows in place.
    event->accept();
    const int targetRow = row(target);
    // An entry dropped on itself is only selected. Otherwise the rows between keep their places:
    // dragging A onto C in A, B, C, D gives C, B, A, D.
    if (targetRow != dragged) {
        QListWidgetItem* source = item(dragged);
        const QString text = source->text();
        source->setText(target->text());
        target->setText(text);
    }
    // In extended selection, setting the current row adds to what is marked, so the old selection
    // has to go first.
    clearSelection();
    setCurrentRow(targetRow);
}

TCartwallFavoritesConfigPageForm::TCartwallFavoritesConfigPageForm(QWidget* owner,
                                                                   const TInstanceRef& instance,
                                                                   bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QVBoxLayout(pnlMain);
    lbFavorites = new TCartwallFavoritesList(pnlMain);
    lbFavorites->setObjectName("lbFavorites");
    layout->addWidget(lbFavorites, 1);
    auto* buttons = new QHBoxLayout();
    btnAdd = new QPushButton(ToQString(_("Add...")), pnlMain);
    btnAdd->setObjectName("btnAdd");
    btnAddFolder = new QPushButton(ToQString(_("Add folder...")), pnlMain);
    btnAddFolder->setObjectName("btnAddFolder");
    btnDelete = new QPushButton(ToQString(_("Delete")), pnlMain);
    btnDelete->setObjectName("btnDelete");
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnAddFolder);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnAddFolder, &QPushButton::clicked, this, [this] { btnAddFolderClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });
}

std::string TCartwallFavoritesConfigPageForm::GetPagePath() {
    return _("Cartwall") + "\\" + _("Favorites");
}

void TCartwallFavoritesConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    TRef<IConfiguration> config = Instance()->GetConfig();
    TRef<IStrings> values = config->ReadSectionValues(ccGUI, kCartwallFavoritesSection);
    // Reads Item0, Item1 and so on up to the first missing number, so the keys must have no gaps.
    // The test is for the name, so an entry with an empty value does not end the loop.
    for (int i = 0;; ++i) {
        const std::string key = Format("Item%d", i);
        if (!values || values->IndexOfName(key) < 0)
            break;
        AddEntry(values->GetValue(key));
    }
}

void TCartwallFavoritesConfigPageForm::AddEntry(const std::string& fileOrFolder) {
    lbFavorites->addItem(ToQString(fileOrFolder));
}

void TCartwallFavoritesConfigPageForm::DeleteSelected() {
    // Deleting an item also takes it out of its list widget. selectedItems returns a separate
    // list, so the deletions don't disturb the loop over it.
    qDeleteAll(lbFavorites->selectedItems());
}

void TCartwallFavoritesConfigPageForm::btnAddClick() {
    const QString file = QFileDialog::getOpenFileName(
        this, ToQString(_("Add")), {},
        ToQString(_("Cart sets")) + QStringLiteral(" (*%1)").arg(kCartSetExtension));
    // A cancelled dialog returns an empty path and adds nothing.
    if (!file.isEmpty())
        AddEntry(FromQString(file));
}

void TCartwallFavoritesConfigPageForm::btnAddFolderClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, ToQString(_("Add folder")),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (!folder.isEmpty())
        AddEntry(FromQString(folder));
}

void TCartwallFavoritesConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Erased first because fewer entries may be written than before: going from five to three
    // would leave Item3 and Item4 behind, and FormCreate would read them back.
    config->EraseSection(ccGUI, kCartwallFavoritesSection);
    for (int i = 0; i < lbFavorites->count(); ++i)
        config->WriteString(ccGUI, kCartwallFavoritesSection, Format("Item%d", i),
                            FromQString(lbFavorites->item(i)->text()));
}

} // namespace kestrova
