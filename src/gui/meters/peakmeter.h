#pragma once
// TPeakmeter: the level meter of players, the voice-track recorder and the encoders. A segmented
// bar per channel (green, yellow from the upper threshold on) and a red overload box, polled
// every 50 ms from an ILevelInfo and painted through one off-screen image.

#include "core/contracts/instance_data.h"
#include "core/contracts/level_info.h"
#include "core/message_dispatcher.h"
#include "gui/meters/peak_levels.h"
#include "gui/meters/peakmeter_skin.h"
#include "gui/options/option_enums.h"

#include <QImage>
#include <QWidget>

class QTimer;

namespace kestrova {

class TVCLMessageQueue;

class TPeakmeter : public QWidget {
public:
    TPeakmeter(QWidget* parent, const TInstanceRef& instance);
    ~TPeakmeter() override;

    // Observes the new source (none with nullptr) and resets every channel to silence.
    void SetLevelInfo(const TRef<ILevelInfo>& levelInfo);
    const TRef<ILevelInfo>& GetLevelInfo() const { return m_levelInfo; }
    void SetChannelCount(int count);
    int ChannelCount() const { return m_levels.ChannelCount(); }

    void SetInactive(bool value);
    void SetOptions(TPeakmeterOptions value);
    void SetVertical(bool value);
    TPeakmeterSkin& Skin() { return m_skin; }
    const TPeakLevels& Levels() const { return m_levels; }

    float UpperThreshold = -6.0f; // dB

    // What the 50 ms timer runs: poll, decay, repaint.
    void Tick();
    // Paints the off-screen image for the current size and state and answers it.
    const QImage& Render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void HandleMessage(const TMessageRef& message);

    TInstanceRef m_instance;
    TVCLMessageQueue* m_queue = nullptr; // owned; freed through ReleaseFromOwner
    QTimer* m_timer = nullptr;
    TRef<ILevelInfo> m_levelInfo;
    TPeakLevels m_levels;
    TPeakmeterSkin m_skin;
    TPeakmeterOptions m_options{pmoVisible, pmoOverloadIndicator};
    bool m_vertical = false;
    bool m_inactive = false;
    QImage m_bitmap;
};

} // namespace kestrova
