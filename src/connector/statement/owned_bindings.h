// Bindings that own their values (like the `bind` keyword), so that what a
// caller bound may change or die before the statement runs.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Poco/Data/Binding.h>
#include <Poco/Data/BulkBinding.h>
#include <Poco/Data/Statement.h>
#include <Poco/Nullable.h>
#include <Poco/UTFString.h>

#include "connector/connector.h"
#include "connector/odbc/odbc.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {

// Bindings refer to their values; these keep them alive through an owner
// held in a base constructed before the binding itself.  A list is shared,
// never copied: a list of a hundred thousand texts is bound as it is.
struct ValuesOwner {
    explicit ValuesOwner(std::shared_ptr<const void> owner) : keptAlive(std::move(owner)) {}
    std::shared_ptr<const void> keptAlive;
};

template <class T>
class SharedRowsBinding : private ValuesOwner, public Poco::Data::Binding<std::vector<T>> {
public:
    SharedRowsBinding(std::shared_ptr<const void> owner, const std::vector<T>& values)
        : ValuesOwner(std::move(owner)), Poco::Data::Binding<std::vector<T>>(const_cast<std::vector<T>&>(values)) {}
};

template <class T>
class SharedBulkBinding : private ValuesOwner, public Poco::Data::BulkBinding<std::vector<T>> {
public:
    SharedBulkBinding(std::shared_ptr<const void> owner, const std::vector<T>& values)
        : ValuesOwner(std::move(owner)),
          Poco::Data::BulkBinding<std::vector<T>>(values, static_cast<Poco::UInt32>(values.size())) {}
};

// Texts the ODBC binder would refuse when longer than the driver's type
// says (connector/odbc/text_binding.h).
template <class T>
constexpr bool kOdbcSizedText = std::is_same_v<T, std::string> || std::is_same_v<T, Poco::UTF16String>;
template <class T>
struct NullableOf {
    using Type = void;
};
template <class T>
struct NullableOf<Poco::Nullable<T>> {
    using Type = T;
};

template <class T>
void AddOwnedValue(Poco::Data::Statement& stmt, const Connector& connector, T value) {
    if constexpr (kOdbcSizedText<T>) {
        if (connector.backend == Backend::ODBC) {
            AddOdbcText(stmt, std::move(value));
            return;
        }
    }
    stmt.addBind(new Poco::Data::CopyBinding<T>(value));
}

// One value per row, from a list `owner` keeps alive, in the backend's
// cheapest sound binding: SQLite takes texts in place, ODBC texts go at
// their own length; otherwise one bulk binding, or row by row (the only way
// for Nullable elements: a bulk binding carries no NULL).
template <class T>
void AddListValues(Poco::Data::Statement& stmt, const Connector& connector, std::shared_ptr<const void> owner,
                   const std::vector<T>& values, bool bulk) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (connector.backend == Backend::SQLite) {
            AddSqliteTextRows(stmt, std::move(owner), values);
            return;
        }
    }
    if constexpr (kOdbcSizedText<T>) {
        if (connector.backend == Backend::ODBC) {
            AddOdbcTexts(stmt, std::move(owner), values, bulk);
            return;
        }
    }
    if (bulk) {
        stmt.addBind(new SharedBulkBinding<T>(std::move(owner), values));
    } else {
        stmt.addBind(new SharedRowsBinding<T>(std::move(owner), values));
    }
}

template <class T>
void AddOwnedValues(Poco::Data::Statement& stmt, const Connector& connector, std::vector<T> values, bool bulk) {
    auto owned = std::make_shared<const std::vector<T>>(std::move(values));
    AddListValues(stmt, connector, owned, *owned, bulk);
}

// Row by row, Nullable elements included.
template <class T>
void AddOwnedRows(Poco::Data::Statement& stmt, const Connector& connector, std::vector<T> values) {
    auto owned = std::make_shared<const std::vector<T>>(std::move(values));
    if (connector.backend == Backend::ODBC) {
        if constexpr (kOdbcSizedText<T>) {
            AddOdbcTexts(stmt, owned, *owned, false);
            return;
        } else if constexpr (kOdbcSizedText<typename NullableOf<T>::Type>) {
            AddOdbcTexts(stmt, owned, *owned);
            return;
        }
    }
    stmt.addBind(new SharedRowsBinding<T>(owned, *owned));
}

}  // namespace dbi
