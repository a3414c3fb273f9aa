// Bindings that own their values (like the `bind` keyword), so that what a
// caller bound may change or die before the statement runs.
#pragma once

#include <utility>
#include <vector>

#include <Poco/Data/Binding.h>
#include <Poco/Data/BulkBinding.h>
#include <Poco/Data/Statement.h>

namespace dbi {

// BulkBinding refers to the caller's storage; this one keeps the vector in
// a base constructed first.
template <class T>
struct OwnedValues {
    explicit OwnedValues(std::vector<T> values) : owned(std::move(values)) {}
    std::vector<T> owned;
};

template <class T>
class OwnedBulkBinding : private OwnedValues<T>, public Poco::Data::BulkBinding<std::vector<T>> {
public:
    explicit OwnedBulkBinding(std::vector<T> values)
        : OwnedValues<T>(std::move(values)),
          Poco::Data::BulkBinding<std::vector<T>>(this->owned, static_cast<Poco::UInt32>(this->owned.size())) {}
};

template <class T>
void AddOwnedValue(Poco::Data::Statement& stmt, T value) {
    stmt.addBind(new Poco::Data::CopyBinding<T>(value));
}

// One value per row, row by row (the only way for Nullable elements: a bulk
// binding carries no NULL).
template <class T>
void AddOwnedRows(Poco::Data::Statement& stmt, std::vector<T> values) {
    stmt.addBind(new Poco::Data::CopyBinding<std::vector<T>>(values));
}

// One value per row: one bulk binding, or row by row.
template <class T>
void AddOwnedValues(Poco::Data::Statement& stmt, std::vector<T> values, bool bulk) {
    if (bulk) {
        stmt.addBind(new OwnedBulkBinding<T>(std::move(values)));
    } else {
        AddOwnedRows(stmt, std::move(values));
    }
}

}  // namespace dbi
