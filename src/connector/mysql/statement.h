// Statements on MySQL sessions, which read dates, times and date-times
// exactly.  The connector reads them into the data layer's Date, Time and
// DateTime, which cannot hold MySQL's negative times, its times of 24 hours
// and more (TIME runs from -838:59:59 to 838:59:59) or its dates with day 0,
// and it drops the sign of a negative time without a word.  These
// statements report such columns to their record sets as text, which their
// extractor writes from the server's value in MySQL's own form; the
// record-set corrections read that text back into the column's type
// (connector/mysql/record_set.cpp), as dbi_exec_direct reads it.  Values
// extracted straight into a date, time or date-time (typed output targets)
// are refused naming the column when those types cannot hold them.  Every
// statement the plug-in runs on a MySQL session is made here
// (connector/new_statement.h).
#pragma once

#include <cstddef>

#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>

#include "connector/connector.h"

namespace dbi {

// A statement on a session of the MySQL connector (pooled or not).
Poco::Data::Statement NewMySqlStatement(const Connector& connector);

// The type code (kDate, kTime, kDateTime) of column `col` of a statement
// made by NewMySqlStatement whose record set holds it as MySQL's text; -1
// for any other column or statement.
int MySqlDateColumnKind(Poco::Data::StatementImpl& impl, std::size_t col);

}  // namespace dbi
