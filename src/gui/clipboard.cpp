/*
 * Maps clipboard format numbers to MIME names and moves text, files and XML through the Qt
 * clipboard. Writing is a transaction: OpenAppClipboard starts an empty data object, the set
 * functions fill it, and CloseAppClipboard hands it over in one go. Reading needs no opening and
 * looks at the system clipboard, so data set in an open transaction is not seen before it is
 * closed.
 */
#include "gui/clipboard.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "gui/qt_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova {

namespace {

constexpr uint32_t kFirstRegisteredFormat = 0xC000;

struct TFormatTable {
    std::mutex lock;
    // Names are only appended, so a number once given out stays valid for the life of the process.
    std::vector<std::string> names; // number kFirstRegisteredFormat + index
};

TFormatTable& Formats() {
    static TFormatTable table;
    return table;
}

// The data of an open clipboard, handed over when it is closed.
struct TOpenClipboard {
    std::unique_ptr<QMimeData> data;
    bool cleared = false;
    bool changed = false;
};

std::unique_ptr<TOpenClipboard>& OpenClipboard() {
    static std::unique_ptr<TOpenClipboard> open;
    return open;
}

QMimeData& PendingData() {
    auto& open = OpenClipboard();
    if (!open) // the set operations expect an open clipboard; one call then stands alone
        throw Exception("Cannot open clipboard");
    open->changed = true;
    return *open->data;
}

[[noreturn]] void RaiseCannotRead() {
    // There is no system error behind a missing format here; ENODATA says what happened.
    throw Exception(Format(_("Cannot read clipboard data: %d"), ENODATA));
}

// The clipboard owns the returned object, so callers use it at once and do not keep or delete it.
const QMimeData* CurrentData() { return QGuiApplication::clipboard()->mimeData(); }

} // namespace

TClipboardFormat RegisterClipboardFormatName(const std::string& name) {
    TFormatTable& table = Formats();
    std::lock_guard guard(table.lock);
    // A name registered before gets its old number back; the first name is 0xC000, the third
    // 0xC002.
    for (size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == name)
            return static_cast<TClipboardFormat>(kFirstRegisteredFormat + i);
    // Numbers end at 0xFFFF: with 0x3FFF names stored the next one still gets 0xFFFF, with 0x4000
    // stored it is refused.
    if (kFirstRegisteredFormat + table.names.size() > 0xFFFF)
        throw ERangeError("Range check error");
    table.names.push_back(name);
    return static_cast<TClipboardFormat>(kFirstRegisteredFormat + table.names.size() - 1);
}

std::string ClipboardFormatMime(TClipboardFormat format) {
    if (format == cfText)
        return "text/plain";
    if (format == cfFiles)
        return "text/uri-list";
    TFormatTable& table = Formats();
    std::lock_guard guard(table.lock);
    // The lower bound is tested first, so the unsigned subtraction cannot wrap. With two names
    // registered, 0xC001 finds the second and 0xC002 gives an empty string.
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= table.names.size())
        return {};
    return table.names[format - kFirstRegisteredFormat];
}

bool OpenAppClipboard() {
    auto& open = OpenClipboard();
    // Only one transaction can be open; a second call gets false and leaves the pending data
    // alone.
    if (open)
        return false;
    open = std::make_unique<TOpenClipboard>();
    open->data = std::make_unique<QMimeData>();
    return true;
}

void ClearClipboard() {
    auto& open = OpenClipboard();
    if (!open)
        throw Exception("Cannot open clipboard");
    open->data = std::make_unique<QMimeData>();
    open->cleared = true;
}

void CloseAppClipboard() {
    // Moving the state out marks the clipboard as closed before anything is handed over, and the
    // pending data is freed on each path that does not release it.
    std::unique_ptr<TOpenClipboard> open = std::move(OpenClipboard());
    if (!open)
        return;
    // Changed is tested before cleared, so clearing and then setting text puts just the new text
    // there. Opening and closing with neither leaves the system clipboard as it was. setMimeData
    // takes ownership, hence release().
    if (open->changed)
        QGuiApplication::clipboard()->setMimeData(open->data.release());
    else if (open->cleared)
        QGuiApplication::clipboard()->clear();
}

void SetClipboardText(TClipboardFormat format, const std::string& text) {
    QMimeData& data = PendingData();
    if (format == cfText) {
        data.setText(ToQString(text));
        return;
    }
    std::string mime = ClipboardFormatMime(format);
    if (mime.empty())
        throw ERangeError(Format("Unknown clipboard format: %d", format));
    // The explicit length keeps zero bytes inside the text.
    data.setData(ToQString(mime), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void SetClipboardFiles(const TRef<IStrings>& files) {
    // Returns before PendingData, so an empty list neither needs an open clipboard nor marks it as
    // changed.
    if (!files || files->GetCount() == 0)
        return;
    QList<QUrl> urls;
    for (int32_t i = 0; i < files->GetCount(); ++i)
        urls.append(QUrl::fromLocalFile(ToQString(files->GetItem(i))));
    PendingData().setUrls(urls);
}

bool ClipboardHasFormat(TClipboardFormat format) {
    const QMimeData* data = CurrentData();
    std::string mime = ClipboardFormatMime(format);
    return data && !mime.empty() && data->hasFormat(ToQString(mime));
}

bool ClipboardHasFiles() {
    const QMimeData* data = CurrentData();
    return data && data->hasUrls();
}

TRef<XmlDocument> GetClipboardXML(TClipboardFormat format) {
    // Qt would answer a missing format with an empty byte array, so it is caught here rather than
    // reaching the XML parser.
    if (!ClipboardHasFormat(format))
        RaiseCannotRead();
    QByteArray bytes = CurrentData()->data(ToQString(ClipboardFormatMime(format)));
    TRef<XmlDocument> document = XmlDocument::Create();
    document->LoadFromString(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    return document;
}

TRef<IStrings> GetClipboardFiles() {
    if (!ClipboardHasFiles())
        RaiseCannotRead();
    TRef<IStrings> files = TStringsAdapter::Create();
    // Names come back whole, however long.
    for (const QUrl& url : CurrentData()->urls())
        files->Add(FromQString(url.isLocalFile() ? url.toLocalFile() : url.toString()));
    return files;
}

} // namespace kestrova
