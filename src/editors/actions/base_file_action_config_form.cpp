/*
 * Adds a file picker to the string form. The chosen name goes only into edData and reaches the
 * action through the inherited SaveConfig, just like typed text.
 */
#include "editors/actions/base_file_action_config_form.h"

#include "editors/editor_dialogs.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/qt_text.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kestrova {

TBaseFileActionConfigForm::TBaseFileActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                     const TRef<IInterface>& configObject,
                                                     void* data)
    : TBaseStringActionConfigForm(owner, instance, configObject, data) {
    btnSelect = new QPushButton("...", edData->parentWidget());
    btnSelect->setObjectName("btnSelect");
    // The base constructor has already made edData and its row, so the button lands to the right
    // of the field.
    DataRow()->addWidget(btnSelect);
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
}

int32_t TBaseFileActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<IFileAction>(configObject) ? 2 : 0;
}

void TBaseFileActionConfigForm::btnSelectClick() {
    auto action = Supports<IFileAction>(ConfigObject());
    const QStringList filters = action ? QtNameFilters(action->GetFileFilter()) : QStringList();
    std::string fileName = FromQString(edData->text());
    // The dialog starts in the folder of the current file: /music/a.wav gives /music. An empty
    // field gives an empty folder.
    const std::string folder =
        fileName.empty() ? std::string() : FromQString(QFileInfo(edData->text()).absolutePath());
    // fileName goes in as the current text and comes back as the choice; if the dialog returns
    // false, the field keeps its text.
    if (RunEditorFileDialog(this, "odSelectFile", _("Select file"), false, filters, folder,
                            fileName))
        edData->setText(ToQString(fileName));
}

} // namespace kestrova
