#include "connector/values/decimal_double.h"

#include <cmath>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

namespace dbi {

std::function<Poco::Dynamic::Var(std::size_t row)> DecimalAsDoubleReader(Poco::Data::RecordSet& rs, std::size_t col,
                                                                          int precision, int scale,
                                                                          const std::string& connector,
                                                                          const std::string& textCast) {
    const double bound = std::pow(10.0, kDoubleDigits - scale);
    return [&rs, col, precision, scale, bound, connector, textCast](std::size_t row) -> Poco::Dynamic::Var {
        const double value = rs.value(col, row).convert<double>();
        if (std::fabs(value) < bound) return value;
        throw Poco::Data::DataException(fmt::format(
            "column {}: the {} connector reads DECIMAL({},{}) values as doubles, exact only to {} digits, and row "
            "{} holds more; select it as text ({}) or run the statement with dbi_exec_direct",
            rs.columnName(col), connector, precision, scale, kDoubleDigits, row, textCast));
    };
}

}  // namespace dbi
