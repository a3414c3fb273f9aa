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

// A whole URL or ODBC string is masked up to where its password ends, even
// where blanks and quotes would end a value in free text.
const std::pair<const char*, const char*> kWholeUrls[] = {
    {"postgresql://aud:Wrong Pw@127.0.0.1:5432/x", "postgresql://aud:***@127.0.0.1:5432/x"},
    {"mysql://aud:it's@h/x", "mysql://aud:***@h/x"},
    {"mysql://aud:say \"hi\" now@h/x", "mysql://aud:***@h/x"},
    {"postgresql://aud:a\tb'c\"d@h/x?connect_timeout=2", "postgresql://aud:***@h/x?connect_timeout=2"},
    {"odbc://DSN=x;UID=u;PWD=two words;Port=1", "odbc://DSN=x;UID=u;PWD=***;Port=1"},
    {"odbc://DSN=x;PWD={it's \"a\" b;c}", "odbc://DSN=x;PWD=***"},
    {"odbc://DSN=x;UID=u;PWD=e", "odbc://DSN=x;UID=u;PWD=***"},
};

TEST(VeltsqlMaskSecrets, HidesWholeUrlPasswordsWithBlanksAndQuotes) {
    for (const auto& [url, masked] : kWholeUrls) EXPECT_EQ(veltsql::MaskSecrets(url), masked) << url;
}

// Messages are masked where the URL or its connection string stands, never
// at other places that happen to read like the password.
struct InMessage {
    const char* message;
    const char* url;
    const char* masked;
};

const InMessage kInMessages[] = {
    {"cannot use URL postgresql://aud:Wrong Pw@h/x: no", "postgresql://aud:Wrong Pw@h/x",
     "cannot use URL postgresql://aud:***@h/x: no"},
    {"Access denied for user 'aud'@'h' (using password: YES)", "mysql://aud:aud@h/x",
     "Access denied for user 'aud'@'h' (using password: YES)"},
    {"Connection Error: timeout expired", "postgresql://aud:e@h/x", "Connection Error: timeout expired"},
    {"failed for host='h' user='aud' password='it\\'s' dbname='x'", "postgresql://aud:it%27s@h/x",
     "failed for host='h' user='aud' password=*** dbname='x'"},
    {"open host=h;user=aud;password=a b=c;character-set=utf8mb4; failed", "mysql://aud:a%20b=c@h",
     "open host=h;user=aud;password=***;character-set=utf8mb4; failed"},
    {"driver: DSN=x;PWD=e e;UID=e", "odbc://DSN=x;PWD=e e;UID=e", "driver: DSN=x;PWD=***;UID=e"},
};

TEST(VeltsqlMaskSecrets, MasksMessagesWhereThePasswordStandsOnly) {
    for (const auto& c : kInMessages) EXPECT_EQ(veltsql::MaskSecretsIn(c.message, c.url), c.masked) << c.message;
}

}  // namespace
