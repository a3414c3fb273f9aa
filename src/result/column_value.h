// One column value into one host value, by the column's type code, for the
// rows of a result table and untyped `@@` / `@@vec` targets.  The value is
// delivered by the rules of result/host_value.h for a column (a refusal
// names "column <column>" and says to select it as text; a time is a day
// fraction).
//
// The value is taken with the data layer's exact-type extraction for the
// code (a value held in another type raises Poco::BadCastException, an empty
// one Poco::InvalidAccessException); an empty value is NULL.  NULL becomes
// nil when nullAsNil is set, otherwise the zero value of the type (0, 0.0,
// an empty string, an empty byte string).
//
// Text (code 11) is converted from the source to the target character set
// when a source is given, then delivered narrow or, with wide set, as a wide
// string: text as the database sent it is UTF-8 and is widened as UTF-8;
// converted text is in the target set, the host's narrow code page, and is
// widened from it.  Wide text (12) is delivered wide, or converted to the
// host's narrow code page.  Character LOBs (14) are delivered byte for byte
// as narrow strings; identifiers (18) and other codes as their text, never
// converted.
#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <zorn.h>

#include "connector/statement/result_source.h"
#include "result/host_value.h"

namespace dbi {

// The rules every value of one column is delivered by.  A result converts
// many cells of few columns: make them once per column, not per cell.
HostValueRules ColumnRules(const std::string& column, bool wide, const std::string& fromCharset,
                           const std::string& toCharset);

// One cell by the rules of its column (ColumnRules).
void ColumnValueToHost(ZContext* ctx, int typeCode, const Poco::Dynamic::Var& value, TObject* dest, bool nullAsNil,
                       const HostValueRules& rules);

// The same for a plain value (ResultSource::plainValue); false, with
// nothing done, when its kind is not the one its column's code holds: the
// caller then converts the cell's Poco::Dynamic::Var.
bool ColumnValueToHost(ZContext* ctx, int typeCode, const PlainValue& value, TObject* dest, bool nullAsNil,
                       const HostValueRules& rules);

// column names the column in refusals; fromCharset / toCharset: empty means none.
void ColumnValueToHost(ZContext* ctx, int typeCode, const std::string& column, const Poco::Dynamic::Var& value,
                       TObject* dest, bool nullAsNil, bool wide, const std::string& fromCharset,
                       const std::string& toCharset);

}  // namespace dbi
