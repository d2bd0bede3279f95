/*
 * Keeps a set of enumeration values in one 64-bit word, so that copying, comparing and combining
 * sets are plain integer operations. Include and Exclude change the set in place and return it for
 * chaining, while the operators build new sets.
 */
#pragma once
// A small bit set over an enumeration: bit number = the value's position.

#include <cstdint>
#include <initializer_list>

namespace kestrova {

template <class E> class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E v : values) Include(v);
    }
    // The bits are taken unchecked: one that belongs to no value stays in the set and counts in
    // Empty and in comparisons.
    static constexpr EnumSet FromBits(uint64_t bits) {
        EnumSet s;
        s.m_bits = bits;
        return s;
    }
    constexpr uint64_t Bits() const { return m_bits; }
    constexpr bool Contains(E v) const { return (m_bits >> static_cast<unsigned>(v)) & 1u; }
    constexpr EnumSet& Include(E v) {
        // The one must be 64 bits wide, or values from 32 up could not be shifted into place.
        // Values must stay below 64.
        m_bits |= uint64_t{1} << static_cast<unsigned>(v);
        return *this;
    }
    constexpr EnumSet& Exclude(E v) {
        m_bits &= ~(uint64_t{1} << static_cast<unsigned>(v));
        return *this;
    }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr EnumSet operator|(EnumSet o) const { return FromBits(m_bits | o.m_bits); }
    constexpr EnumSet operator&(EnumSet o) const { return FromBits(m_bits & o.m_bits); }
    constexpr EnumSet operator-(EnumSet o) const { return FromBits(m_bits & ~o.m_bits); }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    uint64_t m_bits = 0;
};

} // namespace kestrova
