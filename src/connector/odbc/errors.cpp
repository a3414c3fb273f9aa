#include <fmt/format.h>

#include "connector/odbc/odbc.h"

namespace dbi {

std::string QueryTimeoutMessage(int seconds, const std::string& driverText) {
    return fmt::format("the statement was cancelled: it ran past the session's query time-out of {} s "
                       "(querytimeout; 0 lets it run to its end). {}",
                       seconds, driverText);
}

bool OdbcSaysStoppedAtTimeout(const std::string& driverText) {
    return driverText.find("max_statement_time exceeded") != std::string::npos ||
           driverText.find("maximum statement execution time exceeded") != std::string::npos ||
           driverText.find("statement timeout") != std::string::npos;
}

bool OdbcSaysNoTransaction(const std::string& driverText) {
    return driverText.find("no transaction is active") != std::string::npos;
}

}  // namespace dbi
