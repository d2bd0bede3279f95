/*
 * Lets a picture be chosen and viewed before the tool window takes it over. The button and
 * LoadPreview change just the dialog's own Filename and preview; the window is untouched until
 * SaveConfig passes the name to its LoadPicture, which reads the file again. LoadConfig belongs
 * before SaveConfig, since it fills Filename from the window and SaveConfig hands back whatever
 * name stands there.
 */
#include "window/toolwindows/image_tool_window_config_form.h"

#include "gui/qt_text.h"
#include "window/toolwindows/tool_window_dialog_pages.h"

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TImageToolWindowConfigForm::TImageToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                       TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    QVBoxLayout* layout = InsertToolWindowPage(*pcMain, 0, _("Image"));
    QWidget* page = layout->parentWidget();
    imgPreview = new QLabel(page);
    imgPreview->setObjectName("imgPreview");
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumHeight(80);
    layout->addWidget(imgPreview, 1);
    btnLoad = new QPushButton(ToQString(_("Load picture...")), page);
    btnLoad->setObjectName("btnLoad");
    layout->addWidget(btnLoad);
    connect(btnLoad, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, ToQString(_("Load picture")),
                                                          QString(), PictureFilter());
        if (!file.isEmpty())
            LoadPreview(FromQString(file));
    });
}

QString TImageToolWindowConfigForm::PictureFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format);
    // With the formats png and jpg and untranslated text this gives "Pictures (*.png *.jpg)";
    // QFileDialog takes the patterns from the parentheses.
    return ToQString(_("Pictures")) + " (" + patterns.join(' ') + ")";
}

bool TImageToolWindowConfigForm::LoadPreview(const std::string& fileName) {
    QImage picture;
    // Loads into a local image first, so a failed load leaves the former Filename and preview
    // together.
    if (fileName.empty() || !picture.load(ToQString(fileName)))
        return false;
    Filename = fileName;
    imgPreview->setPixmap(QPixmap::fromImage(picture));
    return true;
}

void TImageToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    auto& window = dynamic_cast<TImageToolWindowForm&>(*ToolWindow());
    Filename = window.Filename;
    // A null picture is not put in the preview, though Filename may still name a file that could
    // not be read.
    if (!window.Picture().isNull())
        imgPreview->setPixmap(QPixmap::fromImage(window.Picture()));
}

void TImageToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    dynamic_cast<TImageToolWindowForm&>(*ToolWindow()).LoadPicture(Filename);
}

} // namespace kestrova
