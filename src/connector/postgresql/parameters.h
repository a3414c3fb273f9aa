// A statement's bound values as libpq parameters.
//
// The values are bound into POCO's own PostgreSQL binder, so they reach the
// server in the form the connector's executor sends them (text, with bytes
// as binary; NULL as no value), and a refused value is refused in the
// binder's words.  A row at a time: one for a statement of plain values,
// each row in turn for one bound to lists.  Internal to this folder.
#pragma once

#include <cstddef>
#include <vector>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/PostgreSQL/Binder.h>
#include <Poco/SharedPtr.h>

#include "connector/statement/list_rows.h"

namespace dbi {

class PostgresParameters {
public:
    // The bindings are lent to the binder until this object goes
    // (ListRows), which leaves them as it found them.
    explicit PostgresParameters(Poco::Data::AbstractBindingVec& bindings);
    PostgresParameters(const PostgresParameters&) = delete;
    PostgresParameters& operator=(const PostgresParameters&) = delete;

    std::size_t rows() const { return rows_.count(); }
    void rewind() { rows_.rewind(); }
    // Binds the next row: the arrays below hold its values until the next
    // call.  Throws what the binder refuses.
    void bindNext();

    int count() const { return static_cast<int>(values_.size()); }
    const char* const* values() const { return values_.empty() ? nullptr : values_.data(); }
    const int* lengths() const { return lengths_.empty() ? nullptr : lengths_.data(); }
    const int* formats() const { return formats_.empty() ? nullptr : formats_.data(); }

private:
    Poco::SharedPtr<Poco::Data::PostgreSQL::Binder> binder_;
    ListRows rows_;
    Poco::Data::PostgreSQL::InputParameterVector params_;  // the values' texts live here
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

}  // namespace dbi
