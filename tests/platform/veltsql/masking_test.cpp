// MaskSecrets on URLs, connection strings and messages that quote them.
#include <gtest/gtest.h>

#include "veltsql/veltsql.h"

namespace {

const std::pair<const char*, const char*> kMasked[] = {
    {"postgresql://app:s3cret@127.0.0.1:5432/shop", "postgresql://app:***@127.0.0.1:5432/shop"},
    {"mysql://app:p@ss@h/shop?connect_timeout=3", "mysql://app:***@h/shop?connect_timeout=3"},
    {"postgresql://app@h/shop", "postgresql://app@h/shop"},
    {"postgresql://h:5432/shop", "postgresql://h:5432/shop"},
    {"odbc://DSN=dbi_pg;UID=u;PWD=p", "odbc://DSN=dbi_pg;UID=u;PWD=***"},
    {"odbc://Driver={x};Server=h:1433;UID=a@b;Pwd={a;b}};c};Database=d", "odbc://Driver={x};Server=h:1433;UID=a@b;Pwd=***;Database=d"},
    {"DSN=x;PASSWORD=abc;UID=u", "DSN=x;PASSWORD=***;UID=u"},
    {"UID=pwd;mypwd=a;PWD = x y", "UID=pwd;mypwd=a;PWD = ***"},
    {"host='h' user='app' password='it\\'s s3cret' dbname='shop'", "host='h' user='app' password=*** dbname='shop'"},
    {"host=h password=abc dbname=shop", "host=h password=*** dbname=shop"},
    {"host=h;port=3306;user=u;password=my secret;", "host=h;port=3306;user=u;password=***;"},
    // Where a value ends is unclear, the rest of the line goes.
    {"Connection to 'DSN=x;PWD=abc' failed.\nServer says no", "Connection to 'DSN=x;PWD=***\nServer says no"},
    {"can't create dbi session for postgresql://a:b@h/x and mysql://c:d@h/y",
     "can't create dbi session for postgresql://a:***@h/x and mysql://c:***@h/y"},
    {"password authentication failed for user \"app\"", "password authentication failed for user \"app\""},
    {"", ""},
};

TEST(VeltsqlMaskSecrets, HidesEveryPasswordForm) {
    for (const auto& [text, masked] : kMasked) EXPECT_EQ(veltsql::MaskSecrets(text), masked) << text;
}

}  // namespace
