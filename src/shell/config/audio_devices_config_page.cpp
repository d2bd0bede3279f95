/*
 * Builds a two-column tree from the device configuration's nodes and lets the device column be
 * edited through a combo box made by the delegate. The node table, the device cells and the index
 * stored in each row share one numbering, so a row, its editor and its resolved device meet at the
 * same index. A choice goes into a working list, after which all nodes are resolved again and
 * redrawn, since one node may be the default of others. FormCreate has to run first, because it
 * fetches the device configuration and the working lists that the other methods use.
 */
#include "shell/config/audio_devices_config_page.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/message_queue.h"
#include "core/strings_adapter.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Holds a row's index into the node table, or -1 for a group row.
constexpr int kAudioDevicesNodeRole = Qt::UserRole + 1;

// These are section names in the stored configuration, so they are not translated.
const char* AudioDevicesSection(TAudioDeviceType type) {
    return type == adtPlayback ? "Playback" : "Recording";
}

} // namespace

// The page is the delegate's parent and deletes it, as a view does not take ownership of its
// delegate.
TDeviceConfigEditLink::TDeviceConfigEditLink(TAudioDevicesConfigPageForm& page)
    : QStyledItemDelegate(&page), m_page(page) {}

QWidget* TDeviceConfigEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    // A null editor tells the view that the cell can't be edited: group rows and the name column
    // end here.
    const int nodeIndex = m_page.NodeIndexOf(index);
    if (nodeIndex < 0 || index.column() != 1)
        return nullptr;
    auto* box = new QComboBox(parent);
    box->setObjectName("cbDevice");
    // Entry 0 carries an empty ID, which ResolveNode takes as no assignment and so goes on to the
    // node's default.
    box->addItem(ToQString(_("(not set)")), QString());
    // The widest text sets the width of the popup list, so long device names stay readable in a
    // narrow column.
    int widest = box->fontMetrics().horizontalAdvance(box->itemText(0));
    for (const auto& [id, name] : m_page.DevicesFor(m_page.Nodes()[nodeIndex])) {
        box->addItem(ToQString(name), ToQString(id));
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(ToQString(name)));
    }
    box->view()->setMinimumWidth(widest + 8);
    // A choice takes effect at once, not when the editor closes.
    connect(box, &QComboBox::activated, box, [this, box, nodeIndex](int entry) {
        // The editor keeps the index it was opened with; SetAssignment ignores one that is outside
        // the node table.
        m_page.SetAssignment(nodeIndex, FromQString(box->itemData(entry).toString()));
    });
    return box;
}

void TDeviceConfigEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const int nodeIndex = m_page.NodeIndexOf(index);
    if (nodeIndex < 0)
        return;
    const std::string current = m_page.Assignment(m_page.Nodes()[nodeIndex]);
    // An assigned ID that is not among the offered devices makes findData return -1 and is shown
    // as entry 0. The working list still holds that ID until the user picks an entry.
    const int entry = current.empty() ? 0 : box->findData(ToQString(current));
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(entry < 0 ? 0 : entry);
}

// The inherited version would copy the combo box's text into the cell on closing, so "(not set)"
// would replace the inherited device name that ShowResolved put there.
void TDeviceConfigEditLink::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // The page shows the node's resolved device itself.
}

