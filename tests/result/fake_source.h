// Rows held in memory, presented as a result: for the delivery tests that
// need exact cells (NULLs, values of odd types) without a database.  It
// checks the one promise readers make to a source: rows are read in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "connector/statement/result_source.h"

namespace dbi::test {

class FakeSource : public ResultSource {
public:
    struct Column {
        std::string name;
        int type;
    };
    using Row = std::vector<Poco::Dynamic::Var>;

    FakeSource(std::vector<Column> columns, std::vector<Row> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    std::size_t columnCount() const override { return columns_.size(); }
    std::string columnName(std::size_t col) const override { return columns_.at(col).name; }
    int columnType(std::size_t col) const override { return columns_.at(col).type; }
    std::size_t rowCount() const override { return rows_.size(); }
    Poco::Dynamic::Var value(std::size_t row, std::size_t col) override {
        if (row < lastRow_) ADD_FAILURE() << "row " << row << " read after row " << lastRow_;
        lastRow_ = row;
        return rows_.at(row).at(col);
    }

private:
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::size_t lastRow_ = 0;
};

}  // namespace dbi::test
