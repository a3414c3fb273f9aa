#include "session_fixture.h"

#include <unistd.h>

namespace dbi::test {

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = ::dup(STDOUT_FILENO);
    if (file_ != nullptr && saved_ >= 0) ::dup2(::fileno(file_), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() { Finish(); }

std::string StdoutCapture::Finish() {
    std::string text;
    if (saved_ < 0) return text;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    if (file_ == nullptr) return text;
    std::rewind(file_);
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

std::string PasswordOf(const BackendInfo& backend) {
    const char* variable = nullptr;
    if (backend.name == "postgresql" || backend.name == "odbc_postgresql") variable = "DBI_TEST_PG_PASSWORD";
    if (backend.name == "mysql" || backend.name == "odbc_mysql") variable = "DBI_TEST_MYSQL_PASSWORD";
    const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
    return value != nullptr ? value : "";
}

std::string WithWrongPassword(const BackendInfo& backend, const std::string& wrong) {
    const std::string password = PasswordOf(backend);
    std::string url = backend.url;
    const auto at = password.empty() ? std::string::npos : url.find(password);
    if (at == std::string::npos) return {};
    return url.replace(at, password.size(), wrong);
}

void SessionTest::SetUp() {
    HostTest::SetUp();
    DBI_REQUIRE_BACKEND(backend());
}

TestHost::CallResult SessionTest::session(const std::string& nameOrUrl) {
    return host().call("dbi_session", {host().str(nameOrUrl)});
}

TObject* SessionTest::open(const std::string& nameOrUrl) {
    auto r = session(nameOrUrl);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.status(), 0) << r.message();
    TObject* handle = r.payload();
    EXPECT_TRUE(handle != nullptr && handle->type == ZT_HANDLE) << TestHost::Describe(r.value);
    return handle;
}

int32_t SessionTest::close(TObject* handle) {
    auto r = host().call("dbi_close", {handle});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.value->type, ZT_INT) << TestHost::Describe(r.value);
    return r.value->v.i;
}

std::string SessionTest::nameOf(TObject* handle) {
    TObject* name = host().member(handle, "name");
    return name != nullptr ? TestHost::Text(name) : "<refused>";
}

int32_t SessionTest::NumberOf(const std::string& name) {
    const std::string prefix = "dbsession$";
    if (name.compare(0, prefix.size(), prefix) != 0) return -1;
    return std::stoi(name.substr(prefix.size()));
}

}  // namespace dbi::test
