/*
 * Gives every connector an empty list of further data sets, whatever statement is passed.
 */
#include "connector/further_results.h"

namespace dbi {

std::vector<std::unique_ptr<ResultSource>> TakeFurtherResults(Poco::Data::Statement&, const Connector&) {
    return {};
}

}  // namespace dbi
