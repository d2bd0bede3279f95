#pragma once
// TCommentViewerToolWindowForm ("CommentViewer"): shows the comment of the first item of a
// playlist dragged onto it from one of the program's views.

#include "gui/toolwindows/base_tool_window_form.h"

class QTextEdit;

namespace kestrova {

class IPlaylist;

class TCommentViewerToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TCommentViewerToolWindowForm)
public:
    TCommentViewerToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "CommentViewer"; }
    static std::string GetClassDescription() { return _("Comment Viewer"); }

    int32_t GetPreferredHeight() override { return 200; }
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // The comment of the playlist's first item; an empty playlist changes nothing.
    void ShowCommentOf(const TRef<IPlaylist>& playlist);

    const TFontRecord& MemoFont() const { return m_font; }
    void SetMemoFont(const TFontRecord& value);
    TColor MemoColor() const { return m_color; }
    void SetMemoColor(TColor value);
    int32_t MemoAlignment() const { return m_alignment; }
    void SetMemoAlignment(int32_t value);

    QTextEdit* memComment = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFontRecord m_font{"Liberation Sans", 10, 0, 0};
    TColor m_color = 0xFFFFFF;
    int32_t m_alignment = 0;
};

// Shows the face of a memo: font, colour and alignment (0 left, 1 right, 2 center).
void ApplyMemoLook(QTextEdit& memo, const TFontRecord& font, TColor color, int32_t alignment);

} // namespace kestrova
