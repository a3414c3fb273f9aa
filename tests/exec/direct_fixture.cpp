/*
 * Before each direct-execution test, opens a session with dbi_session on the current backend's URL
 * and keeps its handle; helpers run SQL that must succeed and read cells and row counts from the
 * payload. A global environment writes dbi.ini before any test and removes it after all.
 */
#include "direct_fixture.h"

namespace dbi::test {

void DirectTest::SetUp() {
    HostTest::SetUp();
    DBI_REQUIRE_BACKEND(backend());
    handle_ = open(backend().url);
    // An ASSERT in SetUp ends the test before its body when no handle came back.
    ASSERT_NE(handle_, nullptr);
}

TObject* DirectTest::open(const std::string& urlOrName) {
    auto opened = host().call("dbi_session", {host().str(urlOrName)});
    EXPECT_EQ(opened.status(), 0) << opened.message();
    return opened.status() == 0 ? opened.payload() : nullptr;
}

TestHost::CallResult DirectTest::run(const std::string& sql) {
    auto result = direct(sql);
    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.status(), 0) << sql << ": " << result.message();
    return result;
}

TObject* DirectTest::cell(const TestHost::CallResult& result, int32_t row, const std::string& key) {
    TObject* rowValue = TestHost::Get(result.payload(), row);
    return rowValue != nullptr ? TestHost::Get(rowValue, key) : nullptr;
}

int32_t DirectTest::rows(const TestHost::CallResult& result) {
    TObject* payload = result.payload();
    // -1 when the payload is absent or not a table, so it differs from an empty result's 0.
    return payload != nullptr && payload->type == ZT_TABLE ? TestHost::Count(payload) : -1;
}

namespace {

// The plug-in rereads dbi.ini on lookups only when the file was there when
// it loaded: one is written before the first test loads it.
class DbiIniEnvironment : public ::testing::Environment {
public:
    void SetUp() override { DbiIni::Write(kDirectIniBase); }
    void TearDown() override { DbiIni::Remove(); }
};

// Registered during static initialisation, before the tests run; gtest owns and deletes the
// environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DbiIniEnvironment);

}  // namespace

}  // namespace dbi::test
