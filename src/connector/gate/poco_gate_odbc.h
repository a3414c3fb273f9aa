// The door to the ODBC connector's internals (see connector/gate/poco_gate.h; the
// accesses are made in poco_gate.cpp).  Kept apart because its types need
// the ODBC headers, which the plug-in's other connectors do without.
#pragma once

#include <cstddef>

#include <Poco/Data/ODBC/Extractor.h>
#include <Poco/Data/ODBC/ODBCStatementImpl.h>
#include <Poco/Data/ODBC/Preparator.h>
#include <Poco/SharedPtr.h>

#include "connector/gate/poco_gate.h"

namespace dbi::gate {

// ODBCStatementImpl keeps, per data set, the preparator that describes its
// columns and the extractor every extraction reads through
// (_preparations, _extractors), and one statement handle for all of them
// (_stmt); all private and without setters.  A statement that reads values
// its own way replaces the extractor of a data set with one made from the
// same handle and preparator.
struct OdbcDataSet {
    const Poco::Data::ODBC::StatementHandle& handle;
    Poco::Data::ODBC::Preparator::Ptr preparator;
    Poco::SharedPtr<Poco::Data::ODBC::Extractor>& extractor;
};
OdbcDataSet OdbcDataSetOf(Poco::Data::ODBC::ODBCStatementImpl& stmt, std::size_t dataSet);

// Extractor::_lengths: the length indicator per column that isNull() reads
// when values are read piecewise; private, and filled only by the
// connector's own reads.
void SetOdbcLengthIndicator(Poco::Data::ODBC::Extractor& extractor, std::size_t pos, SQLLEN indicator);

}  // namespace dbi::gate
