#pragma once
// TWaveformDisplay: the waveform of one playlist item with its cue positions, cue data, fade,
// volume envelope, time ruler and play position. The user zooms and scrolls it, drags cue
// positions and cue data items, and adds, moves or removes envelope points with the mouse.

#include "core/contracts/instance_data.h"
#include "core/contracts/peak_analyzer.h"
#include "core/contracts/playlist_item.h"
#include "core/message_dispatcher.h"
#include "gui/options/option_enums.h"
#include "gui/waveform/waveform_hit_test.h"
#include "gui/waveform/waveform_mapping.h"
#include "gui/waveform/waveform_skin.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QScrollBar;
class QTimer;

namespace kestrova {

class TVCLMessageQueue;

class TWaveformDisplay : public QWidget {
public:
    TWaveformDisplay(QWidget* parent, const TInstanceRef& instance);
    ~TWaveformDisplay() override;

    void SetItem(const TRef<IPlaylistItem>& item);
    const TRef<IPlaylistItem>& GetItem() const { return m_item; }
    void SetOptions(TWaveformOptions value);
    TWaveformOptions GetOptions() const { return m_options; }
    TWaveformSkin& Skin() { return m_skin; }

    void ZoomIn(int x);
    void ZoomOut(int x);
    void ResetZoom();
    void SetScroll(int value);
    int Zoom() const { return m_zoom.Zoom(); }
    int Scroll() const { return m_zoom.Scroll(); }
    int TimeToPixel(TTimeValue time) const { return m_zoom.TimeToPixel(time); }
    TTimeValue PixelToTime(int x) const { return m_zoom.PixelToTime(x); }
    // Drops the analyzer's results and analyses anew.
    void RestartWaveformAnalysis();
    // Lets go of the analyzer (the peak cache keeps its blocks); the next paint makes a new one.
    void DropAnalyzer();

    bool IsBusy() const { return m_busy; }
    const TRef<IPeakAnalyzer>& Analyzer() const { return m_analyzer; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    QRect WaveRect() const { return m_waveRect; }
    QRect TimelineRect() const { return m_timelineRect; }
    TWaveformHitInfo HitTest(int x, int y) const;

    // What the timers run: the play position check (every 50 ms) and, while the analyzer is
    // busy, the busy wheel's turn.
    void PositionTimerTick();
    void BusyTimerTick();
    bool BusyTimerActive() const;

    std::function<TTimeValue()> OnGetPosition;
    std::function<void(TCuePositionType)> OnCuePositionClick;
    std::function<void(const TRef<ICueDataItem>&)> OnCueDataItemClick;
    std::function<void(TTimeValue)> OnPositionClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The widget a drag comes from (the drag's source); tests stand in for a running drag.
    virtual QObject* DragSourceOf(QDropEvent* event);

private:
    void HandleMessage(const TMessageRef& message);
    void InvalidateData();
    void InvalidateDrawing();
    void FetchData();
    void Draw();
    void UpdateLayout();
    void UpdateScrollBar();
    void ScrollBarMoved(int value);
    void ReleaseAnalyzer();
    void SetAnalyzer(const TRef<IPeakAnalyzer>& analyzer);
    TRef<IPeakAnalyzer> CreateAnalyzer();
    bool ReadOnlyClick() const;
    void MoveCuePosition(int x, int y);
    void MoveEnvelopePoint(int x, int y);
    void FinishMouse(int x, int y);
    void DropWorkEnvelope();

    TInstanceRef m_instance;
    TVCLMessageQueue* m_queue = nullptr; // owned; freed through ReleaseFromOwner
    TRef<IPlaylistItem> m_item;
    TRef<IPeakAnalyzer> m_analyzer;
    TSingleArray m_data;
    TWaveformZoom m_zoom;
    TTimeValue m_offset = 0;
    double m_resolution = 0;
    TWaveformOptions m_options;
    TWaveformSkin m_skin;
    QImage m_waveBitmap;
    QImage m_timelineBitmap;
    QRect m_waveRect;
    QRect m_timelineRect;
    bool m_dataValid = false;
    bool m_drawingValid = false;
    bool m_busy = false;
    TTimeValue m_dragPosition = -1;
    TCuePositionType m_dragType = ptCueIn;
    TTimeValue m_dropPosition = -1;
    TWaveformHitInfo m_hit;
    bool m_dragging = false;
    bool m_moved = false;
    TRef<IEnvelope> m_workEnvelope;
    TRef<IEnvelopePoint> m_workPoint;
    TRef<IEnvelopePoint> m_originalPoint;
    int m_lastPositionPixel = -1;
    QScrollBar* m_scrollBar = nullptr;
    QTimer* m_positionTimer = nullptr;
    QTimer* m_busyTimer = nullptr;
};

} // namespace kestrova
