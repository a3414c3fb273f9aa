// DECIMAL and NUMERIC values that a connector delivers as doubles.
//
// A double carries every decimal of up to 15 significant digits exactly
// (printed to 15 digits it gives the decimal back).  The connectors of
// MySQL and ODBC convert while they fetch, and the server's text is gone
// afterwards; with scale s a value is known to fit when |v| < 10^(15 - s).
// Columns declared with 15 digits or fewer always fit; for wider ones (most
// sums and averages are) each value is checked, and one that may have lost
// digits is refused with a DataException naming the column and the row.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <Poco/Data/RecordSet.h>
#include <Poco/Dynamic/Var.h>

namespace dbi {

constexpr int kDoubleDigits = 15;
// Integers up to 2^53 in magnitude, and no larger ones, all have an exact double.
constexpr long long kExactDoubleLimit = 1LL << 53;

// The reader of column `col` for a connector that delivered DECIMAL(precision,
// scale) values as doubles; `connector` names it in the message ("MySQL"),
// `textCast` is the advice for reading it as text ("CAST(x AS CHAR)").
std::function<Poco::Dynamic::Var(std::size_t row)> DecimalAsDoubleReader(Poco::Data::RecordSet& rs, std::size_t col,
                                                                          int precision, int scale,
                                                                          const std::string& connector,
                                                                          const std::string& textCast);

// The check alone, for a connector's own reader of such a column: `value`
// of row `row`, or the same refusal.
double CheckedDecimalDouble(double value, const std::string& column, int precision, int scale,
                            const std::string& connector, const std::string& textCast, std::size_t row);

}  // namespace dbi
