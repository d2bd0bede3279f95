/*
 * Shows the comment of a dropped playlist's first item in a read-only memo. Drag events aimed at
 * the memo's viewport pass through eventFilter, which turns their data into a playlist, accepts or
 * refuses them and, on a drop, calls ShowCommentOf. Font, colour and alignment are members that
 * ApplyMemoLook puts on the memo whenever a setter or LoadConfig changes them.
 */
#include "window/toolwindows/comment_viewer_tool_window_form.h"

#include "core/contracts/playlist.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/toolwindows/base_tool_window_config_form.h"
#include "gui/views/drag_data_provider.h"
#include "window/toolwindows/comment_viewer_tool_window_config_form.h"

#include <QDropEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kestrova {

void ApplyMemoLook(QTextEdit& memo, const TFontRecord& font, TColor color, int32_t alignment) {
    memo.setFont(FontRecordToQFont(font));
    QPalette palette = memo.palette();
    palette.setColor(QPalette::Text, ColorToQColor(font.Color));
    palette.setColor(QPalette::Base, ColorToQColor(color));
    memo.setPalette(palette);
    // Alignment goes into the document's default option rather than a paragraph, so text set later
    // follows it. The option is read first so that its other settings stay. A value other than 1
    // or 2 means left.
    QTextOption option = memo.document()->defaultTextOption();
    option.setAlignment(alignment == 1   ? Qt::AlignRight
                        : alignment == 2 ? Qt::AlignHCenter
                                         : Qt::AlignLeft);
    memo.document()->setDefaultTextOption(option);
}

TCommentViewerToolWindowForm::TCommentViewerToolWindowForm(QWidget* owner,
                                                           const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    memComment = new QTextEdit(pnlMain);
    memComment->setObjectName("memComment");
    memComment->setReadOnly(true);
    memComment->setAcceptDrops(false);
    layout->addWidget(memComment);
    ApplyMemoLook(*memComment, m_font, m_color, m_alignment);
    // Drag events of a scroll area arrive at its viewport. This has to follow the
    // setAcceptDrops(false) above, as that call also reaches the viewport.
    memComment->viewport()->setAcceptDrops(true);
    memComment->viewport()->installEventFilter(this);
}

void TCommentViewerToolWindowForm::SetMemoFont(const TFontRecord& value) {
    m_font = value;
    ApplyMemoLook(*memComment, m_font, m_color, m_alignment);
}

void TCommentViewerToolWindowForm::SetMemoColor(TColor value) {
    m_color = value;
    ApplyMemoLook(*memComment, m_font, m_color, m_alignment);
}

void TCommentViewerToolWindowForm::SetMemoAlignment(int32_t value) {
    // An unknown value, such as 3, leaves the old alignment in place.
    if (value < 0 || value > 2)
        return;
    m_alignment = value;
    ApplyMemoLook(*memComment, m_font, m_color, m_alignment);
}

TBaseToolWindowConfigForm* TCommentViewerToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TCommentViewerToolWindowConfigForm(owner, Instance(), this));
}

void TCommentViewerToolWindowForm::LoadConfig(const std::string& category,
                                              const std::string& section) {
    TBaseToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    // The members are filled directly instead of through the setters, so the memo is redrawn once,
    // at the end.
    config.ReadFont(category, section, "", m_font);
    m_color = config.ReadColor(category, section, "BackgroundColor", m_color);
    m_alignment = TextToAlignment(
        config.ReadString(category, section, "Alignment", AlignmentToText(m_alignment)), m_alignment);
    ApplyMemoLook(*memComment, m_font, m_color, m_alignment);
}

void TCommentViewerToolWindowForm::SaveConfig(const std::string& category,
                                              const std::string& section) {
    TBaseToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteFont(category, section, "", m_font);
    config.WriteColor(category, section, "BackgroundColor", m_color);
    config.WriteString(category, section, "Alignment", AlignmentToText(m_alignment));
}

void TCommentViewerToolWindowForm::ShowCommentOf(const TRef<IPlaylist>& playlist) {
    if (!playlist || playlist->GetCount() == 0)
        return;
    // Set as plain text, so markup in a comment appears as typed.
    memComment->setPlainText(ToQString(playlist->GetItem(0)->GetComment()));
}

bool TCommentViewerToolWindowForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        // Qt's drag enter and drag move events derive from QDropEvent, so the cast holds for all
        // three types.
        auto* drag = static_cast<QDropEvent*>(event);
        TRef<IPlaylist> playlist;
        try {
            playlist = DraggedPlaylistOf(drag->mimeData());
        } catch (const std::exception&) {
            // Data that cannot be read counts as no playlist.
            playlist = nullptr;
        }
        if (!playlist) {
            drag->ignore();
            // Returning true keeps QTextEdit from handling the event itself, for example a drag of
            // plain text.
            return true;
        }
        if (type == QEvent::Drop)
            ShowCommentOf(playlist);
        // Entering and moving must be accepted too, or Qt sends no drop.
        drag->acceptProposedAction();
        return true;
    }
    return TBaseToolWindowForm::eventFilter(watched, event);
}

} // namespace kestrova
