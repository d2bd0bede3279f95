#pragma once
// The classes a library makes known by name, so that a module of a lower library can register
// them in the factory without including their headers (the core module registers the item
// kinds, filters and actions of the libraries above it). Each library adds its classes from its
// Register...() function at start-up; a module registers, in the order of its own table, every
// class of the table that is known, and skips the others. Process-wide; any thread may read it.

#include "core/contracts/factory.h"

#include <functional>
#include <span>
#include <string>

namespace kestrova {

class TKnownClasses {
public:
    // Makes the class object to register (a new one for every registration).
    using TMaker = std::function<TRef<IFactoryClass>()>;

    // A second maker for the same name replaces the first.
    static void Add(const std::string& className, TMaker maker);
    template <class T> static void Add() {
        Add(T::kClassName, [] { return GetFactoryClass(T::Class()); });
    }
    static void Remove(const std::string& className);
    // A new class object of that name, or null when no library made it known.
    static TRef<IFactoryClass> Create(const std::string& className);
};

struct TClassRegistration {
    TGUID Category;
    const char* ClassName;
};

// A module whose registrations are such a table shows it, so that the program's wiring can be
// checked name by name against what the libraries made known.
class IClassTable {
public:
    virtual ~IClassTable() = default;
    virtual std::span<const TClassRegistration> ClassTable() const = 0;
};

// Registers, in table order and with priority 0, every known class of the table.
void RegisterKnownClasses(IFactory& iFactory, std::span<const TClassRegistration> iTable);

} // namespace kestrova
