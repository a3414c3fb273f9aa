// How each ODBC driver gets column values wrong, answered once per
// statement from the driver's product name (internal to connector/odbc/).
#pragma once

#include <sql.h>

#include <string>

namespace dbi {

struct OdbcDriverReads {
    // Dates, times and time stamps are read as the driver's text and
    // checked, instead of its date structures: psqlODBC puts today's date
    // in place of 'infinity' and of years past 9999 and drops the era of BC
    // dates; the SQLite driver reports a text it cannot parse ('soon') as
    // NULL.
    bool datesAsText = false;
    // psqlODBC writes 'infinity' time stamps as 9999-12-31 23:59:59, which
    // cannot be told from that second itself.
    bool infinityAsLastSecond = false;
    // MariaDB Connector/ODBC drops the sign of a negative TIME in its time
    // structure (-10:00:00 arrives as 10:00:00) and cannot put one of 24
    // hours or more in it; its text has both.  (psqlODBC's text would not
    // fit the bound buffers it sizes for times: its 24:00:00, which the
    // connector cannot take from the time structure, is refused instead.)
    bool timesAsText = false;
    // MariaDB Connector/ODBC ends wide (UTF-16) text at its first NUL
    // character; its narrow reads give the whole UTF-8 text.
    bool wideTextCutAtNul = false;
    // The SQLite driver hands REAL values over through a text of 15
    // significant digits (0.1+0.2 arrives as 0.3).
    bool roundsDoubles = false;
    // The SQLite driver reports a date, time or time stamp it cannot parse
    // ('soon') as NULL, so a NULL in its date structures may be a text.
    bool unreadableDatesAsNull = false;
    // The SQLite driver reads SMALLINT and TINYINT as 16 and 8 bits (and
    // INTEGER as 32 without BigInt=1), although SQLite keeps 64 in them.
    bool cutsNarrowIntegers = false;
};

// From the product the driver reports (Connector::dbms, or asked of dbc).
OdbcDriverReads OdbcDriverReadsOf(const std::string& dbms);
OdbcDriverReads OdbcDriverReadsOf(SQLHDBC dbc);

// The refusals of what those drivers got wrong (Poco::Data::DataException
// naming the column), the same for record sets and dbi_exec_direct.
[[noreturn]] void RefuseInfinityStandIn(const std::string& column);
[[noreturn]] void RefuseRoundedDouble(const std::string& column);
[[noreturn]] void RefuseDateThatMayBeText(const std::string& column);

}  // namespace dbi
