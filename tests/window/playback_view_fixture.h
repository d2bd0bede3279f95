#pragma once
// The playlist view's world: a real playout playlist (two players, silence on the test device,
// the manual clock) shown in a real view on the offscreen platform. After each clock step the
// view's queue is emptied in the GUI thread, as the event loop would.

#include "core/contracts/playlist_item_kinds.h"
#include "core/date_time.h"
#include "core/ini_file_configuration.h"
#include "support/playback_control_fixture.h"
#include "support/test_files.h"
#include "support/view_drag_events.h"
#include "window/playback_tree_view.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

class PlaybackViewFixture : public PlaybackControlFixture {
protected:
    void TearDown() override {
        for (auto& view : views)
            view.reset();
        PlaybackControlFixture::TearDown();
    }

    void WriteGui(const std::string& text) { WriteBytes(folder.Path() + "/gui.ini", text); }
    void WriteSkin(const std::string& text) { WriteBytes(folder.Path() + "/skin.ini", text); }

    // The playlist with count items of 30 s; the view is made by View().
    TPlaybackControl& MakeWithItems(int count, const std::string& settings = "") {
        Make("[Playlist0]\nPrebufferCount=0\n" + settings);
        AddItems(count);
        clock.WaitUntilSettled();
        return *control;
    }

    TPlaybackTreeView& View(int width = 800, int height = 600) {
        views.push_back(std::make_unique<TPlaybackTreeView>(nullptr, Inst(), control));
        TPlaybackTreeView& view = *views.back();
        view.RefreshTimer().stop(); // the tests call UpdateOverlay on the manual clock
        view.resize(width, height);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        Settle();
        return view;
    }

    // The clock's program settles, then every view delivers what it was sent.
    void Settle() {
        for (int round = 0; round < 3; ++round) {
            clock.WaitUntilSettled();
            QCoreApplication::processEvents();
            for (auto& view : views)
                if (view)
                    view->DeliverPendingMessages();
        }
        QCoreApplication::processEvents();
    }
    void Step(int64_t ms) {
        Advance(ms, 100);
        Settle();
    }

    static std::vector<std::string> RowTitles(TPlaybackTreeView& view, TListNode* parent = nullptr) {
        std::vector<std::string> titles;
        if (!parent)
            parent = view.Model().Root();
        for (auto& row : parent->children) {
            if (row->kind == kNodeKindItem)
                titles.push_back(Supports<IPlaylistItem>(row->item)->GetTitle());
            else if (row->kind == kNodeKindUnderrun)
                titles.push_back("<underrun>");
            else
                titles.push_back("<region " + std::to_string(row->word2) + ">");
        }
        return titles;
    }
    static TListNode* Row(TPlaybackTreeView& view, int row, TListNode* parent = nullptr) {
        if (!parent)
            parent = view.Model().Root();
        return parent->children.at(static_cast<size_t>(row)).get();
    }
    static QString Cell(TPlaybackTreeView& view, TListNode* node, int column,
                        int role = Qt::DisplayRole) {
        return view.Model().data(view.Model().IndexOf(node, column), role).toString();
    }
    static std::string CellText(TPlaybackTreeView& view, TListNode* node, int column,
                                int role = Qt::DisplayRole) {
        return Cell(view, node, column, role).toStdString();
    }
    static QRect RowRect(TPlaybackTreeView& view, TListNode* node) {
        return view.visualRect(view.Model().IndexOf(node, TPlaybackTreeView::colTitle));
    }

    TRef<IPlaylistItem> ItemAt(int32_t index) { return control->GetItem(index); }
    // Three items (the third fixed at 08:02:00, a minute after its natural start, so an underrun
    // row stands above it) and a region container (its region row "North").
    TRef<IRegionContainerPlaylistItem> MakeUnderrunAndRegionRows() {
        Make("[Playlist0]\nPrebufferCount=0\nLiveBacktiming=on\n");
        AddItems(3);
        TRef<IRegionContainerPlaylistItem> regions = factory->CreateRegionContainerPlaylistItem();
        control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(regions.get())));
        FixAt(2, 8, 2, 0);
        return regions;
    }
    // The item at index waits for a hard fixed time of day (the clock starts at 08:00:00).
    void FixAt(int32_t index, int hour, int minute, int second) {
        TDateTime time;
        ASSERT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
        ItemAt(index)->SetTiming(timHard);
        ItemAt(index)->SetFixTime(time);
        Settle();
    }

    std::vector<std::unique_ptr<TPlaybackTreeView>> views;
};

// Records what a widget's paints cover.
class TPlaybackPaintRecorder : public QObject {
public:
    explicit TPlaybackPaintRecorder(QWidget* target) : m_target(target) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_target && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;

private:
    QWidget* m_target;
};

} // namespace kestrova::test
