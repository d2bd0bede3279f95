/*
 * Gives file-type handlers their common tools: decoding and trimming tag text, turning dates and
 * ReplayGain values into item data, and changing a file through a temporary copy. Reading and
 * writing operations raise "Not supported" here, so a handler overrides those it offers. The tag
 * rules write to the item set with SetItem and need one attached. Which rules apply is decided by
 * the factory's import options, read anew on each use.
 */
#include "playlist/file_types/base_file_type_handler.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/gain.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/ascii_text.h"
#include "core/translate.h"
#include "core/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseFileTypeHandler)

namespace {

[[noreturn]] void RaiseNotSupported(const char* operation) {
    throw Exception(Format(_("%s: Not supported"), operation));
}

// A fixed ASCII set, independent of the locale; bytes of multi-byte UTF-8 characters never count
// as blanks.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string UpperName(const std::string& entry, std::string& oValue) {
    // Splits at the first "=", so a value may contain further ones: "a=b=c" gives the name "A" and
    // the value "b=c". Without "=" the whole entry is the name.
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
        oValue.clear();
        return AsciiUpperText(entry);
    }
    oValue = entry.substr(equals + 1);
    return AsciiUpperText(entry.substr(0, equals));
}

} // namespace

// The item owns its handler, so the link back is made from the bare pointer. The item clears it
// with a null reference when it drops the handler on a name change or is destroyed.
void TBaseFileTypeHandler::SetItem(const TRef<IFilePlaylistItem>& iItem) {
    TWriteLock lock(Mutex());
    m_item = iItem.get();
}

TRef<IFilePlaylistItem> TBaseFileTypeHandler::Item() {
    // The counted reference is made while the lock is held, so SetItem cannot change the pointer
    // halfway.
    TReadLock lock(Mutex());
    return TRef<IFilePlaylistItem>(m_item);
}

void TBaseFileTypeHandler::ReadDuration() { RaiseNotSupported("ReadDuration"); }
bool TBaseFileTypeHandler::ReadTags() { RaiseNotSupported("ReadTags"); }
void TBaseFileTypeHandler::WriteTags() { RaiseNotSupported("WriteTags"); }

void TBaseFileTypeHandler::RewriteThroughCopy(
    const std::string& iFileName, const std::function<void(const std::string& iCopy)>& iWrite) {
    const int source = ::open(iFileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // Directories, devices and pipes are refused too, since the rename at the end would put a
    // regular file in their place.
    if (source < 0 || ::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (source >= 0)
            ::close(source);
        throw EInOutError(Format(_("Cannot open file \"%s\"."), iFileName.c_str()));
    }
    const std::filesystem::path original(iFileName);
    // Hidden, in the same folder (so the rename stays on one file system), with the extension
    // last so that tag libraries still know the file's type.
    std::string copyName =
        (original.parent_path() / ("." + original.stem().string() + ".XXXXXX")).string();
    // For "/music/song.mp3" the pattern is "/music/.song.XXXXXX.mp3". mkstemps replaces the X's
    // and needs the suffix length, here 4, to find them.
    const std::string extension = original.extension().string();
    copyName += extension;
    const int copy = ::mkstemps(copyName.data(), static_cast<int>(extension.size()));
    if (copy < 0) {
        ::close(source);
        throw EInOutError(Format(_("Cannot write file \"%s\"."), iFileName.c_str()));
    }
    // Removes the copy before raising, so a failure leaves no hidden file behind. The text must
    // hold one "%s" for the file name.
    auto fail = [&](const std::string& text) {
        ::unlink(copyName.c_str());
        throw EInOutError(Format(text.c_str(), iFileName.c_str()));
    };
    bool copied = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            copied = false;
            break;
        }
        // write may take less than it is offered: if 40000 of 65536 bytes go out, the next round
        // sends the other 25536 from that offset.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(copy, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                copied = false;
                break;
            }
            written += put;
        }
        if (!copied)
            break;
    }
    ::close(source);
    // mkstemps creates the file for its owner alone, so the original's mode is copied over. The
    // mask keeps the permission and special bits and drops the file type.
    copied = copied && ::fchmod(copy, status.st_mode & 07777) == 0;
    // close stands on the left so that it runs even after a failed copy. Its result counts because
    // some file systems report write errors only then.
    copied = ::close(copy) == 0 && copied;
    if (!copied)
        fail(_("Cannot write file \"%s\"."));
    // The callback gets a closed, complete copy by name. If it throws, the copy is deleted, the
    // original stays untouched and the exception goes on to the caller.
    try {
        iWrite(copyName);
    } catch (...) {
        ::unlink(copyName.c_str());
        throw;
    }
    // Replaces the name in one step: whoever opens the file gets either the old content or the
    // finished new one.
    if (::rename(copyName.c_str(), iFileName.c_str()) != 0)
        fail(_("Cannot write file \"%s\"."));
}
void TBaseFileTypeHandler::ReadNativeTags() { RaiseNotSupported("ReadNativeTags"); }
std::string TBaseFileTypeHandler::GetTagData(const std::string&) { RaiseNotSupported("GetTagData"); }

