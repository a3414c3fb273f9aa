// The switch the native-run comparisons depend on: with native runs off a
// connector that runs statements natively leaves every statement to the
// data layer, or those comparisons would compare the native path with
// itself.  It is read from DBI_NATIVE_RUNS when the plug-in is loaded
// (ReadNativeRunsSwitch), and set directly by tests that link the objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <Poco/Data/Statement.h>

#include "connector/statement/execute.h"
#include "connector/statement/kept_statement.h"
#include "connector/statement/native_run.h"
#include "connector/statement/new_statement.h"
#include "record_set_fixture.h"

namespace dbi {
namespace {

class NativeRunsSwitch : public test::RecordSets {
protected:
    void SetUp() override {
        SetUpOnly(!backend().isOdbc(), "shown on the connectors of SQLite, PostgreSQL and MariaDB");
        if (IsSkipped()) return;
        run("DROP TABLE IF EXISTS dbi_rs");
        run("CREATE TABLE dbi_rs (id INT)");
        run("INSERT INTO dbi_rs (id) VALUES (7)");
    }
    void TearDown() override {
        unsetenv(kNativeRunsSwitch);
        SetNativeRunsForTesting(true);
        RecordSets::TearDown();
    }

    // Whether the connector ran a one-row SELECT natively.
    bool ranNatively() {
        const Connector connector = ConnectorOf(&session(), std::string());
        Poco::Data::Statement stmt = NewStatement(session(), connector);
        stmt << "SELECT id FROM dbi_rs";
        const bool native = RunNatively(stmt, connector, BindingCheck::Run).has_value();
        if (!native) {
            RunStatement(stmt, connector);
            ReleaseRows(stmt, connector);
        }
        return native;
    }
};

TEST_F(NativeRunsSwitch, ReadFromTheEnvironmentWhenLoaded) {
    struct Case {
        const char* setting;  // nullptr: unset
        bool native;
    };
    const Case cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"", true}};
    for (const Case& c : cases) {
        if (c.setting == nullptr) unsetenv(kNativeRunsSwitch); else setenv(kNativeRunsSwitch, c.setting, 1);
        ReadNativeRunsSwitch();
        EXPECT_EQ(ranNatively(), c.native) << (c.setting ? c.setting : "unset");
    }
}

TEST_F(NativeRunsSwitch, LaterChangesOfTheEnvironmentWaitForTheNextLoad) {
    unsetenv(kNativeRunsSwitch);
    ReadNativeRunsSwitch();
    setenv(kNativeRunsSwitch, "0", 1);
    EXPECT_TRUE(ranNatively());
    SetNativeRunsForTesting(false);
    EXPECT_FALSE(ranNatively());
    SetNativeRunsForTesting(true);
    EXPECT_TRUE(ranNatively());
}

}  // namespace
}  // namespace dbi
