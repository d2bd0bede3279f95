/*
 * Holds a block of bytes in a memory stream and gives it out as raw bytes, Base64 text, size or
 * MD5 hash. Every new content goes through Replace, which empties and refills the stream inside
 * one update bracket and then marks the change. IncUpdateState renews the stored hash, so GetHash
 * only reads a field.
 */
#include "core/inline_data.h"

#include "core/base64.h"
#include "core/md5.h"
#include "core/text_file.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TInlineData)

namespace {
constexpr TChangeFlags kAllChanges = 0xFFFFFFFFu;
}

TInlineData::TInlineData(const TInstanceRef& iInstance)
    : TUpdateObject(iInstance), m_stream(MakeRef<TMemoryStream>()) {}

template <class F> void TInlineData::Replace(F&& fill) {
    TUpdateBracket bracket(this);
    m_stream->Clear();
    fill(*m_stream);
    AddChangeFlags(kAllChanges);
}

void TInlineData::IncUpdateState() {
    TUpdateObject::IncUpdateState();
    m_hash = MD5DigestToHex(MD5DigestOfStream(*m_stream));
}

// Self-assignment must stop here, because Replace empties the stream before filling it. The source
// is copied out before this object's bracket opens, and a null source leaves no bytes, which gives
// the same result as Clear.
void TInlineData::Assign(const TRef<IInlineData>& iValue) {
    if (iValue.get() == static_cast<IInlineData*>(this)) return;
    std::string bytes;
    if (iValue) {
        auto copy = MakeRef<TMemoryStream>();
        iValue->WriteToStream(copy);
        bytes = copy->Bytes();
    }
    Replace([&](TMemoryStream& s) { s.Write(bytes.data(), static_cast<int32_t>(bytes.size())); });
}

void TInlineData::Clear() {
    Replace([](TMemoryStream&) {});
}

bool TInlineData::HasData() { return GetSize() > 0; }

std::string TInlineData::GetBase64String() {
    IMutex* m = LockRead();
    // Copied under the read lock and encoded after it, so a large block does not keep writers
    // waiting during the conversion.
    std::string bytes = m_stream->Bytes();
    m->EndRead();
    return EncodeBase64(bytes);
}

int64_t TInlineData::GetSize() {
    IMutex* m = LockRead();
    int64_t size = m_stream->GetSize();
    m->EndRead();
    return size;
}

std::string TInlineData::GetHash() { return LockedGet(m_hash); }

void TInlineData::SetBase64String(const std::string& iValue) {
    std::string bytes = DecodeBase64(iValue); // a bad text raises before anything changes
    Replace([&](TMemoryStream& s) { s.Write(bytes.data(), static_cast<int32_t>(bytes.size())); });
}

void TInlineData::WriteToStream(const TRef<IWritableStream>& iStream) {
    TUpdateBracket bracket(this);
    std::string bytes = m_stream->Bytes();
    iStream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TInlineData::LoadFromFile(const std::string& iFilename) {
    // Read before Replace runs, so an exception from the read leaves the old data in place.
    std::string bytes = ReadFileBytes(iFilename);
    Replace([&](TMemoryStream& s) { s.Write(bytes.data(), static_cast<int32_t>(bytes.size())); });
}

void TInlineData::LoadFromStream(const TRef<IStream>& iStream) {
    Replace([&](TMemoryStream& s) { s.CopyFrom(iStream); });
}

void TInlineData::LoadFromStreamPersist(const TRef<IStreamPersist>& iPersist) {
    Replace([&](TMemoryStream& s) { iPersist->SaveToStream(TRef<IWritableStream>(&s)); });
}

} // namespace kestrova
