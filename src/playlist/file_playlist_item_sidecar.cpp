// The file item's metadata sidecar (".kmd": the item's XML beside the file or in the KMD
// folder) and the cue positions of a "~seconds" suffix of the file name.

#include "core/kestrova_reg_expr.h"
#include "core/paths.h"
#include "core/text_file.h"
#include "core/xml.h"
#include "playlist/file_playlist_item.h"

#include <charconv>
#include <filesystem>

namespace kestrova {

namespace {

// Stored names may use "\" as well as "/".
std::string WithSlashes(std::string name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

bool FileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

} // namespace

// The KMD folder holds sidecars by file name alone, so files of one name in different folders
// share one sidecar there; existing KMD folders rely on this naming.
std::string TFilePlaylistItem::SidecarName(bool iForReading) {
    const std::string name = WithSlashes(GetFilename());
    const std::string besideTheFile = name + ".kmd";
    std::string folder = Instance()->GetKMDFolder();
    if (folder.empty())
        return besideTheFile;
    folder = WithSlashes(folder);
    if (folder.back() != '/')
        folder += '/';
    const std::string inFolder = folder + name.substr(name.find_last_of('/') + 1) + ".kmd";
    if (iForReading && !FileExists(inFolder))
        return besideTheFile;
    return inFolder;
}

bool TFilePlaylistItem::LoadKMD() {
    TUpdateBracket bracket(this);
    if (GetLocationKind(GetFilename()) != lkFile)
        return false;
    const std::string sidecar = SidecarName(true);
    if (!FileExists(sidecar))
        return false;
    const std::string name = GetFilename();
    TRef<XmlDocument> document = LoadXMLFile(sidecar);
    LoadFromXML(document->DocumentElement());
    SetFilename(name); // a sidecar never changes the item's file
    return true;
}

void TFilePlaylistItem::SaveKMD() {
    TReadBracket lock(this);
    if (GetLocationKind(m_filename) != lkFile)
        return;
    TRef<XmlDocument> document = Instance()->GetFactory()->CreateXMLDocument();
    document->SetDocumentElement(SaveAsFilteredXML(document, {pidFilename, pidDatabaseLink}));
    WriteFileReplacing(SidecarName(false), XMLToUTF8Text(document, ofIndent));
}

TCuePositionTypes TFilePlaylistItem::UpdateTilde() {
    TCuePositionTypes result;
    TKestrovaRegExpr expression;
    if (!expression.ExecPatternOn("~(\\d+(\\.(\\d+))?)$", ExtractFileBaseName(GetFilename())))
        return result;
    // from_chars reads "." in every locale and touches no process-wide state.
    const std::string text = expression.Match(1);
    double value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return result;
    const TFileImportOptions options = Instance()->GetFactory()->GetFileImportOptions();
    TUpdateBracket bracket(this);
    const TTimeValue duration = GetDuration();
    const std::pair<TFileImportOption, TCuePositionType> kTargets[] = {
        {fioTildeAsStartNext, ptStartNext},
        {fioTildeAsOutro, ptOutro},
        {fioTildeAsFadeOut, ptFadeOut},
    };
    for (const auto& [option, position] : kTargets)
        if (options.Contains(option)) {
            SetCuePosition(position, duration - value);
            result.Include(position);
        }
    return result;
}

} // namespace kestrova
