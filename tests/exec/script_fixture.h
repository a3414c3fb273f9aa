// dbi_exec from scripts: each case is a zorn script run in-process on the
// plug-in (with the leak check) against a session of the current backend,
// compared with the output it must print.
//
// Every script starts with `db` open on the backend (its URL in `dburl`)
// and these helpers:
//   ok(r)      r[1] of a successful result; stops the script on a failure
//   fails(r)   r[1] of a failed result; stops the script on a success
//   fresh()    (re)creates the table dbi_bx (k INT, s VARCHAR(40),
//              r DOUBLE PRECISION, u BIGINT, d DATE, t <timestamp>)
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "backends.h"

namespace dbi::test {

class ScriptTest : public BackendTest {
protected:
    struct Run {
        int rc = 0;
        std::string out;
        std::string err;
    };

    // Runs the prelude, `body` and the closing of the session.
    Run script(const std::string& body);

    // Runs `body` and expects it to end cleanly printing `expected`.
    void expectPrints(const std::string& body, const std::string& expected);

    bool isSqlite() const { return backend().dialect == "sqlite"; }
    bool isMysql() const { return backend().dialect == "mysql"; }
    bool isPostgres() const { return backend().dialect == "postgresql"; }
};

}  // namespace dbi::test
