/*
 * Guards DECIMAL values delivered as doubles: a value is kept only when its magnitude is below
 * 10^(15 - scale), otherwise a DataException names the column, declared type, connector, row and
 * text-cast advice. The reader applies the check to each row of a record set; CheckedDecimalDouble
 * applies it to one value.
 */
#include "connector/values/decimal_double.h"

#include <cmath>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

namespace dbi {

namespace {

[[noreturn]] void refuse(const std::string& column, int precision, int scale, const std::string& connector,
                         const std::string& textCast, std::size_t row) {
    throw Poco::Data::DataException(fmt::format(
        "column {}: the {} connector reads DECIMAL({},{}) values as doubles, exact only to {} digits, and row "
        "{} holds more; select it as text ({}) or run the statement with dbi_exec_direct",
        column, connector, precision, scale, kDoubleDigits, row, textCast));
}

}  // namespace

std::function<Poco::Dynamic::Var(std::size_t row)> DecimalAsDoubleReader(Poco::Data::RecordSet& rs, std::size_t col,
                                                                          int precision, int scale,
                                                                          const std::string& connector,
                                                                          const std::string& textCast) {
    // Computed once per reader. Example: scale 2 gives a bound of 10^13, so 9999999999999.99
    // passes while 12345678901234.56 is refused.
    const double bound = std::pow(10.0, kDoubleDigits - scale);
    // The record set is captured by reference, so the reader must not outlive rs; the two strings
    // are captured as copies.
    return [&rs, col, precision, scale, bound, connector, textCast](std::size_t row) -> Poco::Dynamic::Var {
        const double value = rs.value(col, row).convert<double>();
        if (std::fabs(value) < bound) return value;
        refuse(rs.columnName(col), precision, scale, connector, textCast, row);
    };
}

double CheckedDecimalDouble(double value, const std::string& column, int precision, int scale,
                            const std::string& connector, const std::string& textCast, std::size_t row) {
    if (std::fabs(value) < std::pow(10.0, kDoubleDigits - scale)) return value;
    refuse(column, precision, scale, connector, textCast, row);
}

}  // namespace dbi
