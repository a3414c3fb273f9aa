// The fixture of the record-set tests: a session of the current backend,
// opened by the session library, a statement executed on it and its record
// set converted into a host value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <veltsql/veltsql.h>
#include <zorn.h>

#include "opened_session.h"
#include "connector/statement/new_statement.h"
#include "result/record_set_source.h"
#include "result/record_set_table.h"
#include "result/result_settings.h"

namespace dbi::test {

// A session of the current backend, opened as dbi_session opens it.
class RecordSets : public OpenedSessionTest {
protected:
    // The SetUp of a connector's own tests: skipped on the other backends.
    void SetUpOnly(bool runsHere, const char* only) {
        if (!runsHere) GTEST_SKIP() << only;
        OpenedSessionTest::SetUp();
    }
    void TearDown() override {
        if (db_) run("DROP TABLE IF EXISTS dbi_rs");
    }

    // Executes a query and converts its record set; the slot is released
    // by the caller.
    void convert(const std::string& sql, TObject* slot, const ResultSettings& settings,
                 std::vector<int>* types = nullptr) {
        convert_on(session(), sql, slot, settings, types);
    }
    static void convert_on(Poco::Data::Session& on, const std::string& sql, TObject* slot,
                           const ResultSettings& settings = ResultSettings(), std::vector<int>* types = nullptr) {
        Poco::Data::Statement stmt = NewStatement(on, ConnectorOf(&on, std::string()));
        stmt << sql;
        const std::size_t count = stmt.execute();
        Poco::Data::RecordSet rs(stmt);
        if (types != nullptr) {
            RecordSetSource source(rs);
            for (std::size_t c = 0; c < source.columnCount(); ++c) types->push_back(source.columnType(c));
        }
        RecordSetToTable(nullptr, static_cast<int64_t>(count), rs, slot, settings);
    }
};

struct Slot {
    TObject v{};
    Slot() { v.type = ZT_NIL; }
    ~Slot() { Zorn_FreeObjectContent(&v); }
    TObject* row(int32_t r) { return v.type == ZT_TABLE ? Zorn_HashGetInt(v.v.t, r) : nullptr; }
    TObject* cell(int32_t r, const std::string& key) {
        TObject* rowValue = row(r);
        return rowValue != nullptr && rowValue->type == ZT_TABLE ? Zorn_HashGetSZString(rowValue->v.t, key.c_str())
                                                                  : nullptr;
    }
    int32_t count() const {
        int32_t n = 0, lo = 0, hi = 0;
        if (v.type == ZT_TABLE) Zorn_HashGetBounds(v.v.t, &n, &lo, &hi);
        return n;
    }
};

// The message of the DataException a conversion raised, or "" when none.
template <typename Convert>
std::string refusal(Convert&& convert) {
    try {
        convert();
    } catch (const Poco::Data::DataException& e) {
        return e.message();
    }
    return {};
}

}  // namespace dbi::test
