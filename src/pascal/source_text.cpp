/*
 * Appends files to one compile's list, whose index becomes the file id, and hands byte decoding to
 * DecodeTextBytes.
 */
#include "pascal/source_text.h"

#include "core/utf8.h"

namespace kestrova::pascal {

TFileId TSourceFiles::Add(std::string name, std::string text) {
    m_files.push_back(TSourceFile{std::move(name), std::move(text)});
    return static_cast<TFileId>(m_files.size() - 1);
}

std::string DecodeSourceBytes(std::string_view bytes) {
    return DecodeTextBytes(bytes);
}

} // namespace kestrova::pascal