void TDeviceConfigEditLink::updateEditorGeometry(QWidget* editor,
                                                 const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

TAudioDevicesConfigPageForm::TAudioDevicesConfigPageForm(QWidget* owner,
                                                         const TInstanceRef& instance, bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QVBoxLayout(pnlMain);
    vtDevices = new QTreeView(pnlMain);
    vtDevices->setObjectName("vtDevices");
    Model = new QStandardItemModel(0, 2, this);
    Model->setHorizontalHeaderLabels({ToQString(_("Output/Input")), ToQString(_("Device"))});
    vtDevices->setModel(Model);
    vtDevices->setItemDelegate(new TDeviceConfigEditLink(*this));
    // The view opens no editor by itself; the handler connected in FormCreate calls edit()
    // instead.
    vtDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vtDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtDevices->header()->setStretchLastSection(true);
    vtDevices->setColumnWidth(0, 260);
    layout->addWidget(vtDevices);
}

TAudioDevicesConfigPageForm::~TAudioDevicesConfigPageForm() {
    // Ends the observation begun in FormCreate. There is no configuration if FormCreate never ran
    // or got none.
    if (m_config && MessageQueue())
        MessageQueue()->StopObserving(m_config.get());
}

std::string TAudioDevicesConfigPageForm::GetPagePath() { return _("Audio Devices"); }

void TAudioDevicesConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    m_config = Instance()->GetDeviceConfig();
    // The device type is used directly as the array index, so both enum values must lie within 0
    // and 1. Without a device configuration, empty lists take their place and SaveConfig still has
    // something to write.
    for (TAudioDeviceType type : {adtPlayback, adtRecording})
        m_assignments[type] = m_config ? m_config->GetAssignment(type) : TStringsAdapter::Create();
    if (m_config && MessageQueue())
        MessageQueue()->Observe(m_config.get());
    BuildTree();
    // The view gets a new selection model from setModel, so this connection is valid only after
    // the constructor's setModel call.
    connect(vtDevices->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Group rows have nothing to edit. The cleared index that BuildTree sets ends here
                // as well.
                if (NodeIndexOf(current) < 0)
                    return;
                // After the selection change has been handled. The device cell becomes the
                // current index, so that leaving the row closes its editor.
                const QPersistentModelIndex cell = current.siblingAtColumn(1);
                QTimer::singleShot(0, this, [this, cell] {
                    // A rebuild between the selection change and this call removes the row, which
                    // makes the persistent index invalid.
                    if (!cell.isValid())
                        return;
                    // A click on the name column takes two passes: the first moves the current
                    // index to the device cell, which fires currentChanged again, and the second
                    // finds it there and opens the editor.
                    if (vtDevices->currentIndex() != cell)
                        vtDevices->setCurrentIndex(cell);
                    else
                        vtDevices->edit(cell);
                });
            });
}

void TAudioDevicesConfigPageForm::HandleMessage(const TMessageRef& iMessage) {
    TBaseConfigPageForm::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != "AUDIODEVICECONFIG_CHANGE" || iMessage->GetDataCount() < 1)
        return;
    // The first value is a set of flags, and only a change to the nodes rebuilds the tree. The
    // working lists go by node ID and are not reloaded, so edits not yet applied survive the
    // rebuild.
    if (iMessage->GetData(0).AsLongWord() & cdADCNodes)
        BuildTree();
}

// Brings the two accessors to one list type, so that callers can go by device type alone. Callers
// test the result, as it may be empty.
TRef<IAudioDeviceList> TAudioDevicesConfigPageForm::DeviceList(TAudioDeviceType type) const {
    if (type == adtPlayback)
        return TRef<IAudioDeviceList>(Instance()->GetPlaybackDevices().get());
    return TRef<IAudioDeviceList>(Instance()->GetRecordDevices().get());
}

