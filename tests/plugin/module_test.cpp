// The built plug-in as the host sees it: one exported symbol, the function
// table in its fixed order, and the calling convention's rejections.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_host.h"

namespace {

std::string run(const std::string& command) {
    std::array<char, 512> buffer{};
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

TEST(PluginModule, ExportsExactlyPkgInit) {
    std::string symbols = run(std::string("nm -D --defined-only ") + DBI_PLUGIN_PATH);
    ASSERT_FALSE(symbols.empty()) << "nm printed nothing for " << DBI_PLUGIN_PATH;
    std::vector<std::string> names;
    std::istringstream lines(symbols);
    std::string address, kind, name;
    while (lines >> address >> kind >> name) names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"PKG_Init"}) << symbols;
}

TEST(PluginModule, FileNameHasNoLibPrefix) {
    std::string path = DBI_PLUGIN_PATH;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "dbi_legacy_plugin.so");
}

class PluginHostTest : public dbi::test::HostTest {};

// The functions built so far, in the fixed order of the full table:
// dbi_session, dbi_pool, dbi_pool_session, dbi_close, dbi_check, dbi_exec,
// dbi_exec_direct, dbi_exec_async, dbi_wait, dbi_trans_begin, dbi_commit,
// dbi_rollback, dbi_stmt, dbi_stmt_exec, dbi_stmt_done, dbi_stmt_close,
// dbi_copy, dbi_copy_async, dbi_copy_raw, dbi_meta, dbi_listen,
// dbi_listen_remove, dbi_listen_check.  A function that joins goes into
// this list in its place.
TEST_F(PluginHostTest, RegistersItsFunctionsInTheFixedOrder) {
    EXPECT_EQ(host().registeredNames(),
              (std::vector<std::string>{"dbi_session", "dbi_pool", "dbi_pool_session", "dbi_close", "dbi_check",
                                        "dbi_exec", "dbi_exec_direct", "dbi_exec_async", "dbi_wait", "dbi_trans_begin", "dbi_commit",
                                        "dbi_rollback", "dbi_stmt", "dbi_stmt_exec", "dbi_stmt_done",
                                        "dbi_stmt_close", "dbi_copy", "dbi_copy_async", "dbi_copy_raw", "dbi_meta",
                                        "dbi_listen", "dbi_listen_remove", "dbi_listen_check"}));
}

TEST_F(PluginHostTest, RejectedCallsLeaveTheResultUntouched) {
    for (const auto& name : host().registeredNames()) {
        SCOPED_TRACE(name);
        auto call = host().call(name, {});
        // These two accept any arguments and do nothing.
        const bool acceptsAnything = name == "dbi_listen_remove" || name == "dbi_listen_check";
        EXPECT_EQ(call.rc, acceptsAnything ? 1 : 0);
        EXPECT_EQ(+call.value->type, ZT_NIL);
    }
}

}  // namespace
