#pragma once
// TEditCartStackForm: the small tool window that edits a cart pad's stack. It holds a
// TCartStackTreeView: the stack as a playlist view sorted by position, the row of the loaded
// stack item in bold, repainted whenever the pad changes anything but its volume.

#include "core/contracts/instance_data.h"
#include "gui/views/text_playlist_tree_view.h"
#include "playout/cart_player_interface.h"

#include <QWidget>

namespace kestrova {

class TCartPlayerForm;

class TCartStackTreeView : public TTextPlaylistTreeView {
public:
    // Drag out, accept drops, properties.
    static constexpr uint8_t kStackViewOptions = 11;
    static constexpr int kNumberColumnWidth = 30;

    TCartStackTreeView(QWidget* parent, const TInstanceRef& instance, ICartPlayerControl& player);
    ~TCartStackTreeView() override;

    QVariant NodeData(const TListNode& node, int column, int role) override;
    // How often the pad's changes repainted the rows.
    int RepaintCount() const { return m_repaints; }
    // Delivers every message waiting in the view's queue now (the GUI thread's own work).
    void DeliverPendingMessages();

protected:
    void HandleMessage(const TMessageRef& message) override;

private:
    ICartPlayerControl& m_player;
    TChangeFlags m_lastChange = 0;
    int m_repaints = 0;
};

class TEditCartStackForm : public QWidget {
public:
    TEditCartStackForm(TCartPlayerForm* owner, ICartPlayerControl& player,
                       const TInstanceRef& instance);

    TCartStackTreeView& View() { return *m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TCartPlayerForm* m_owner;
    TCartStackTreeView* m_view = nullptr;
};

} // namespace kestrova