void TAudioDevicesConfigPageForm::BuildTree() {
    // Leaving the current row first ends an open edit before its row is removed.
    vtDevices->setCurrentIndex({});
    // The model owns the items and deletes them here, so the pointers in m_deviceCells must be
    // dropped along with the rows.
    Model->removeRows(0, Model->rowCount());
    m_nodes.clear();
    m_deviceCells.clear();
    if (!m_config)
        return;
    {
        // The nodes are copied out inside the read bracket, which closes before the tree is built
        // from the copies.
        TReadBracket<IAudioDeviceConfig> bracket(m_config.get());
        for (int32_t i = 0; i < m_config->GetNodeCount(); ++i) {
            TDeviceNode node;
            m_config->GetNode(i, node.DeviceType, node.ID, node.DefaultID, node.ReadablePath,
                              node.FilterGUID);
            m_nodes.push_back(node);
        }
    }
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        // The last level names the node's own row and those before it are groups. A path that
        // splits into Cartwall, Player 1 and PFL gives two nested groups with the row PFL below
        // them, and later paths share those groups.
        const std::vector<std::string> levels = SplitPagePath(m_nodes[i].ReadablePath);
        QStandardItem* parent = Model->invisibleRootItem();
        // Written as level + 1 because size() - 1 would wrap around for an empty path.
        for (size_t level = 0; level + 1 < levels.size(); ++level) {
            QStandardItem* found = nullptr;
            for (int row = 0; row < parent->rowCount() && !found; ++row) {
                QStandardItem* child = parent->child(row, 0);
                // Only group rows qualify, so a node whose name equals a group's never becomes a
                // parent.
                if (child->text() == ToQString(levels[level]) &&
                    child->data(kAudioDevicesNodeRole).toInt() < 0)
                    found = child;
            }
            if (!found) {
                found = new QStandardItem(ToQString(levels[level]));
                found->setData(-1, kAudioDevicesNodeRole);
                found->setEditable(false);
                auto* empty = new QStandardItem();
                empty->setEditable(false);
                parent->appendRow({found, empty});
            }
            parent = found;
        }
        // A node without a readable path appears at the top level under its ID.
        auto* leaf = new QStandardItem(ToQString(levels.empty() ? m_nodes[i].ID : levels.back()));
        leaf->setData(static_cast<int>(i), kAudioDevicesNodeRole);
        leaf->setEditable(false);
        // Unlike the other items this one stays editable, which edit() needs to open the combo
        // box.
        auto* device = new QStandardItem();
        device->setData(static_cast<int>(i), kAudioDevicesNodeRole);
        parent->appendRow({leaf, device});
        // One cell is added per node in node order, so m_deviceCells[i] belongs to m_nodes[i].
        m_deviceCells.push_back(device);
    }
    vtDevices->expandAll();
    ResolveAll();
}

int TAudioDevicesConfigPageForm::NodeIndexOf(const QModelIndex& index) const {
    if (!index.isValid())
        return -1;
    // The index is read from column 0, so both cells of a row give the same answer. A row without
    // the value counts as a group.
    const QVariant value = index.siblingAtColumn(0).data(kAudioDevicesNodeRole);
    return value.isValid() ? value.toInt() : -1;
}

std::string TAudioDevicesConfigPageForm::Assignment(const TDeviceNode& node) const {
    const TRef<IStrings>& list = m_assignments[node.DeviceType];
    return list ? list->GetValue(node.ID) : std::string();
}

void TAudioDevicesConfigPageForm::SetAssignment(int nodeIndex, const std::string& deviceID) {
    if (nodeIndex < 0 || nodeIndex >= static_cast<int>(m_nodes.size()))
        return;
    const TDeviceNode& node = m_nodes[nodeIndex];
    m_assignments[node.DeviceType]->SetValue(node.ID, deviceID);
    // All nodes are resolved again, as others may inherit from this one: a device given to
    // "Cartwall" also shows at each player that defaults to it.
    ResolveAll();
}

std::vector<std::pair<std::string, std::string>>
TAudioDevicesConfigPageForm::DevicesFor(const TDeviceNode& node) const {
    std::vector<std::pair<std::string, std::string>> devices;
    TRef<IAudioDeviceList> list = DeviceList(node.DeviceType);
    for (int32_t i = 0, count = list ? list->GetCount() : 0; i < count; ++i) {
        TRef<IAudioDevice> device = list->GetAudioDevice(i);
        IInterface* supported = nullptr;
        // A result other than 0 means the device lacks the interface the node asks for.
        if (!device || device->QueryInterface(node.FilterGUID, &supported) != 0)
            continue;
        // The query served only as a test, but it hands back a counted reference that has to be
        // released.
        if (supported)
            supported->Release();
        devices.emplace_back(device->GetID(), device->GetDisplayName());
    }
    return devices;
}

