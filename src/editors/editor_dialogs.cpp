/*
 * Gives the editors one way to ask for a file and one way to report an error. The filter list is
 * separate from the file dialog, so a caller with other kinds of files passes its own filters, as
 * the icon selection on the general page does.
 */
#include "editors/editor_dialogs.h"

#include "core/translate.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"

#include <QFileDialog>

namespace kestrova {

QStringList ActionListNameFilters() {
    // "*" rather than "*.*": names without an extension are files too.
    return {ToQString(QtNameFilter(_("Kestrova Action List"), "*.kva")),
            ToQString(QtNameFilter(_("All files"), "*"))};
}

bool RunEditorFileDialog(QWidget* parent, const char* objectName, const std::string& title,
                         bool save, const QStringList& filters, const std::string& folder,
                         std::string& fileName) {
    QFileDialog dialog(parent, ToQString(title));
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!folder.empty())
        dialog.setDirectory(ToQString(folder));
    if (!fileName.empty())
        dialog.selectFile(ToQString(fileName));
    // fileName is written only after an accepted dialog with a selection, so a cancelled one
    // leaves the caller's suggestion as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = FromQString(dialog.selectedFiles().front());
    return true;
}

void ShowEditorError(const std::string& text) {
    MessageDlgEx(text, mtError, _("Error"), {_("OK")}, 0, 0);
}

} // namespace kestrova
