// POCO's error path asks the driver for the "native" form of a failed
// statement's text.  The SQLite ODBC driver writes a NUL into that text at
// the output buffer's last position, past the end of the text POCO hands
// it, and reads the text up to a terminator it need not have.  Through the
// repair, the driver only ever sees a copy with room.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <Poco/Data/ODBC/ODBCException.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sql.h>

#include "connector/odbc/odbc.h"
#include "connector_fixture.h"

using ::testing::HasSubstr;

namespace dbi::test {
namespace {

// `text` copied so that its last byte is the last readable byte: a page
// without access follows it.
class TextBeforeGuardPage {
public:
    explicit TextBeforeGuardPage(const std::string& text) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        base_ = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base_ == MAP_FAILED) return;
        mprotect(static_cast<char*>(base_) + page_, page_, PROT_NONE);
        text_ = static_cast<char*>(base_) + page_ - text.size();
        std::memcpy(text_, text.data(), text.size());
    }
    ~TextBeforeGuardPage() {
        if (base_ != MAP_FAILED) munmap(base_, 2 * page_);
    }
    SQLCHAR* text() const { return reinterpret_cast<SQLCHAR*>(text_); }
    bool ok() const { return base_ != MAP_FAILED; }

private:
    std::size_t page_ = 0;
    void* base_ = MAP_FAILED;
    char* text_ = nullptr;
};

class NativeSqlRoom : public ConnectorTest {
protected:
    void SetUp() override {
        ConnectorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!backend().isOdbc()) GTEST_SKIP() << "only ODBC drivers are asked for native SQL";
    }
};

TEST_F(NativeSqlRoom, DriverReadsAndWritesOnlyTheCopy) {
    const std::string sql = "SELECT 1 FROM nowhere_at_all";
    TextBeforeGuardPage guarded(sql);
    ASSERT_TRUE(guarded.ok());
    // POCO's call: the output buffer twice the text's length.
    const auto length = static_cast<SQLINTEGER>(sql.size());
    std::string out(2 * sql.size(), '\0');
    SQLINTEGER outLength = 0;
    const SQLRETURN rc = NativeSqlWithRoom(static_cast<SQLHDBC>(connector().odbc()), guarded.text(), length,
                                           reinterpret_cast<SQLCHAR*>(out.data()), 2 * length, &outLength);
    ASSERT_TRUE(SQL_SUCCEEDED(rc));
    EXPECT_EQ(std::string(out.c_str()), sql);
    EXPECT_EQ(outLength, length);
}

// Every failed statement took that path; the error still names the text.
TEST_F(NativeSqlRoom, FailedStatementsStillReportTheirText) {
    for (int i = 0; i < 50; ++i) {
        try {
            run("INSERT INTO no_such_table_for_native_sql VALUES (" + std::to_string(i) + ")");
            ADD_FAILURE() << "the statement ran";
        } catch (const Poco::Data::ODBC::StatementException& e) {
            ASSERT_THAT(e.message(), HasSubstr("Native SQL statement: INSERT INTO no_such_table_for_native_sql"));
        }
    }
}

}  // namespace
}  // namespace dbi::test
