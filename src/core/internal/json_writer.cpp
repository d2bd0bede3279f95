/*
 * Serialises a value tree to JSON text. WriteJson creates one writer for one tree; Value picks the
 * output by node type, and Array and Object call it again for their children with the depth raised
 * by one. All text collects in a single string that Take moves out at the end, so an exception on
 * the way leaves the caller with no partial result.
 */
#include "core/internal/json_writer.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "core/utf8.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace kestrova {

namespace {

// The root has depth 0, so a value at depth 512 is still written and one at 513 throws.
constexpr int kMaxDepth = 512;

class TJsonWriter {
public:
    TJsonWriter(bool indent, bool escape) : m_indent(indent), m_escape(escape) {}

    void Value(IPersistentStorage* node, int depth) {
        // A tree may hold itself (a member set to its own object); stop instead of overflowing.
        if (depth > kMaxDepth)
            throw Exception(Format(_("The value tree is nested deeper than %d levels"), kMaxDepth));
        // A null pointer is written as null, like an unlisted type. For the others GetType picks
        // the cast, so a node must implement the interface that its type stands for.
        switch (node ? node->GetType() : ptNull) {
        case ptNumber: Number(dynamic_cast<IPersistentNumber*>(node)->GetValue()); break;
        case ptInteger: m_out += std::to_string(dynamic_cast<IPersistentInteger*>(node)->GetValue()); break;
        case ptString: String(dynamic_cast<IPersistentString*>(node)->GetValue()); break;
        case ptBoolean: m_out += dynamic_cast<IPersistentBoolean*>(node)->GetValue() ? "true" : "false"; break;
        case ptArray: Array(dynamic_cast<IPersistentArray*>(node), depth); break;
        case ptObject: Object(dynamic_cast<IPersistentObject*>(node), depth); break;
        default: m_out += "null"; break;
        }
    }

    std::string Take() { return std::move(m_out); }

private:
    // The shortest text that reads back to the same double; JSON has no NaN or infinity.
    void Number(double value) {
        if (!std::isfinite(value)) {
            m_out += "null";
            return;
        }
        char buffer[32];
        // to_chars ignores the locale, so the decimal point is always a dot. A whole number
        // carries no fraction: 5.0 is written as 5.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    void Escape16(char32_t unit) { m_out += fmt::format("\\u{:04x}", static_cast<unsigned>(unit)); }

    void String(const std::string& text) {
        m_out += '"';
        // The loop has no increment of its own: DecodeUtf8 moves pos. The "continue" statements in
        // the switch go straight to the next character.
        for (size_t pos = 0; pos < text.size();) {
            char32_t cp;
            if (!DecodeUtf8(text, pos, cp)) cp = kReplacementCharacter;
            switch (cp) {
            case '"': m_out += "\\\""; continue;
            case '\\': m_out += "\\\\"; continue;
            case '\b': m_out += "\\b"; continue;
            case '\f': m_out += "\\f"; continue;
            case '\n': m_out += "\\n"; continue;
            case '\r': m_out += "\\r"; continue;
            case '\t': m_out += "\\t"; continue;
            default: break;
            }
            if (cp < 0x20) {
                Escape16(cp);
            } else if (m_escape && cp > 0x7F) {
                if (cp >= 0x10000) {
                    // Characters above 0xFFFF need two escapes, a surrogate pair. For U+1F600 the
                    // rest is 0xF600: its upper bits 0x3D give d83d, its lower ten bits 0x200 give
                    // de00.
                    Escape16(0xD800 + ((cp - 0x10000) >> 10));
                    Escape16(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    Escape16(cp);
                }
            } else {
                AppendUtf8(m_out, cp);
            }
        }
        m_out += '"';
    }

    void NewLine(int depth) {
        if (!m_indent) return;
        m_out += '\n';
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
    }

    void Array(IPersistentArray* array, int depth) {
        int32_t count = array->GetCount();
        m_out += '[';
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0) m_out += ',';
            NewLine(depth + 1);
            // What GetItem returns lives until the whole expression ends, so the child stays valid
            // during the nested call.
            Value(array->GetItem(i).get(), depth + 1);
        }
        // Without items there is no line break, so an empty array is "[]" even when indented.
        if (count > 0) NewLine(depth);
        m_out += ']';
    }

    void Object(IPersistentObject* object, int depth) {
        int32_t count = object->GetCount();
        m_out += '{';
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0) m_out += ',';
            NewLine(depth + 1);
            String(object->GetName(i));
            m_out += m_indent ? ": " : ":";
            Value(object->GetValueFromIndex(i).get(), depth + 1);
        }
        if (count > 0) NewLine(depth);
        m_out += '}';
    }

    bool m_indent;
    bool m_escape;
    std::string m_out;
};

} // namespace

std::string WriteJson(IPersistentStorage* node, bool indent, bool escape) {
    TJsonWriter writer(indent, escape);
    writer.Value(node, 0);
    return writer.Take();
}

} // namespace kestrova
