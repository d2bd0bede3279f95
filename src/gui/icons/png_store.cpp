/*
 * Finds icon pictures by name, adapts them and caches the result. GetImage looks in the cache
 * first; on a miss it resolves the alias, loads through LoadPNGImage, scales, applies the effects
 * and stores the picture under all four request values. Different sizes or looks of one icon are
 * therefore separate entries, each loaded from its source anew.
 */
#include "gui/icons/png_store.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/resource_text.h"
#include "core/translate.h"
#include "gui/icons/png_resize.h"
#include "gui/qt_text.h"

#include <QFileInfo>

#include <sstream>

// The program's own pictures live in this library; a static link drops their initializer unless
// something calls it (Q_INIT_RESOURCE names a function of the global namespace).
static void InitKestrovaGuiImages() { Q_INIT_RESOURCE(kestrova_gui_images); }

namespace kestrova {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so replacements are not searched again. from
    // must not be empty, or the loop would never end.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// folder must end in a slash: "/app/" and "menu__open" give "/app/images/menu/open.png".
std::string IconPath(const std::string& folder, const std::string& name) {
    return folder + "images/" + ReplaceAll(name, "__", "/") + ".png";
}

bool LoadFile(QImage& image, const std::string& path) {
    QFileInfo info(ToQString(path));
    return info.isFile() && image.load(info.filePath(), "PNG");
}

} // namespace

void LoadPNGImage(QImage& image, const std::string& folder, const std::string& name,
                  const std::string& alias) {
    // The static initialiser runs once, before the first lookup that may need a compiled-in
    // picture.
    static const bool imagesInitialised = (InitKestrovaGuiImages(), true);
    (void)imagesInitialised;
    if (LoadFile(image, IconPath(folder, name)))
        return;
    if (!alias.empty() && LoadFile(image, IconPath(folder, alias)))
        return;
    const std::string resource = "png_" + (alias.empty() ? name : alias);
    if (!image.load(ToQString(":/" + resource), "PNG"))
        throw EResNotFound(Format(_("Resource %s not found"), resource));
}

TPNGStore& TPNGStore::Instance() {
    static TPNGStore store;
    return store;
}

TPNGStore::TPNGStore() : m_programFolder(GetProgramFolder()) { LoadPNGAliases(); }

// Adds the closing slash that IconPath relies on. Pictures already cached stay until Clear is
// called.
void TPNGStore::SetProgramFolder(const std::string& folder) {
    m_programFolder = folder;
    if (!m_programFolder.empty() && m_programFolder.back() != '/')
        m_programFolder += '/';
}

std::string TPNGStore::ProgramFolder() const { return m_programFolder; }

void TPNGStore::LoadPNGAliases() {
    // Cleared first, so a missing resource leaves no aliases instead of the old ones.
    m_aliases.clear();
    std::string text;
    try {
        text = ReadResourceText("pngaliases", "TEXT");
    } catch (const EResNotFound&) {
        return; // a program without aliases
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t equals = line.find('=');
        // Splits at the first "=", so "a=b=c" maps a to "b=c"; lines without a name or "=" are
        // skipped. emplace keeps the first of duplicate names, and names differing only in case
        // count as duplicates.
        if (equals != std::string::npos && equals > 0)
            m_aliases.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
}

std::string TPNGStore::AliasOf(const std::string& name) const {
    auto found = m_aliases.find(name);
    return found == m_aliases.end() ? std::string() : found->second;
}

const QImage& TPNGStore::GetImage(const std::string& name, int height, bool grayscale,
                                  bool blended) {
    TKey key{name, height, grayscale, blended};
    if (auto found = m_entries.find(key); found != m_entries.end())
        return found->second;
    QImage picture;
    try {
        LoadPNGImage(picture, m_programFolder, name, AliasOf(name));
        // A negative height skips scaling, as does a picture that already has the height asked
        // for.
        if (height >= 0 && height != picture.height()) {
            const int width = ScaledWidth(picture.width(), picture.height(), height);
            try {
                ResizePNG(picture, width, height);
            } catch (const Exception&) {
                // Indexed and grey pictures: Qt's own smooth scaling.
                picture = picture.scaled(width, height, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
            }
        }
        if (grayscale)
            GrayscalePNG(picture);
        if (blended)
            BlendPNG(picture);
    } catch (const Exception&) {
        // Reset on each failure, so the reference handed out always shows an empty picture.
        m_failed = QImage();
        return m_failed;
    }
    // Map entries do not move when others are added, so the returned reference stays valid until
    // Clear.
    return m_entries.emplace(std::move(key), std::move(picture)).first->second;
}

} // namespace kestrova
