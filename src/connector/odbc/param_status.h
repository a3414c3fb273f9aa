// Which row of a parameter array an ODBC execution failed on.
//
// A statement bound to arrays (all rows in one execution) reports one
// error for the whole array.  Drivers that fill a status per parameter row
// tell the row that failed and the rows that ran before it; others only
// how many rows they ran (the SQLite driver stops at the failing row;
// MariaDB's runs the array as one statement, all or nothing, and says 0).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <Poco/Data/StatementImpl.h>
#include <sql.h>

#include "connector/per_row_count.h"

namespace dbi {

class OdbcParamStatus {
public:
    // Null unless the statement is an ODBC statement bound to arrays.  The
    // room stays set on the statement until the watch goes.
    static std::unique_ptr<OdbcParamStatus> Watch(Poco::Data::StatementImpl& impl);
    ~OdbcParamStatus();
    OdbcParamStatus(const OdbcParamStatus&) = delete;
    OdbcParamStatus& operator=(const OdbcParamStatus&) = delete;

    // After a failed execution: the first row the driver marked failed and
    // the rows it ran before it, or the rows it ran; none when the driver
    // said nothing.
    std::optional<ListRowFailure> Failed() const;

private:
    OdbcParamStatus(SQLHSTMT handle, std::size_t rows);

    SQLHSTMT handle_;
    std::vector<SQLUSMALLINT> status_;  // SQL_PARAM_*
    SQLULEN processed_ = kUnset;
    static constexpr SQLULEN kUnset = ~SQLULEN{0};
};

}  // namespace dbi
