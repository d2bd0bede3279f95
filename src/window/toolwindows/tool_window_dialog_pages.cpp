/*
 * Adds pages to a settings dialog's tab control, the action list page being built on top of the
 * plain one.
 */
#include "window/toolwindows/tool_window_dialog_pages.h"

#include "editors/edit_action_list_form.h"
#include "gui/qt_text.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

QVBoxLayout* InsertToolWindowPage(QTabWidget& tabs, int index, const std::string& title) {
    auto* page = new QWidget(&tabs);
    tabs.insertTab(index, page, ToQString(title));
    // Inserting a page can shift the selection, so the first tab is selected again.
    tabs.setCurrentIndex(0);
    return new QVBoxLayout(page);
}

TEditActionListForm* InsertActionListPage(QTabWidget& tabs, int index, const std::string& title,
                                          const TInstanceRef& instance) {
    QVBoxLayout* layout = InsertToolWindowPage(tabs, index, title);
    // The layout was constructed on the new page, so its parent widget is that page.
    QWidget* page = layout->parentWidget();
    TEditActionListForm* editor = RunFormCreate(new TEditActionListForm(page, instance));
    editor->EmbedIn(page);
    layout->addWidget(editor);
    return editor;
}

} // namespace kestrova
