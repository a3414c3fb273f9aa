/*
 * Turns one row of bound values at a time into libpq's parallel arrays of value pointers, lengths
 * and formats, binding through POCO's PostgreSQL binder.
 */
#include "connector/postgresql/parameters.h"

namespace dbi {

PostgresParameters::PostgresParameters(Poco::Data::AbstractBindingVec& bindings)
    : binder_(new Poco::Data::PostgreSQL::Binder), rows_(bindings, binder_) {}

void PostgresParameters::bindNext() {
    rows_.bindNext();
    binder_->updateBindVectorToCurrentValues();
    // The member copy keeps the representations the pointers below refer to, so the arrays stay
    // valid until the next bindNext.
    params_ = binder_->bindVector();
    values_.clear();
    lengths_.clear();
    formats_.clear();
    for (const Poco::Data::PostgreSQL::InputParameter& param : params_) {
        values_.push_back(static_cast<const char*>(param.pInternalRepresentation()));
        lengths_.push_back(static_cast<int>(param.size()));
        // In libpq's formats array, 1 marks a binary value and 0 marks text.
        formats_.push_back(param.isBinary() ? 1 : 0);
    }
}

}  // namespace dbi
