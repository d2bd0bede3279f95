#pragma once
// One catalogue for every text: forms built in code translate through _() and any designer
// string through Qt's translate(), which this translator forwards to the same gettext domain.

#include <memory>
#include <string>

namespace kestrova {

// The folder of the catalogues: "Locale" of the local settings when set, else "locale/" beside
// the executable when it holds catalogues, else the installed share folder.
std::string ChooseCatalogueFolder(const std::string& localSetting,
                                  const std::string& programFolder);

// Binds the text domain to the folder and installs the forwarding translator on the
// application for the life of the object. GUI thread, after the application object exists.
class TGettextTranslation {
public:
    explicit TGettextTranslation(const std::string& catalogueFolder);
    ~TGettextTranslation();

private:
    class TTranslator;
    std::unique_ptr<TTranslator> m_translator;
};

} // namespace kestrova
