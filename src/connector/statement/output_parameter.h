// Output and input-output parameters (procedure calls) on ODBC sessions.
//
// POCO 1.11's own out() and io() bindings lose or corrupt values on the
// drivers the plug-in is used with:
//   - an io string is sent empty: the binder hands the driver a zeroed
//     buffer and never copies the input into it (ODBC Binder::bind for
//     std::string with an out direction);
//   - numbers are bound without a length/indicator, so a NULL coming back
//     fails the execution on psqlODBC ("GetData to Procedure return
//     failed.") and cannot be told at all on other drivers;
//   - MariaDB Connector/ODBC 3.1 writes more than an SQL_TIMESTAMP_STRUCT
//     into a date-time output buffer and corrupts the heap;
//   - MariaDB Connector/ODBC 3.1 reports a NULL output neither in the value
//     nor in the indicator of a number (its indicator says 4 bytes came,
//     the buffer keeps what was sent), and writes an empty text for the
//     NULL of an OUT parameter;
//   - MariaDB Connector/ODBC 3.1 hands a BIT parameter back as a raw byte.
// BindOutputParameter binds the parameter itself instead: as text in a
// buffer of its own, whatever its kind (both drivers convert exactly:
// doubles come with 17 significant digits), with an indicator that tells
// NULL.  On MariaDB and MySQL every parameter goes as input-output, an OUT
// one with an input of its kind that the server ignores, because the
// driver then leaves the indicator as it was sent when the value is NULL;
// booleans go there as SMALLINT (MariaDB's BOOLEAN is a TINYINT).  For an
// io parameter sent as NULL that driver writes an empty text where the
// value is NULL, so there an empty string cannot be told from NULL and
// comes back as NULL.
//
// Whether a session's driver returns output parameters at all is
// Connector::can.output_parameters (SQLite's driver has no procedures).
// A procedure's output values may also come back as a data set of the
// execution (psqlODBC and MariaDB Connector/ODBC both return one row).
#pragma once

#include <memory>
#include <string>

#include <Poco/Data/Statement.h>
#include <Poco/Dynamic/Var.h>

#include "connector/connector.h"

namespace dbi {

class OutputParameter {
public:
    virtual ~OutputParameter() = default;
    // The value the database delivered, in the exact type of the
    // parameter's column data type code (UTF16String for wide strings);
    // empty for NULL.  Read it after the statement executed and, when the
    // execution yields data sets, after they were read (further_results.h):
    // ODBC lets a driver deliver output values only after its last result.
    // Throws Poco::Data::DataException naming the parameter when the value
    // does not read as its type or was longer than the buffer held.
    virtual Poco::Dynamic::Var value() const = 0;
};

using OutputParameterPtr = std::shared_ptr<const OutputParameter>;

// Binds the statement's next parameter marker as an output parameter
// (inputOutput false: nothing is sent) or an input-output one (input is
// sent; an empty Var sends NULL).  typeCode is a column data type code
// (connector/values/column_type.h): bool, the integers, float, double, string,
// wide string, date, time or date-time; others are refused.  input must
// hold a value of that kind (dates as Poco::Data::Date, Time or
// Poco::DateTime; numbers and strings as anything that converts).
// Strings get a buffer of the session's "maxFieldSize" bytes (more if the
// input is longer).  what names the parameter in messages ("parameter 2",
// ":total").
//
// The binding owns its buffers and sends the same input at every
// execution.  Throws Poco::Data::NotSupportedException when the session's
// connector does not return output parameters, Poco::InvalidArgumentException
// for a kind it cannot bind or an input that is not of the kind.
OutputParameterPtr BindOutputParameter(Poco::Data::Statement& stmt, const Connector& connector, int typeCode,
                                       bool inputOutput, const Poco::Dynamic::Var& input, const std::string& what);

}  // namespace dbi
