#pragma once
// TStringListEx: the program's string list. Lines split into name and value at their first "=",
// names and lines compare without regard to case, each line carries a 32-bit data word. The
// change event fires once when the outermost update bracket closes after a change (or after each
// change made outside a bracket); OnBeginUpdate and OnEndUpdate let an owner open and close its
// own bracket around changes made directly to the list. Not locked: TStringsAdapter locks it.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class TStringListEx {
public:
    using TNotifyEvent = std::function<void(TStringListEx& sender)>;

    TStringListEx() = default;
    TStringListEx(const TStringListEx& other) : m_lines(other.m_lines), m_sorted(other.m_sorted) {}
    TStringListEx& operator=(const TStringListEx&) = delete;
    virtual ~TStringListEx() = default;

    int32_t Count() const { return static_cast<int32_t>(m_lines.size()); }
    // Index errors raise EListError "List index out of bounds (%d)".
    const std::string& Get(int32_t index) const;
    void Put(int32_t index, const std::string& line);
    uint32_t GetData(int32_t index) const;
    void SetData(int32_t index, uint32_t data);

    int32_t Add(const std::string& line) { return AddObject(line, 0); }
    int32_t AddObject(const std::string& line, uint32_t data); // sorted lists insert in order
    void Insert(int32_t index, const std::string& line, uint32_t data = 0);
    void Delete(int32_t index);
    void Clear();
    void Assign(const TStringListEx& source);
    void AddStrings(const TStringListEx& source);

    std::string Name(int32_t index) const;           // "" for a line without "="
    std::string ValueFromIndex(int32_t index) const; // "" for a line without "="
    std::string Value(const std::string& name) const;
    // A non-empty value replaces the first line named name or appends one; empty deletes it.
    void SetValue(const std::string& name, const std::string& value);
    int32_t IndexOf(const std::string& line) const;
    int32_t IndexOfName(const std::string& name) const;

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);

    std::string Text() const; // every line followed by CR LF
    void SetText(const std::string& text);
    std::string CommaText() const;
    void SetCommaText(const std::string& text);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const; // UTF-8 without byte-order mark

    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return m_updateCount; }

    TNotifyEvent OnChange;
    TNotifyEvent OnBeginUpdate;
    TNotifyEvent OnEndUpdate;

protected:
    // Called when the update count leaves 0 (true) and returns to it (false).
    virtual void SetUpdateState(bool updating);

private:
    struct TLine {
        std::string Text;
        uint32_t Data = 0;
    };

    void CheckIndex(int32_t index, bool allowEnd = false) const;
    void CheckUnsorted() const;
    void Changed();
    void Sort();

    std::vector<TLine> m_lines;
    bool m_sorted = false;
    int32_t m_updateCount = 0;
    bool m_changedInUpdate = false;
};

// Scoped BeginUpdate/EndUpdate of a string list.
class TStringListUpdate {
public:
    explicit TStringListUpdate(TStringListEx& list) : m_list(list), m_unwinding(std::uncaught_exceptions()) {
        m_list.BeginUpdate();
    }
    // A change handler that raises passes its error on, unless another one is unwinding.
    ~TStringListUpdate() noexcept(false) {
        if (std::uncaught_exceptions() <= m_unwinding) {
            m_list.EndUpdate();
            return;
        }
        try {
            m_list.EndUpdate();
        } catch (...) {
        }
    }
    TStringListUpdate(const TStringListUpdate&) = delete;
    TStringListUpdate& operator=(const TStringListUpdate&) = delete;

private:
    TStringListEx& m_list;
    int m_unwinding;
};

} // namespace kestrova
