/*
 * Adapts a set of file procedures to TagLib's stream interface, so that tags can be read from
 * whatever the procedures reach; the calls that would change the file do nothing.
 */
#pragma once
// TProcsTagStream: a read-only TagLib stream over the four file procedures.

#include "sound/sound.h"

#include <taglib/tiostream.h>

namespace kestrova::sound::internal {

class TProcsTagStream final : public TagLib::IOStream {
public:
    TProcsTagStream(const TFileProcs& procs, void* user) : m_procs(procs), m_user(user) {}

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return m_position; }
    // Asked anew on each call, so the limit in readBlock follows a source whose length changes.
    long length() override { return static_cast<long>(m_procs.length(m_user)); }
    void truncate(long) override {}

private:
    // A copy, so the caller's struct need not outlive the stream; m_user is only borrowed and must
    // stay valid while the stream is used.
    TFileProcs m_procs;
    void* m_user;
    long m_position = 0;
};

} // namespace kestrova::sound::internal