void TAudioDevicesConfigPageForm::ResolveAll() {
    // All marks are cleared before the first node is resolved. Otherwise a default reached early
    // would still count as resolved and pass on its old device.
    for (TDeviceNode& node : m_nodes)
        node.Resolved = false;
    for (size_t i = 0; i < m_nodes.size(); ++i)
        ResolveNode(static_cast<int>(i));
    ShowResolved();
}

void TAudioDevicesConfigPageForm::ResolveNode(int index) {
    TDeviceNode& node = m_nodes[index];
    // The node may already have been reached as the default of an earlier one.
    if (node.Resolved)
        return;
    // Marked first, so a default chain that loops ends here.
    node.Resolved = true;
    node.Inherited = true;
    // Cleared before the recursion, so a loop ends in empty values: if A defaults to B and B to A
    // with neither assigned, B copies A's empty result and A then copies B's.
    node.ResolvedID.clear();
    node.ResolvedName.clear();
    TRef<IAudioDeviceList> list = DeviceList(node.DeviceType);
    const std::string assigned = Assignment(node);
    if (!assigned.empty() && list) {
        const int32_t found = list->IndexOfID(assigned);
        // An assigned device missing from the list falls through to the default, and the node is
        // shown as inherited.
        if (found >= 0) {
            TRef<IAudioDevice> device = list->GetAudioDevice(found);
            node.ResolvedID = device->GetID();
            node.ResolvedName = device->GetDisplayName();
            node.Inherited = false;
            return;
        }
    }
    // IDs are compared within one device type. A default that names no other node, or names the
    // node itself, falls through to the default device of the type.
    if (!node.DefaultID.empty())
        for (size_t other = 0; other < m_nodes.size(); ++other)
            if (static_cast<int>(other) != index && m_nodes[other].DeviceType == node.DeviceType &&
                m_nodes[other].ID == node.DefaultID) {
                ResolveNode(static_cast<int>(other));
                // Read after the recursive call has filled it in. The references stay valid
                // because resolving never resizes m_nodes.
                node.ResolvedID = m_nodes[other].ResolvedID;
                node.ResolvedName = m_nodes[other].ResolvedName;
                return;
            }
    if (m_config)
        if (TRef<IAudioDevice> device = m_config->GetDefaultDevice(node.DeviceType)) {
            node.ResolvedID = device->GetID();
            node.ResolvedName = device->GetDisplayName();
        }
}

void TAudioDevicesConfigPageForm::ShowResolved() {
    const QColor grey(Qt::gray);
    for (size_t i = 0; i < m_nodes.size() && i < m_deviceCells.size(); ++i) {
        QStandardItem* cell = m_deviceCells[i];
        cell->setText(ToQString(m_nodes[i].ResolvedName));
        QFont font = vtDevices->font();
        font.setItalic(m_nodes[i].Inherited);
        cell->setData(font, Qt::FontRole);
        // An empty value removes the grey left from an earlier pass, so the cell returns to the
        // view's own text colour.
        if (m_nodes[i].Inherited)
            cell->setData(QBrush(grey), Qt::ForegroundRole);
        else
            cell->setData(QVariant(), Qt::ForegroundRole);
    }
}

void TAudioDevicesConfigPageForm::ApplyConfig() {
    TBaseConfigPageForm::ApplyConfig();
    if (!m_config)
        return;
    for (TAudioDeviceType type : {adtPlayback, adtRecording})
        m_config->SetAssignment(type, m_assignments[type]);
}

void TAudioDevicesConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Writes the working lists rather than asking the device configuration, so it also works when
    // there is none.
    for (TAudioDeviceType type : {adtPlayback, adtRecording})
        config->WriteSectionValues(ccDevices, AudioDevicesSection(type), m_assignments[type]);
}

} // namespace kestrova
