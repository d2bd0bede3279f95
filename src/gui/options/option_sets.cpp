/*
 * Converts option sets, held as 64-bit masks with bit i for the i-th enumeration member, to and
 * from configuration keys and check list rows. Reading and writing build their keys from the same
 * table, so a set written with one prefix and suffix must be read with the same pair. The list
 * functions fill and read rows that the caller has already added, and both need the same shown
 * mask and count.
 */
#include "gui/options/option_sets.h"

#include "core/ascii_text.h"

#include <QListWidget>

namespace kestrova {

namespace {

std::string KeyOf(const TOptionKeys& keys, size_t index) {
    return keys.prefix + std::string(keys.names[index]) + keys.suffix;
}

// index must stay below 64, as a wider shift is undefined.
bool Has(uint64_t bits, size_t index) { return (bits >> index) & 1u; }

} // namespace

uint64_t ReadOptionBits(IConfiguration& config, const std::string& category,
                        const std::string& section, const TOptionKeys& keys, uint64_t iDefault) {
    uint64_t result = 0;
    for (size_t i = 0; i < keys.names.size(); ++i)
        if (config.ReadOnOff(category, section, KeyOf(keys, i), Has(iDefault, i)))
            result |= uint64_t{1} << i;
    return result;
}

void WriteOptionBits(IConfiguration& config, const std::string& category,
                     const std::string& section, const TOptionKeys& keys, uint64_t mask,
                     uint64_t value) {
    // Members outside mask keep whatever the configuration holds.
    for (size_t i = 0; i < keys.names.size(); ++i)
        if (Has(mask, i))
            config.WriteOnOff(category, section, KeyOf(keys, i), Has(value, i));
}

void SetCheckListBits(uint64_t value, uint64_t shown, size_t count, QListWidget& checkList) {
    // Rows count shown members only: with shown 0b1011, bits 0, 1 and 3 use rows 0, 1 and 2.
    int row = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!Has(shown, i))
            continue;
        if (QListWidgetItem* item = checkList.item(row++)) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Has(value, i) ? Qt::Checked : Qt::Unchecked);
        }
    }
}

uint64_t GetCheckListBits(QListWidget& checkList, uint64_t shown, size_t count) {
    uint64_t result = 0;
    int row = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!Has(shown, i))
            continue;
        // A row the list lacks reads as unchecked.
        QListWidgetItem* item = checkList.item(row++);
        if (item && item->checkState() == Qt::Checked)
            result |= uint64_t{1} << i;
    }
    return result;
}

std::string PlayerButtonToLowerStr(TPlayerButton value) {
    std::string text = PlayerButtonToStr(value);
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

} // namespace kestrova
