// Text columns of ODBC record sets (internal to connector/odbc/).
#pragma once

#include <cstddef>
#include <string>

#include "connector/odbc/describe.h"
#include "connector/record_set_columns.h"

namespace dbi {

// Gives a text column a reader that undoes the connector's piecewise
// reading, or refuses it when bound buffers may have cut its values.
// info is null when the driver could not describe the statement.
void CorrectOdbcText(RecordSetParts& parts, std::size_t col, const OdbcColumnInfo* info, SourceColumn& column);

// True when the session's statements read text into bound buffers
// ("autoExtract" on), false when piecewise.
bool OdbcReadsTextBound(Poco::Data::Session& session);

// The session's "maxFieldSize": the most bytes of text a value is given
// room for.
std::size_t OdbcMaxFieldSize(Poco::Data::Session& session);

// The text a piecewise read delivered, without the terminating NULs the
// connector kept from each piece.
std::string JoinOdbcTextPieces(const std::string& read);

}  // namespace dbi
