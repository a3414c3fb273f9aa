// The PostgreSQL statement text with its parameters declared: each marker
// whose value has a type the server should know is written with its cast,
// and nothing else in the text moves.
#include <string>

#include <gtest/gtest.h>

#include "connector/postgresql/postgresql.h"
#include "connector/statement/sql_markers.h"

namespace dbi {
namespace {

using Type = Poco::Data::MetaColumn::ColumnDataType;

struct DeclareCase {
    const char* sql;
    ParameterTypes types;
    const char* declared;
};

const DeclareCase kCases[] = {
    {"SELECT $1 AS a", {Type::FDT_INT32}, "SELECT ($1::int4) AS a"},
    {"SELECT $1 + $2", {Type::FDT_INT32, Type::FDT_INT64}, "SELECT ($1::int4) + ($2::int8)"},
    // Every type the server is told, one marker each.
    {"VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14)",
     {Type::FDT_BOOL, Type::FDT_INT8, Type::FDT_UINT8, Type::FDT_INT16, Type::FDT_UINT16, Type::FDT_INT32,
      Type::FDT_UINT32, Type::FDT_INT64, Type::FDT_UINT64, Type::FDT_FLOAT, Type::FDT_DOUBLE, Type::FDT_BLOB,
      Type::FDT_DATE, Type::FDT_TIME},
     "VALUES (($1::bool),($2::int2),($3::int2),($4::int2),($5::int4),($6::int4),($7::int8),($8::int8),"
     "($9::numeric),($10::float4),($11::float8),($12::bytea),($13::date),($14::time))"},
    {"SELECT $1", {Type::FDT_TIMESTAMP}, "SELECT ($1::timestamp)"},
    // Texts and untyped NULLs are left to the server.
    {"SELECT substr($1, $2)", {Type::FDT_STRING, Type::FDT_INT32}, "SELECT substr($1, ($2::int4))"},
    {"SELECT $1, $2, $3", {Type::FDT_WSTRING, Type::FDT_UNKNOWN, Type::FDT_CLOB}, "SELECT $1, $2, $3"},
    // A marker used twice is declared alike both times; one without a value
    // stays for the count check to name.
    {"SELECT $1 || $1, $2", {Type::FDT_DOUBLE}, "SELECT ($1::float8) || ($1::float8), $2"},
    {"SELECT $1", {}, "SELECT $1"},
    // `$n` in constants, quoted names, dollar bodies and comments is no
    // marker.
    {"SELECT '$1', \"$1\", $$ $1 $$, $1 -- $1\n/* $1 */", {Type::FDT_INT32},
     "SELECT '$1', \"$1\", $$ $1 $$, ($1::int4) -- $1\n/* $1 */"},
    {"SELECT E'\\'$1', x$1, $1", {Type::FDT_INT32}, "SELECT E'\\'$1', x$1, ($1::int4)"},
    // Where only a bare operand fits, the parentheses keep it one.
    {"SELECT * FROM t FETCH FIRST $1 ROWS ONLY", {Type::FDT_INT64},
     "SELECT * FROM t FETCH FIRST ($1::int8) ROWS ONLY"},
    {"SELECT $1::text", {Type::FDT_INT32}, "SELECT ($1::int4)::text"},
};

TEST(PostgresParameterTypes, TypedMarkersAreWrittenWithTheirCast) {
    for (const DeclareCase& c : kCases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(DeclarePostgresParameterTypes(c.sql, c.types), c.declared);
        // The connector counts the same parameters in the declared text.
        EXPECT_EQ(PostgresMarkerCount(DeclarePostgresParameterTypes(c.sql, c.types)), PostgresMarkerCount(c.sql));
    }
}

// Through ODBC the markers are `?`: the same casts, found by the same rules
// for what is code.
struct CastCase {
    const char* sql;
    std::vector<const char*> casts;
    const char* cast;
};

const CastCase kCastCases[] = {
    {"SELECT ? AS a", {"int4"}, "SELECT (?::int4) AS a"},
    {"SELECT ? + ?, ?", {"int4", nullptr, "float8"}, "SELECT (?::int4) + ?, (?::float8)"},
    {"SELECT '?', \"?\", $$?$$, ? -- ?\n/* ? */", {"int8"}, "SELECT '?', \"?\", $$?$$, (?::int8) -- ?\n/* ? */"},
    {"SELECT ?, ?", {"bytea"}, "SELECT (?::bytea), ?"},
};

TEST(PostgresParameterTypes, QuestionMarkersAreCastTheSameWay) {
    for (const CastCase& c : kCastCases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(CastQuestionMarkers(c.sql, SqlLexing::PostgreSQL, c.casts), c.cast);
    }
}

}  // namespace
}  // namespace dbi
