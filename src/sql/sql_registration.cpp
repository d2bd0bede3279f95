/*
 * Hands the connection, statement and result set interfaces, one call each, to the interface
 * registry.
 */
#include "sql/sql_registration.h"

#include "sql/sql_connection.h"

namespace kestrova {

void RegisterSQLLibrary() {
    TInterfaceRegistry::Register<ISQLConnection>();
    TInterfaceRegistry::Register<ISQLStatement>();
    TInterfaceRegistry::Register<ISQLResultSet>();
}

} // namespace kestrova
