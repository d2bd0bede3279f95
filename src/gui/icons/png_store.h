#pragma once
// The icon store: every toolbar, button and menu icon is a PNG picture addressed by name, loaded
// once from "<program folder>/images/" or from the pictures compiled into the program, scaled
// to the height asked for, optionally grey and pale for disabled looks, and kept for the rest of
// the run. GUI thread only; the store is not locked.

#include "core/text_compare.h"

#include <QImage>

#include <map>
#include <string>
#include <tuple>

namespace kestrova {

class TPNGStore {
public:
    // The one store of the process.
    static TPNGStore& Instance();

    // The cached picture of (name, height, grey, pale); height -1 keeps the natural size. The
    // name is matched exactly. An icon that cannot be loaded answers an empty picture, which is
    // not cached, so that a later request tries again.
    const QImage& GetImage(const std::string& name, int height, bool grayscale, bool blended);

    // Where "images/" is looked up; the executable's folder unless set (tests set their own).
    void SetProgramFolder(const std::string& folder);
    std::string ProgramFolder() const;

    // Reads the alias list (lines name=alias) from the text resource "pngaliases" again.
    void LoadPNGAliases();
    std::string AliasOf(const std::string& name) const;
    // Forgets every cached picture.
    void Clear() { m_entries.clear(); }

private:
    TPNGStore();

    using TKey = std::tuple<std::string, int, bool, bool>;
    std::map<TKey, QImage> m_entries;
    std::map<std::string, std::string, TTextLess> m_aliases; // names without regard to case
    std::string m_programFolder;
    QImage m_failed; // the empty answer of a failed load
};

inline const QImage& GetImage(const std::string& name, int height, bool grayscale, bool blended) {
    return TPNGStore::Instance().GetImage(name, height, grayscale, blended);
}

// The start-up and shut-down steps of the store under their usual names.
inline void LoadPNGAliases() { TPNGStore::Instance().LoadPNGAliases(); }
inline void FreePNGStore() { TPNGStore::Instance().Clear(); }

// Loads "<folder>images/<name>.png" ("__" in the name stands for "/"), else the same for alias,
// else the compiled-in picture ":/png_<alias>" when there is an alias, else ":/png_<name>".
// Raises EResNotFound when none exists.
void LoadPNGImage(QImage& image, const std::string& folder, const std::string& name,
                  const std::string& alias);

} // namespace kestrova
