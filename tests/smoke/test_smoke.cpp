// Can each backend's server be reached with the URL scripts/test-services
// hands out?  POCO Data is used directly, so a failure here points at the
// servers and DSNs, not at our code.
#include <stdexcept>
#include <string>

#include <Poco/Data/Session.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "backends.h"
#include "poco_connect.h"

namespace dbi::test {
namespace {

class Smoke : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        RegisterPocoConnectors();
    }
    // Connection errors carry the server's own reason (displayText), never
    // the password.
    Poco::Data::Session open(const std::string& url) {
        auto target = PocoTargetFromUrl(url);
        try {
            return Poco::Data::Session(target.connector, target.connectionString);
        } catch (const Poco::Exception& e) {
            std::string text = e.displayText();
            std::string password = PasswordOf(url);
            for (auto at = text.find(password); !password.empty() && at != std::string::npos;
                 at = text.find(password, at))
                text.replace(at, password.size(), "***");
            throw std::runtime_error(backend().name + ": " + text);
        }
    }
};

TEST_F(Smoke, SelectsConstants) {
    using namespace Poco::Data::Keywords;
    Poco::Data::Session session = open(backend().url);
    ASSERT_TRUE(session.isConnected());
    Poco::Int64 number = 0;
    std::string text;
    session << "SELECT 42, 'dbi smoke'", into(number), into(text), now;
    EXPECT_EQ(number, 42);
    EXPECT_EQ(text, "dbi smoke");
}

TEST_F(Smoke, RejectsAWrongPassword) {
    if (backend().dialect == "sqlite") GTEST_SKIP() << backend().name << " has no password";
    std::string wrong = WithPassword(backend().url, "not-the-password");
    ASSERT_NE(wrong, backend().url) << "no password found in the URL";
    EXPECT_THROW(open(wrong), std::runtime_error) << "connected with a wrong password";
}

}  // namespace
}  // namespace dbi::test
