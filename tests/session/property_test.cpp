// Session properties read and written through the handle's members.
#include <string>
#include <vector>

#include <veltsql/veltsql.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>

#include "session_fixture.h"

namespace dbi::test {
namespace {

// Where the data layer's sessions differ: only ODBC sessions keep
// maxFieldSize, queryTimeout, dbEncoding and autoExtract; SQLite sessions
// refuse to switch autoCommit; ODBC drivers answer the connection timeout
// as they please, so only the other sessions must give it back.
struct Capabilities {
    bool odbc;
    bool autocommitWritable;
    bool connectionTimeoutKept;
};

class PropertyTest : public SessionTest {
protected:
    Capabilities can() const {
        const bool odbc = backend().isOdbc();
        return {odbc, backend().quirks.autocommitSwitchable, backend().quirks.connectionTimeoutKept};
    }
};

// What a read must give: refused, or a value of a type (and maybe content).
struct Expect {
    bool refused = false;
    uint8_t type = ZT_NIL;
    std::string text;          // compared when not empty (strings)
    int64_t number = INT64_MIN;  // compared when not INT64_MIN (integers)
};

Expect Refused() { return {true, ZT_NIL, "", INT64_MIN}; }
Expect Integer(uint8_t type, int64_t n = INT64_MIN) { return {false, type, "", n}; }
Expect Text(std::string s) { return {false, ZT_STRING, std::move(s), INT64_MIN}; }
Expect AnyText() { return {false, ZT_STRING, "", INT64_MIN}; }

void ExpectRead(TestHost& host, TObject* handle, const std::string& name, const Expect& e) {
    SCOPED_TRACE("reading " + name);
    TObject* v = host.member(handle, name);
    if (e.refused) {
        EXPECT_EQ(v, nullptr) << TestHost::Describe(v);
        return;
    }
    ASSERT_NE(v, nullptr) << "refused";
    EXPECT_EQ(v->type, e.type) << TestHost::Describe(v);
    if (!e.text.empty()) {
        EXPECT_EQ(TestHost::Text(v), e.text);
    }
    if (e.number != INT64_MIN) {
        EXPECT_EQ(Zorn_AsInt64(v), e.number);
    }
}

TEST_F(PropertyTest, ReadsTheSessionsProperties) {
    TObject* handle = open();
    const bool odbc = can().odbc;
    const std::string name = nameOf(handle);
    struct Case {
        const char* name;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {"maxfieldsize", odbc ? Integer(ZT_INT64, 104857600) : Refused()},
        {"connector", Text(backend().connector)},
        {"dialect", Text(backend().dialect)},
        {"logintimeout", Integer(ZT_INT64)},
        {"querytimeout", odbc ? Integer(ZT_INT) : Refused()},
        {"dbencoding", odbc ? AnyText() : Refused()},
        {"autocommit", Integer(ZT_INT, 1)},
        {"autoextract", odbc ? Integer(ZT_INT, 0) : Refused()},
        {"foo", Text(name)},
        {"", Text(name)},
    };
    for (const auto& c : cases) ExpectRead(host(), handle, c.name, c.expect);
    if (can().connectionTimeoutKept) ExpectRead(host(), handle, "connectiontimeout", Integer(ZT_INT64));
}

TEST_F(PropertyTest, WritesAndReadsBack) {
    TObject* handle = open();
    const Capabilities caps = can();
    const bool odbc = caps.odbc;
    struct Case {
        const char* name;
        TObject* value;
        bool accepted;
        Expect after;
    };
    const std::vector<Case> cases = {
        {"maxfieldsize", host().integer(4096), odbc, odbc ? Integer(ZT_INT64, 4096) : Refused()},
        {"maxfieldsize", host().int64(int64_t{1} << 40), odbc, odbc ? Integer(ZT_INT64, int64_t{1} << 40) : Refused()},
        {"logintimeout", host().integer(9), true, Integer(ZT_INT64, 9)},
        {"querytimeout", host().real(5.0), odbc, odbc ? Integer(ZT_INT, 5) : Refused()},
        {"dbencoding", host().str("UTF-8"), odbc, odbc ? Text("UTF-8") : Refused()},
        {"autocommit", host().integer(0), caps.autocommitWritable, Integer(ZT_INT, caps.autocommitWritable ? 0 : 1)},
        {"autocommit", host().integer(1), caps.autocommitWritable, Integer(ZT_INT, 1)},
        {"autoextract", host().integer(1), odbc, odbc ? Integer(ZT_INT, 1) : Refused()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("writing ") + c.name + " = " + TestHost::Describe(c.value));
        EXPECT_EQ(host().setMember(handle, c.name, c.value), c.accepted);
        ExpectRead(host(), handle, c.name, c.after);
    }
    if (caps.connectionTimeoutKept) {
        EXPECT_TRUE(host().setMember(handle, "connectiontimeout", host().integer(7)));
        ExpectRead(host(), handle, "connectiontimeout", Integer(ZT_INT64, 7));
    }
}

TEST_F(PropertyTest, RefusesValuesOfTheWrongKind) {
    TObject* handle = open();
    const std::vector<std::pair<const char*, TObject*>> cases = {
        {"maxfieldsize", host().str("4096")}, {"logintimeout", host().nil()},
        {"connectiontimeout", host().table()}, {"querytimeout", host().str("x")},
        {"dbencoding", host().integer(5)},    {"autocommit", host().str("1")},
        {"autoextract", host().nil()},
    };
    for (const auto& [name, value] : cases)
        EXPECT_FALSE(host().setMember(handle, name, value)) << name << " = " << TestHost::Describe(value);
    ExpectRead(host(), handle, "autocommit", Integer(ZT_INT, 1));
}

TEST_F(PropertyTest, WritingAnythingElseChangesNothing) {
    TObject* handle = open();
    const std::string name = nameOf(handle);
    for (const char* other : {"foo", "connector", "dialect", "lastrowid", "name", ""})
        EXPECT_TRUE(host().setMember(handle, other, host().str("changed"))) << other;
    EXPECT_EQ(nameOf(handle), name);
    ExpectRead(host(), handle, "connector", Text(backend().connector));
    ExpectRead(host(), handle, "dialect", Text(backend().dialect));
}

// The statements that make a last row id, run on the connection the
// plug-in will read it from: a pool of one connection hands the test's
// connection back to the plug-in.
struct LastRowIdCase {
    std::vector<std::string> setup;
    std::string insert;
};

LastRowIdCase LastRowIdStatements(const std::string& backend) {
    if (backend == "postgresql")  // a serial column, beside an unrelated sequence named id_seq
        return {{"CREATE TEMP SEQUENCE id_seq START 100", "SELECT nextval('id_seq')",
                 "CREATE TEMP TABLE lastrowid_items (id serial PRIMARY KEY, v text)"},
                "INSERT INTO lastrowid_items (v) VALUES ('x')"};
    if (backend == "mysql")
        return {{"CREATE TEMPORARY TABLE lastrowid_items (id integer PRIMARY KEY AUTO_INCREMENT, v text)"},
                "INSERT INTO lastrowid_items (v) VALUES ('x')"};
    return {{"CREATE TEMP TABLE lastrowid_items (id integer PRIMARY KEY AUTOINCREMENT, v text)"},
            "INSERT INTO lastrowid_items (v) VALUES ('x')"};
}

TEST_F(PropertyTest, LastRowIdFollowsInserts) {
    if (can().odbc) {
        // Not implemented for ODBC, whatever database is behind the driver;
        // the refusal carries the reason.
        TObject* handle = open();
        TObject* value = host().nil();
        EXPECT_EQ(Zorn_AnyGetMember(host().context(), handle, "lastrowid", value), 0);
        const std::string message = TestHost::Text(value);
        EXPECT_EQ(message.rfind("lastrowid not implemented for connector: ODBC (", 0), 0) << message;
        EXPECT_NE(message.find("RETURNING"), std::string::npos) << message;
        return;
    }
    const std::string pool = "lastrowid_" + backend().name;
    auto made = host().call("dbi_pool", {host().str(pool), host().str(backend().url), host().integer(1),
                                         host().integer(1)});
    ASSERT_EQ(made.status(), 0) << made.message();

    const LastRowIdCase statements = LastRowIdStatements(backend().name);
    for (int64_t expected : {1, 2, 3}) {
        {
            veltsql::DBSessionPtr mine = veltsql::getPoolSessionPtr(pool);
            ASSERT_TRUE(mine && mine->session);
            if (expected == 1)
                for (const auto& sql : statements.setup) *mine->session << sql, Poco::Data::Keywords::now;
            *mine->session << statements.insert, Poco::Data::Keywords::now;
        }  // back to the pool
        auto taken = host().call("dbi_pool_session", {host().str(pool)});
        ASSERT_EQ(taken.status(), 0) << taken.message();
        TObject* handle = taken.payload();
        ExpectRead(host(), handle, "lastrowid", Integer(ZT_INT64, expected));
        EXPECT_EQ(close(handle), 1);
    }
}

}  // namespace
}  // namespace dbi::test
