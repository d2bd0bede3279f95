/*
 * Shows one picture and keeps its file name and its decoded image as separate state. LoadPicture
 * is the common path for the stored configuration and the dialog. It takes over the new name even
 * when loading fails, so SaveConfig writes that name back, while the image and the label change
 * only after a successful load.
 */
#include "window/toolwindows/image_tool_window_form.h"

#include "core/contracts/logger.h"
#include "gui/qt_text.h"
#include "window/toolwindows/image_tool_window_config_form.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// Stored paths may use either separator.
std::string ImageWindowPath(std::string fileName) {
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    return fileName;
}

} // namespace

TImageToolWindowForm::TImageToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    imgImage = new QLabel(pnlMain);
    imgImage->setObjectName("imgImage");
    imgImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(imgImage);
}

std::string TImageToolWindowForm::GetCaption() {
    const std::string path = ImageWindowPath(Filename);
    // "C:\pics\logo.png" gives "logo.png" in the parentheses. Without a separator find_last_of
    // returns npos, and adding 1 wraps to 0, so the whole name is kept.
    return Format("%s (%s)", GetClassDescription(), path.substr(path.find_last_of('/') + 1));
}

// Is 0 until a picture has been loaded, the height of a null QImage.
int32_t TImageToolWindowForm::GetPreferredHeight() { return m_picture.height(); }

TBaseToolWindowConfigForm* TImageToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TImageToolWindowConfigForm(owner, Instance(), this));
}

bool TImageToolWindowForm::LoadPicture(const std::string& fileName) {
    Filename = fileName;
    QImage picture;
    // An empty name means no picture was chosen: it returns false without a warning and leaves the
    // shown picture alone.
    if (fileName.empty())
        return false;
    if (!picture.load(ToQString(ImageWindowPath(fileName)))) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning,
                              Format(_("%s: the picture %s cannot be read"), GetClassDescription(),
                                     fileName));
        return false;
    }
    m_picture = picture;
    imgImage->setPixmap(QPixmap::fromImage(m_picture));
    return true;
}

void TImageToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::LoadConfig(category, section);
    // The current Filename is the default, handed in for a section without the key.
    LoadPicture(Instance()->GetConfig()->ReadString(category, section, "Filename", Filename));
}

void TImageToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::SaveConfig(category, section);
    Instance()->GetConfig()->WriteString(category, section, "Filename", Filename);
}

} // namespace kestrova
