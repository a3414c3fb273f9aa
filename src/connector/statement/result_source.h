// The rows of one data set as the conversion to host tables reads them.
//
// Record sets of the data layer (RecordSetSource) and the first result of a
// direct execution through a connector's own client library (connector/<backend>/direct.cpp)
// both present themselves this way, so that every result goes through the
// same column-name and column-value conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <Poco/Dynamic/Var.h>

namespace dbi {

// A value of one of the commonest kinds, read without a Poco::Dynamic::Var
// (which costs more than the conversion of a number or a short text).
struct PlainValue {
    enum class Kind { Null, Int64, Double, Text };
    Kind kind = Kind::Null;
    Poco::Int64 i = 0;
    double d = 0.0;
    std::string_view text;  // valid while the source lives
};

class ResultSource {
public:
    virtual ~ResultSource() = default;

    virtual std::size_t columnCount() const = 0;
    // The name as the data layer reports it (UTF-8 as a rule).
    virtual std::string columnName(std::size_t col) const = 0;
    // Column data type code, 0 to 19 (connector/values/column_type.h).
    virtual int columnType(std::size_t col) const = 0;
    virtual std::size_t rowCount() const = 0;
    // The value held in the exact type of the column's code; empty for NULL.
    // Rows are read from first to last; a source may rely on that order.
    virtual Poco::Dynamic::Var value(std::size_t row, std::size_t col) = 0;
    // The same value as a plain one, when the source holds it as one: NULL,
    // an Int64 in a column of code kInt64, a double in one of kDouble, a
    // text in one of kString.  false when the caller must read value(),
    // which may still be read for the same cell afterwards.
    virtual bool plainValue(std::size_t /*row*/, std::size_t /*col*/, PlainValue& /*out*/) { return false; }
};

}  // namespace dbi
