// A connector test with a table of its own, for the statement repairs:
// the backend kind the connector layer is told, the text of the backend's
// markers and the rows a statement left.
#pragma once

#include <cstdint>
#include <string>

#include <Poco/Exception.h>
#include <gmock/gmock.h>

#include "connector/statement/new_statement.h"
#include "connector_fixture.h"

namespace dbi::test {

class TableTest : public ConnectorTest {
protected:
    void TearDown() override {
        if (db_ && !table_.empty()) run("DROP TABLE IF EXISTS " + table_);
    }

    dbi::Backend kind() { return connector().backend; }
    const std::string& dialect() const { return backend().dialect; }
    Poco::Data::Statement newStatement() { return NewStatement(session(), connector()); }

    // A fresh table `name (columns)`, dropped after the test.
    void makeTable(const std::string& name, const std::string& columns) {
        table_ = name;
        run("DROP TABLE IF EXISTS " + name);
        run("CREATE TABLE " + name + " (" + columns + ")");
    }
    // "$1, $2" on PostgreSQL's connector, "?, ?" elsewhere.
    std::string markers(int count) const {
        std::string out;
        for (int i = 1; i <= count; ++i) {
            if (i > 1) out += ", ";
            out += backend().quirks.dollarMarkers ? "$" + std::to_string(i) : "?";
        }
        return out;
    }
    std::int64_t rowCount() {
        Poco::Int64 n = -1;
        session() << "SELECT COUNT(*) FROM " + table_, Poco::Data::Keywords::into(n), Poco::Data::Keywords::now;
        return n;
    }

    // Runs `execute`, which must fail on the table's key: a failure for any
    // other reason (a refused binding, a lost connection) fails the test.
    template <class Execute>
    void expectDuplicateKey(Execute&& execute) {
        try {
            execute();
            ADD_FAILURE() << "ran without a key violation";
        } catch (const Poco::Exception& e) {
            EXPECT_THAT(e.displayText(), ::testing::HasSubstr(duplicateKeyText())) << e.displayText();
        }
    }

private:
    // What each server says of a second row with the same primary key.
    std::string duplicateKeyText() const {
        if (dialect() == "sqlite") return "UNIQUE constraint failed: " + table_ + ".id";
        if (dialect() == "postgresql") return "duplicate key value violates unique constraint \"" + table_ + "_pkey\"";
        return "Duplicate entry";
    }

    std::string table_;
};

}  // namespace dbi::test
