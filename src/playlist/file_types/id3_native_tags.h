#pragma once
// The mapping of ID3v1 and ID3v2 tags (as TagLib reads them) to a file item: title, artists,
// comment, the old cue comment, attributes, genres and front-cover artwork. Shared by the MPEG
// handlers; TagLib stays inside the handlers' sources.

#include "core/contracts/playlist_item_kinds.h"
#include "core/instance_enums.h"

#include <functional>
#include <string>
#include <vector>

namespace TagLib {
namespace ID3v1 { class Tag; }
namespace ID3v2 { class Tag; }
} // namespace TagLib

namespace kestrova {

class TID3NativeTags {
public:
    using TStrip = std::function<std::string(const std::string&)>;
    TID3NativeTags(IFilePlaylistItem& iItem, TFileImportOptions iOptions, TStrip iStrip)
        : m_item(iItem), m_options(iOptions), m_strip(std::move(iStrip)) {}

    // Either tag may be missing. Runs inside the caller's update bracket on the item.
    void Read(TagLib::ID3v1::Tag* iV1, TagLib::ID3v2::Tag* iV2);
    // "description=value" of every user text frame (for ReplayGain).
    const std::vector<std::string>& UserTexts() const { return m_userTexts; }

private:
    void ReadV1(TagLib::ID3v1::Tag& tag);
    void ReadV2(TagLib::ID3v2::Tag& tag);
    void ReadComments(TagLib::ID3v2::Tag& tag);
    void ReadAttributes(TagLib::ID3v2::Tag& tag);
    void ReadArtwork(TagLib::ID3v2::Tag& tag);
    void AddAttribute(const std::string& iName, const std::string& iValue);
    void AddNumber(const std::string& iName, const std::string& iValue);

    IFilePlaylistItem& m_item;
    TFileImportOptions m_options;
    TStrip m_strip;
    std::vector<std::string> m_genres;
    std::vector<std::string> m_userTexts;
};

// The value of "FRAMEID" or "FRAMEID,description" in the tag; "" when no frame gives one.
std::string ID3v2TagData(TagLib::ID3v2::Tag* iTag, const std::string& iName);

} // namespace kestrova
