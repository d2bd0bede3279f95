#pragma once
// TInlineData: a blob of binary data (an item's icon picture, for example) with its Base64 text
// and its MD5 fingerprint. Every change marks all change flags, so the hash is recomputed and
// one "CHANGE" is posted.

#include "core/contracts/stream.h"
#include "core/memory_stream.h"
#include "core/update_object.h"

#include <string>

namespace kestrova {

// An object that writes itself into a stream and reads itself back (a picture, for example).
class IStreamPersist : public virtual IInterface {
public:
    virtual void SaveToStream(const TRef<IWritableStream>& iStream) = 0;
    virtual void LoadFromStream(const TRef<IStream>& iStream) = 0;
};

class IInlineData : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{E054EA6F-161B-44BC-BD85-A52E9C7EB6B9}");
    virtual void Assign(const TRef<IInlineData>& iValue) = 0;
    virtual void Clear() = 0;
    virtual bool HasData() = 0;
    virtual std::string GetBase64String() = 0; // one line, RFC 4648 with "=" padding
    virtual int64_t GetSize() = 0;
    virtual std::string GetHash() = 0; // "" until the first change
    virtual void SetBase64String(const std::string& iValue) = 0;
    // Copies the whole data to iStream at iStream's position; marks no change.
    virtual void WriteToStream(const TRef<IWritableStream>& iStream) = 0;
    virtual void LoadFromFile(const std::string& iFilename) = 0;
    virtual void LoadFromStream(const TRef<IStream>& iStream) = 0; // the whole stream from its start
    virtual void LoadFromStreamPersist(const TRef<IStreamPersist>& iPersist) = 0;
};

class TInlineData : public TUpdateObject, public IInlineData {
    KESTROVA_CLASS(TInlineData)
public:
    explicit TInlineData(const TInstanceRef& iInstance);

    // IInlineData
    void Assign(const TRef<IInlineData>& iValue) override;
    void Clear() override;
    bool HasData() override;
    std::string GetBase64String() override;
    int64_t GetSize() override;
    std::string GetHash() override;
    void SetBase64String(const std::string& iValue) override;
    void WriteToStream(const TRef<IWritableStream>& iStream) override;
    void LoadFromFile(const std::string& iFilename) override;
    void LoadFromStream(const TRef<IStream>& iStream) override;
    void LoadFromStreamPersist(const TRef<IStreamPersist>& iPersist) override;

protected:
    void IncUpdateState() override;

private:
    // Runs fill on the emptied stream inside the update bracket and marks every change flag.
    template <class F> void Replace(F&& fill);

    TRef<TMemoryStream> m_stream;
    std::string m_hash;
};

} // namespace kestrova