TFileImportOptions TBaseFileTypeHandler::ImportOptions() {
    IFactory* factory = Instance() ? Instance()->GetFactory() : nullptr;
    // Without a factory no option is set: text is not stripped, the track gain is used and
    // clipping is not limited.
    return factory ? factory->GetFileImportOptions() : TFileImportOptions{};
}

// The same as replacing every match of "(^\s+|\s$)": the leading run and one trailing blank.
std::string TBaseFileTypeHandler::StripWhitespace(const std::string& iText) {
    if (!ImportOptions().Contains(fioStripWhitespace))
        return iText;
    size_t start = 0;
    while (start < iText.size() && IsBlank(iText[start]))
        ++start;
    std::string result = iText.substr(start);
    // With two blanks on either side, "  Title  " becomes "Title ": one trailing blank stays. Text
    // made only of blanks has already become empty.
    if (!result.empty() && IsBlank(result.back()))
        result.pop_back();
    return result;
}

void TBaseFileTypeHandler::AddAttribute(const std::string& iName, const std::string& iValue) {
    // An empty value adds nothing, so callers need not test for missing tags.
    if (!iValue.empty())
        Item()->GetAttributes()->Add(Format("%s=%s", iName.c_str(), iValue.c_str()));
}

void TBaseFileTypeHandler::ApplyDateRule(const std::string& iValue) {
    TKestrovaRegExpr expression;
    // "1998" gives just a Year; "1998-05-12" gives Year=1998 and the whole text as Date; "May"
    // gives just a Date. The attribute names are translated, so they follow the program's
    // language.
    if (expression.ExecPatternOn("^(\\d\\d\\d\\d)$", iValue)) {
        AddAttribute(_("Year"), expression.Match(1));
    } else if (expression.ExecPatternOn("(\\d\\d\\d\\d)", iValue)) {
        AddAttribute(_("Year"), expression.Match(1));
        AddAttribute(_("Date"), iValue);
    } else {
        AddAttribute(_("Date"), iValue);
    }
}

void TBaseFileTypeHandler::ApplyReplayGain(const std::vector<std::string>& iTags) {
    std::optional<double> trackGain, albumGain, trackPeak;
    for (const std::string& entry : iTags) {
        std::string value;
        const std::string name = UpperName(entry, value);
        double number = 0;
        // Entries without a readable number are skipped, whatever their name. If a name occurs
        // twice, the last readable value wins.
        if (!ParseGain(value, number))
            continue;
        if (name == "REPLAYGAIN_TRACK_GAIN")
            trackGain = number;
        else if (name == "REPLAYGAIN_ALBUM_GAIN")
            albumGain = number;
        else if (name == "REPLAYGAIN_TRACK_PEAK")
            trackPeak = number;
    }
    const TFileImportOptions options = ImportOptions();
    // No fallback from the album gain to the track gain: a missing album gain leaves the item.
    const std::optional<double> gain = options.Contains(fioReplayGainAlbum) ? albumGain : trackGain;
    if (!gain)
        return;
    double result = *gain;
    // The peak caps the gain at the level where it reaches full scale: a peak of 0.5 allows a
    // factor of 2, about 6 dB, so a gain of 8 dB is cut to that. A peak of zero or less is
    // ignored, which also avoids the division by zero.
    if (options.Contains(fioReplayGainPreventClipping) && trackPeak && *trackPeak > 0)
        result = std::min(result, LinearToDB(1.0 / *trackPeak));
    Item()->SetAmplification(static_cast<float>(result));
}

// The text up to its last digit, as "(.*\d)(\s*dB)?" takes it. A leading "+" (as ReplayGain
// scanners write it) is accepted, and "." or "," as the decimal separator.
bool ParseGain(const std::string& iText, double& oValue) {
    TKestrovaRegExpr expression;
    // The greedy match ends at the last digit and so drops the unit: "-7.25 dB" gives "-7.25", and
    // "+3,5 dB" ends up as 3.5. Text without a digit fails.
    if (!expression.ExecPatternOn("(.*\\d)(\\s*dB)?", iText))
        return false;
    std::string number = expression.Match(1);
    const size_t start = number.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    number.erase(0, start);
    if (number.front() == '+')
        number.erase(0, 1);
    if (number.empty())
        return false;
    return TryStrToFloatAnySeparator(number, oValue);
}

std::string AsciiUpperText(std::string_view iText) {
    std::string result(iText);
    for (char& c : result)
        c = AsciiUpper(c);
    return result;
}

std::string TagText(const std::string& iBytes) {
    // Plain ASCII is valid UTF-8 and passes unchanged. A lone byte E9, as in "Café" from an older
    // tag, is not, so the whole text is then read as Windows-1252.
    return IsValidUtf8(iBytes) ? iBytes : Cp1252ToUtf8(iBytes);
}

} // namespace kestrova
