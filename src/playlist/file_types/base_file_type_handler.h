#pragma once
// TBaseFileTypeHandler: the base of the file-type handlers. It supports nothing itself; its
// helpers (whitespace stripping, ReplayGain, the date rule) serve every handler that maps tags.
// TFileTypeHandlerAdapter is the factory class of the handler classes, asking the adapted
// class's class-level SupportsItem.

#include "core/contracts/playlist_item_kinds.h"
#include "core/mutex_instance_object.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class TBaseFileTypeHandler : public TMutexInstanceObject, public virtual IFileTypeHandler {
    KESTROVA_CLASS(TBaseFileTypeHandler)
public:
    using TMutexInstanceObject::TMutexInstanceObject;

    // Class level: the score for an item; 0 here.
    static int32_t SupportsItem(const TRef<IFilePlaylistItem>& iItem) { return 0; }
    // The factory class of a handler class T (T::SupportsItem answers through it).
    template <class T> static TRef<IFactoryClass> FactoryClassOf();

    void SetItem(const TRef<IFilePlaylistItem>& iItem) override;
    TFileTypeHandlerCapabilities GetCapabilities() override { return {}; }
    // Each raises "<operation>: Not supported"; callers ask GetCapabilities first.
    void ReadDuration() override;
    bool ReadTags() override;
    void WriteTags() override;
    void ReadNativeTags() override;
    std::string GetTagData(const std::string& iName) override;

protected:
    TRef<IFilePlaylistItem> Item();
    TFileImportOptions ImportOptions();
    // With fioStripWhitespace: leading blanks and the last trailing one go.
    std::string StripWhitespace(const std::string& iText);
    // "N=V" appended to the item's attributes when V is not empty.
    void AddAttribute(const std::string& iName, const std::string& iValue);
    // Four digits alone give "Year"; four digits within a longer text give "Year" and "Date";
    // anything else gives "Date".
    void ApplyDateRule(const std::string& iValue);
    // Track and album gain and track peak of name=value entries to the item's amplification.
    void ApplyReplayGain(const std::vector<std::string>& iTags);
    // Tags are written into a copy beside the file, which then replaces it under the same mode:
    // a player reading the file from an open descriptor (on air, say) keeps reading the old
    // bytes undisturbed, and a failed write leaves the file as it was. iWrite gets the copy's
    // name. Raises EInOutError when the file cannot be read or replaced.
    static void RewriteThroughCopy(const std::string& iFileName,
                                   const std::function<void(const std::string& iCopy)>& iWrite);

private:
    // Not counted: the item owns its cached handler and detaches it (SetItem(nullptr)) when it
    // changes its file or is released, so the two never keep each other alive.
    IFilePlaylistItem* m_item = nullptr;
};

class TFileTypeHandlerAdapter : public TFactoryClassAdapter, public virtual IFileTypeHandlerClass {
public:
    using TSupportsItem = int32_t (*)(const TRef<IFilePlaylistItem>& iItem);
    TFileTypeHandlerAdapter(const TInstanceObjectClass& objectClass, TSupportsItem supportsItem)
        : TFactoryClassAdapter(objectClass), m_supportsItem(supportsItem) {}
    int32_t SupportsItem(const TRef<IFilePlaylistItem>& iItem) override {
        return m_supportsItem(iItem);
    }

private:
    TSupportsItem m_supportsItem;
};

template <class T> TRef<IFactoryClass> TBaseFileTypeHandler::FactoryClassOf() {
    return TRef<IFactoryClass>(new TFileTypeHandlerAdapter(T::Class(), &T::SupportsItem));
}

// The number in a gain text ("-7.5 dB", "+18.30 dB", "1.2", "3,5"); false when there is none.
bool ParseGain(const std::string& iText, double& oValue);

// Tag names and frame IDs are ASCII: upper case without regard to the locale.
std::string AsciiUpperText(std::string_view iText);

// The text of tag bytes: UTF-8 when valid, else CP1252.
std::string TagText(const std::string& iBytes);

} // namespace kestrova
