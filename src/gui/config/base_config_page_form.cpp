/*
 * Gives a page a margin-free content panel for subclasses to fill, and cuts page paths into the
 * levels of the tree.
 */
#include "gui/config/base_config_page_form.h"

#include <QVBoxLayout>

namespace kestrova {

TBaseConfigPageForm::TBaseConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live)
    : TBaseInstanceForm(owner, instance), m_live(live) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    layout->addWidget(pnlMain);
}

// Empty levels are dropped, so leading, doubled and trailing separators do no harm: "\A\\B\" gives
// "A" and "B", and an empty path gives no levels.
std::vector<std::string> SplitPagePath(const std::string& path) {
    std::vector<std::string> levels;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('\\', start);
        const std::string level = path.substr(start, end == std::string::npos ? end : end - start);
        if (!level.empty())
            levels.push_back(level);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return levels;
}

} // namespace kestrova
