#pragma once
// The panes without a list: TClockBrowserForm shows the corrected clock in the long time format,
// TLEDClockBrowserForm the LED clock, and TCommentViewerBrowserForm the comment of the first
// item of a playlist dropped onto it. GUI thread.

#include "window/browsers/base_browser.h"

class QLabel;
class QTextEdit;
class QTimer;

namespace kestrova {

class TLEDClock;

class TClockBrowserForm : public TBaseBrowserForm {
    KESTROVA_FORM(TClockBrowserForm)
public:
    using TBaseBrowserForm::TBaseBrowserForm;
    static std::string GetClassID() { return "ClockBrowser"; }
    static std::string GetClassDescription() { return _("Clock"); }
    static uint8_t GetImageIndex() { return biClock; }

    void FormCreate() override;
    // What every tick of the 250 ms timer runs.
    void Tick();
    QLabel* TimeLabel() const { return m_label; }
    QTimer* Timer() const { return m_timer; }

private:
    std::string m_timeFormat;
    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
};

class TLEDClockBrowserForm : public TBaseBrowserForm {
    KESTROVA_FORM(TLEDClockBrowserForm)
public:
    using TBaseBrowserForm::TBaseBrowserForm;
    static std::string GetClassID() { return "LEDClockBrowser"; }
    static std::string GetClassDescription() { return _("LED Clock"); }
    static uint8_t GetImageIndex() { return biClock; }

    void FormCreate() override;
    TLEDClock* Clock() const { return m_clock; }

private:
    TLEDClock* m_clock = nullptr;
};

class TCommentViewerBrowserForm : public TBaseBrowserForm {
    KESTROVA_FORM(TCommentViewerBrowserForm)
public:
    using TBaseBrowserForm::TBaseBrowserForm;
    static std::string GetClassID() { return "CommentViewerBrowser"; }
    static std::string GetClassDescription() { return _("Comment Viewer"); }
    static uint8_t GetImageIndex() { return biDocument; }

    void FormCreate() override;
    QTextEdit* Memo() const { return m_memo; }
    // Shows the comment of the playlist's first item (nothing for an empty one).
    void ShowCommentOf(const TRef<IPlaylist>& playlist);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* m_memo = nullptr;
};

} // namespace kestrova
