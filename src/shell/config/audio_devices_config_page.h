#pragma once
// TAudioDevicesConfigPageForm ("Audio Devices"): assigns a physical device to every logical
// output and input of the program. The tree shows the nodes of the device configuration by their
// readable paths, with the device each one resolves to: its own assignment, else its default
// node's device, else the default device of its type; inherited values are grey and italic.
// Edits go into working copies of the assignments; ApplyConfig puts them into the device
// configuration and SaveConfig writes them ("devices" [Playback] and [Recording]).

#include "core/contracts/audio_device_list.h"
#include "core/contracts/strings.h"
#include "gui/config/base_config_page_form.h"

#include <QStyledItemDelegate>

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace kestrova {

struct TDeviceNode {
    TAudioDeviceType DeviceType = adtPlayback;
    std::string ID;
    std::string DefaultID;
    std::string ReadablePath;
    TGUID FilterGUID{};
    std::string ResolvedID;
    std::string ResolvedName;
    bool Inherited = true;
    bool Resolved = false;
};

class TAudioDevicesConfigPageForm;

// The in-place editor of the device column: "(not set)" and every device of the node's type
// that supports the node's filter, by display name.
class TDeviceConfigEditLink final : public QStyledItemDelegate {
public:
    explicit TDeviceConfigEditLink(TAudioDevicesConfigPageForm& page);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    TAudioDevicesConfigPageForm& m_page;
};

class TAudioDevicesConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TAudioDevicesConfigPageForm)
public:
    TAudioDevicesConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);
    ~TAudioDevicesConfigPageForm() override;

    static std::string GetPagePath();

    void FormCreate() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void ApplyConfig() override;
    void SaveConfig() override;

    // Clears and fills the tree from the device configuration's nodes, then resolves them.
    void BuildTree();
    // Resolves every node again and shows the results.
    void ResolveAll();
    // The working assignment of a node (empty for "(not set)"), and setting it.
    std::string Assignment(const TDeviceNode& node) const;
    void SetAssignment(int nodeIndex, const std::string& deviceID);

    const std::vector<TDeviceNode>& Nodes() const { return m_nodes; }
    // The node table index of a tree row (-1 for a group row).
    int NodeIndexOf(const QModelIndex& index) const;
    // The devices a node may be given: ID and display name, in list order.
    std::vector<std::pair<std::string, std::string>> DevicesFor(const TDeviceNode& node) const;

    QTreeView* vtDevices = nullptr;
    QStandardItemModel* Model = nullptr;

private:
    void ResolveNode(int index);
    TRef<IAudioDeviceList> DeviceList(TAudioDeviceType type) const;
    void ShowResolved();

    std::array<TRef<IStrings>, 2> m_assignments; // working copies, by device type
    std::vector<TDeviceNode> m_nodes;
    std::vector<QStandardItem*> m_deviceCells; // column 1 of each node's row
    TRef<IAudioDeviceConfig> m_config;
};

} // namespace kestrova
