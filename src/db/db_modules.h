#pragma once
// The two feature modules that bring the music database into the program. TDBLiteModule (local
// mode) registers the SQLite connection and what works on any music database, and the pre-listen
// channel of the database window; TDBProModule (network mode) registers the networked connections
// and the further exchange formats and template items.
//
// The connections are registered directly, ahead of the other database kinds; every other row is
// a class-table row, registered once a library has made its class known by name.

#include "core/class_table_module.h"

namespace kestrova {

// The factory priorities of the music database connections: they head the list of database
// kinds, the networked ones first.
inline constexpr int32_t kDBLiteConnectionPriority = 99;
inline constexpr int32_t kDBProConnectionPriority = 100;

class TDBLiteModule : public TClassTableModule {
    KESTROVA_CLASS(TDBLiteModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;
    void Initialize() override;
    // The class-table rows in their exact order (the SQLite connection, registered first, is
    // not among them).
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

class TDBProModule : public TClassTableModule {
    KESTROVA_CLASS(TDBProModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;
    void Initialize() override;
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

// Makes the music database connections known by name and registers their interfaces.
void RegisterDBConnectionClasses();

} // namespace kestrova
