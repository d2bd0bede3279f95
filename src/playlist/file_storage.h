#pragma once
// Playlist file filters: an importer turns a file into a playlist, an exporter writes one. The
// filter classes are registered in the factory under the importer or exporter category and are
// instantiated only when a file is read or written; the class itself answers, without an
// instance, which extensions it handles and what it adds to a file dialog's filter.

#include "core/contracts/database.h"
#include "core/contracts/playlist.h"
#include "core/dummy_progress_indicator.h"
#include "core/factory_class_adapter.h"
#include "core/instance_object.h"

#include <initializer_list>
#include <string>

namespace kestrova {

// The factory's handle of a filter class.
class IFileStorageClass : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{FCB6EDF8-98A7-4556-B005-F2F313C1B108}");
    // iExtension without its dot.
    virtual bool SupportsExtension(const std::string& iExtension) = 0;
    // Dialog entries as name=value lines: "caption (*.ext)=*.ext".
    virtual TRef<IStrings> GetFileFilter() = 0;
};

// What import and export filters have in common.
class IPlaylistStorage : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{CAB7CB72-4909-4B60-8AA0-175606FE0E0D}");
};

// Also the factory category of the importer classes.
class IPlaylistImporter : public virtual IPlaylistStorage {
public:
    KESTROVA_INTERFACE("{1136BC59-4818-45FC-8081-BB6BBC121E17}");
    // iReferenceDatabase and iProgressIndicator may be none.
    virtual TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                         const TRef<IDatabase>& iReferenceDatabase,
                                         const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// An importer that reads a file straight into a playlist that exists, all or nothing: a file that
// fails leaves iTarget as it was. Loading a long file then makes no second copy of every item.
class IPlaylistInPlaceImporter : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{37646435-78DD-415E-B9BE-2454E57EBEDA}");
    virtual void LoadPlaylistInto(const TRef<IPlaylist>& iTarget, const std::string& iFilename,
                                  const TRef<IDatabase>& iReferenceDatabase,
                                  const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// Also the factory category of the exporter classes.
class IPlaylistExporter : public virtual IPlaylistStorage {
public:
    KESTROVA_INTERFACE("{D843028E-068C-4B91-8064-EB89D5413EFA}");
    virtual void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                              const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// The class-level operations of a filter class, reached through its factory adapter.
// An exporter that only reads the playlist it is given (under the playlist's read lock), so it is
// given the playlist itself instead of a copy.
class IReadOnlyPlaylistExporter : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{6A52FC65-0400-4CDB-BF64-5E8EF5E5EA39}");
};

class TBaseFileStorageAdapter : public TFactoryClassAdapter, public virtual IFileStorageClass {
public:
    using TSupportsExtension = bool (*)(const std::string& iExtension);
    using TGetFileFilter = TRef<IStrings> (*)();

    TBaseFileStorageAdapter(const TInstanceObjectClass& objectClass,
                            TSupportsExtension supportsExtension, TGetFileFilter getFileFilter)
        : TFactoryClassAdapter(objectClass), m_supportsExtension(supportsExtension),
          m_getFileFilter(getFileFilter) {}

    bool SupportsExtension(const std::string& iExtension) override {
        return m_supportsExtension(iExtension);
    }
    TRef<IStrings> GetFileFilter() override { return m_getFileFilter(); }

private:
    TSupportsExtension m_supportsExtension;
    TGetFileFilter m_getFileFilter;
};

class TBaseFileStorage : public TInstanceObject {
    KESTROVA_CLASS(TBaseFileStorage)
public:
    using TInstanceObject::TInstanceObject;

    // Class-level operations every filter class shadows: the extensions it accepts and its
    // dialog entries (a filter starts from this empty list and adds its own).
    static bool SupportsExtension(const std::string& iExtension) { return false; }
    static TRef<IStrings> GetFileFilter();

    // The factory adapter of filter class T, answering T's class-level operations.
    template <class T> static TRef<IFactoryClass> FactoryClassOf() {
        return TRef<IFactoryClass>(
            new TBaseFileStorageAdapter(T::Class(), &T::SupportsExtension, &T::GetFileFilter));
    }

    // Adds the dialog entry "<caption> (<pattern>)=<pattern>"; the caption comes translated.
    static void AddFilterEntry(const TRef<IStrings>& filter, const std::string& caption,
                               const std::string& pattern);

protected:
    // True when the upper-case form of iExtension is one of upperCaseExtensions.
    static bool ExtensionIsOneOf(const std::string& iExtension,
                                 std::initializer_list<const char*> upperCaseExtensions);
};

class TBasePlaylistImporter : public TBaseFileStorage, public virtual IPlaylistImporter {
    KESTROVA_CLASS(TBasePlaylistImporter)
public:
    using TBaseFileStorage::TBaseFileStorage;
    static std::string GetClassTypeDescription();
};

class TBasePlaylistExporter : public TBaseFileStorage, public virtual IPlaylistExporter {
    KESTROVA_CLASS(TBasePlaylistExporter)
public:
    using TBaseFileStorage::TBaseFileStorage;
    static std::string GetClassTypeDescription();
};

// The first class under iCategory (IPlaylistImporter::IID or IPlaylistExporter::IID), in the
// factory's order, accepting the extension (without its dot); none when no class does.
TRef<IFileStorageClass> FindFileStorageClass(const TInstanceRef& iInstance, const TGUID& iCategory,
                                             const std::string& iExtension);

} // namespace kestrova
