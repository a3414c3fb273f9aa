/*
 * Maps the product name a driver reports to the set of misreads the connector corrects for that
 * driver. The comparison ignores case, so "postgresql" counts as PostgreSQL. A product not listed
 * gets a set with every flag false. The three Refuse functions always throw a DataException naming
 * the column, and they put the column name into the suggested rewrite too.
 */
#include "connector/odbc/odbc.h"

#include <Poco/Data/DataException.h>
#include <Poco/String.h>
#include <fmt/format.h>

namespace dbi {

OdbcDriverReads OdbcDriverReadsOf(SQLHDBC dbc) { return OdbcDriverReadsOf(OdbcDbmsName(dbc)); }

// MariaDB and MySQL share one set of flags. Each flag is set only by the one branch that names it.
OdbcDriverReads OdbcDriverReadsOf(const std::string& dbms) {
    OdbcDriverReads reads;
    if (Poco::icompare(dbms, "PostgreSQL") == 0) {
        reads.datesAsText = true;
        reads.infinityAsLastSecond = true;
    } else if (Poco::icompare(dbms, "SQLite") == 0) {
        reads.datesAsText = true;
        reads.roundsDoubles = true;
        reads.unreadableDatesAsNull = true;
        reads.cutsNarrowIntegers = true;
    } else if (Poco::icompare(dbms, "MariaDB") == 0 || Poco::icompare(dbms, "MySQL") == 0) {
        reads.wideTextCutAtNul = true;
        reads.timesAsText = true;
    }
    return reads;
}

void RefuseInfinityStandIn(const std::string& column) {
    throw Poco::Data::DataException(fmt::format(
        "column {}: the PostgreSQL ODBC driver writes 'infinity' as 9999-12-31 23:59:59, so this value cannot be "
        "told from it; select it as text ({}::text)",
        column, column));
}

void RefuseRoundedDouble(const std::string& column) {
    throw Poco::Data::DataException(fmt::format(
        "column {}: the SQLite ODBC driver rounds REAL values to 15 significant digits and reads a text in it as "
        "NULL; select it as printf('%.17g', {}), or open the database with a sqlite: URL, which reads it exactly",
        column, column));
}

void RefuseDateThatMayBeText(const std::string& column) {
    throw Poco::Data::DataException(fmt::format(
        "column {}: the SQLite ODBC driver reads a date or time it cannot parse as NULL, so this NULL may be a text "
        "such as 'soon'; select CAST({} AS TEXT), or run the statement with dbi_exec_direct, which reads dates as "
        "text and tells the two apart",
        column, column));
}

}  // namespace dbi
