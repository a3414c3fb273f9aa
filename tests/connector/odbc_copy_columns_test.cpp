// What a copy through ODBC makes of a table's SQLColumns rows, from canned
// rows: the copy's column types and nullability, and the SQL Server type
// overrides (no SQL Server is at hand; these rows are what its drivers
// report).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connector/odbc/odbc.h"

namespace dbi {
namespace {

// Puts COLUMN_NAME, DATA_TYPE and TYPE_NAME in that order, so DATA_TYPE is always entry 1.
// NULLABLE is appended only for a value of zero or more, so −1 stands for a driver that reports no
// nullability.
CatalogRow Row(const std::string& name, int32_t sqlType, const std::string& typeName, int32_t nullable) {
    CatalogRow row = {{"COLUMN_NAME", name}, {"DATA_TYPE", sqlType}, {"TYPE_NAME", typeName}};
    if (nullable >= 0) row.emplace_back("NULLABLE", nullable);
    return row;
}

// One catalogue row with the copy column expected from it: its type constant, nullability and
// decimal flag.
struct ColumnCase {
    const char* what;
    OdbcCopyDbms dbms;
    CatalogRow row;
    int32_t type;
    bool nullable;
    bool decimal;
};

TEST(OdbcCopyColumns, TypesAndNullabilityFromTheCatalogue) {
    constexpr auto PG = OdbcCopyDbms::PostgreSQL;
    constexpr auto My = OdbcCopyDbms::MySQL;
    constexpr auto Lite = OdbcCopyDbms::SQLite;
    constexpr auto Ms = OdbcCopyDbms::SqlServer;
    // Nullability maps SQL_NO_NULLS to false and both SQL_NULLABLE_UNKNOWN and an absent NULLABLE
    // to true. Only numeric and decimal set the decimal flag, and both come out as kCopyString.
    // The SQLite INT case expects kCopyInt64 where PostgreSQL's int4 gives kCopyInt32.
    const std::vector<ColumnCase> cases = {
        {"int, not null", PG, Row("k", SQL_INTEGER, "int4", SQL_NO_NULLS), kCopyInt32, false, false},
        {"nullable", PG, Row("k", SQL_INTEGER, "int4", SQL_NULLABLE), kCopyInt32, true, false},
        {"nullability unknown counts as nullable", PG, Row("k", SQL_INTEGER, "int4", SQL_NULLABLE_UNKNOWN),
         kCopyInt32, true, false},
        {"nullability not reported counts as nullable", PG, Row("k", SQL_INTEGER, "int4", -1), kCopyInt32, true,
         false},
        {"psqlODBC's bool as text", PG, Row("b", SQL_VARCHAR, "bool", SQL_NULLABLE), kCopyBool, true, false},
        {"bit", My, Row("b", SQL_BIT, "bit", SQL_NULLABLE), kCopyBool, true, false},
        {"unsigned tinyint", My, Row("t", SQL_TINYINT, "tinyint unsigned", SQL_NULLABLE), kCopyUInt8, true, false},
        {"tinyint", My, Row("t", SQL_TINYINT, "tinyint", SQL_NULLABLE), kCopyInt8, true, false},
        {"smallint", My, Row("t", SQL_SMALLINT, "smallint", SQL_NULLABLE), kCopyInt16, true, false},
        {"bigint", PG, Row("u", SQL_BIGINT, "int8", SQL_NULLABLE), kCopyInt64, true, false},
        {"SQLite keeps 64 bits in an INT", Lite, Row("k", SQL_INTEGER, "INT", SQL_NULLABLE), kCopyInt64, true,
         false},
        {"real", PG, Row("r", SQL_REAL, "float4", SQL_NULLABLE), kCopyFloat, true, false},
        {"double", PG, Row("r", SQL_FLOAT, "float8", SQL_NULLABLE), kCopyDouble, true, false},
        {"numeric is exact text", PG, Row("n", SQL_NUMERIC, "numeric", SQL_NULLABLE), kCopyString, true, true},
        {"decimal is exact text", My, Row("n", SQL_DECIMAL, "decimal", SQL_NULLABLE), kCopyString, true, true},
        {"varchar", PG, Row("s", SQL_VARCHAR, "varchar", SQL_NULLABLE), kCopyString, true, false},
        {"wide varchar", My, Row("s", SQL_WVARCHAR, "varchar", SQL_NULLABLE), kCopyWString, true, false},
        {"bytea", PG, Row("b", SQL_LONGVARBINARY, "bytea", SQL_NULLABLE), kCopyBlob, true, false},
        {"date", PG, Row("d", SQL_TYPE_DATE, "date", SQL_NULLABLE), kCopyDate, true, false},
        {"time", PG, Row("d", SQL_TYPE_TIME, "time", SQL_NULLABLE), kCopyTime, true, false},
        {"timestamp", PG, Row("d", SQL_TYPE_TIMESTAMP, "timestamp", SQL_NULLABLE), kCopyTimestamp, true, false},
        {"uuid", PG, Row("g", SQL_GUID, "uuid", SQL_NULLABLE), kCopyUuid, true, false},
        {"a type outside ODBC's list", PG, Row("x", -151, "hstore", SQL_NULLABLE), kCopyUnknown, true, false},
        // SQL Server: what the catalogue names decides over the reported type.
        {"SQL Server datetime2 reported as text", Ms, Row("t", SQL_WVARCHAR, "datetime2", SQL_NULLABLE),
         kCopyTimestamp, true, false},
        {"SQL Server date reported as text", Ms, Row("t", SQL_WVARCHAR, "date", SQL_NULLABLE), kCopyDate, true,
         false},
        {"SQL Server time reported as text", Ms, Row("t", SQL_WVARCHAR, "time", SQL_NO_NULLS), kCopyTime, false,
         false},
        {"SQL Server datetime", Ms, Row("t", SQL_TYPE_TIMESTAMP, "datetime", SQL_NULLABLE), kCopyTimestamp, true,
         false},
        {"SQL Server ntext", Ms, Row("t", SQL_WLONGVARCHAR, "ntext", SQL_NULLABLE), kCopyClob, true, false},
        {"SQL Server type names are matched exactly", Ms, Row("t", SQL_WVARCHAR, "DATETIME2", SQL_NULLABLE),
         kCopyWString, true, false},
        {"other databases take no overrides", PG, Row("t", SQL_WVARCHAR, "datetime2", SQL_NULLABLE), kCopyWString,
         true, false},
    };
    // Each row goes through OdbcCopyColumns alone, so exactly one column must come back.
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CopyTargetColumn> columns = OdbcCopyColumns({c.row}, c.dbms);
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0].type, c.type);
        EXPECT_EQ(columns[0].nullable, c.nullable);
        EXPECT_EQ(columns[0].decimal, c.decimal);
        // c.row[1] is DATA_TYPE because Row puts it second; the copy keeps that reported code as
        // native_code whatever type it chose.
        EXPECT_EQ(columns[0].native_code, std::get<int32_t>(c.row[1].second));
    }
}

// The middle row has no COLUMN_NAME, so only two of the three rows come back, in input order and
// with the names' case kept ("b", then "A").
TEST(OdbcCopyColumns, RowsKeepTheirOrderAndRowsWithoutANameArePassedOver) {
    const std::vector<CatalogRow> rows = {Row("b", SQL_INTEGER, "int4", SQL_NULLABLE),
                                          {{"DATA_TYPE", int32_t{SQL_INTEGER}}},
                                          Row("A", SQL_VARCHAR, "text", SQL_NO_NULLS)};
    const std::vector<CopyTargetColumn> columns = OdbcCopyColumns(rows, OdbcCopyDbms::PostgreSQL);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].name, "b");
    EXPECT_EQ(columns[1].name, "A");
    EXPECT_EQ(columns[1].native_type, "text");
}

// "Day" and "day" meet under the key "DAY", and the first row's date wins over ntext. nvarchar
// gets no override, and the last three rows lack a type or carry a number where text belongs,
// which leaves 2 entries; an empty input gives an empty map.
TEST(OdbcMssqlTypeOverrides, OneOverridePerColumnFromItsTypeName) {
    const std::vector<CatalogRow> rows = {
        Row("Day", SQL_WVARCHAR, "date", SQL_NULLABLE),
        Row("day", SQL_WVARCHAR, "ntext", SQL_NULLABLE),        // same column, other case: the first row wins
        Row("at", SQL_WVARCHAR, "datetime2", SQL_NULLABLE),
        Row("name", SQL_WVARCHAR, "nvarchar", SQL_NULLABLE),    // no override for other types
        {{"COLUMN_NAME", std::string("lacks_type")}},
        {{"COLUMN_NAME", int32_t{5}}, {"TYPE_NAME", std::string("date")}},  // a number for a name: passed over
        {{"COLUMN_NAME", std::string("n")}, {"TYPE_NAME", int32_t{7}}},     // a number for a type: passed over
    };
    const auto overrides = OdbcMssqlTypeOverrides(rows);
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides.at("DAY"), kCopyDate);
    EXPECT_EQ(overrides.at("at"), kCopyTimestamp);
    EXPECT_EQ(OdbcMssqlTypeOverrides({}).size(), 0u);
}

// A reported native code is bound as it is, even one outside ODBC's list such as −152. Only
// SQL_UNKNOWN_TYPE falls back to a generic type chosen from storage and, for text, width:
// SQL_BIGINT, SQL_BIT, SQL_DOUBLE, SQL_VARBINARY, or SQL_VARCHAR and SQL_WVARCHAR.
TEST(OdbcCopyParameterType, NullsGoAsTheColumnsOwnType) {
    struct Case {
        const char* what;
        int32_t native;
        CopyStorage storage;
        bool wide;
        SQLSMALLINT bound;
    };
    const std::vector<Case> cases = {
        {"bytes", SQL_LONGVARBINARY, CopyStorage::Bytes, false, SQL_LONGVARBINARY},
        {"a type outside ODBC's list (xml)", -152, CopyStorage::Text, true, -152},
        {"a date as text", SQL_TYPE_DATE, CopyStorage::Text, false, SQL_TYPE_DATE},
        {"unreported: integers", SQL_UNKNOWN_TYPE, CopyStorage::Integer, false, SQL_BIGINT},
        {"unreported: booleans", SQL_UNKNOWN_TYPE, CopyStorage::Boolean, false, SQL_BIT},
        {"unreported: reals", SQL_UNKNOWN_TYPE, CopyStorage::Real, false, SQL_DOUBLE},
        {"unreported: bytes", SQL_UNKNOWN_TYPE, CopyStorage::Bytes, false, SQL_VARBINARY},
        {"unreported: texts", SQL_UNKNOWN_TYPE, CopyStorage::Text, false, SQL_VARCHAR},
        {"unreported: wide texts", SQL_UNKNOWN_TYPE, CopyStorage::Text, true, SQL_WVARCHAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh column with only native_code set, so nothing else about the column can steer the
        // bound type.
        CopyTargetColumn column;
        column.native_code = c.native;
        EXPECT_EQ(OdbcCopyParameterType(column, c.storage, c.wide), c.bound);
    }
}

TEST(OdbcCopyTextIsWide, WideColumnsAndUtf8SessionsTakeUtf16) {
    struct Case {
        int32_t type;
        const char* dbEncoding;
        bool wide;
    };
    // kCopyWString is always wide. kCopyString and kCopyClob are wide only when the encoding is
    // exactly "UTF-8"; "utf-8" and an empty encoding leave them narrow.
    const std::vector<Case> cases = {
        {kCopyWString, "", true},      {kCopyWString, "ISO-8859-1", true}, {kCopyString, "UTF-8", true},
        {kCopyString, "utf-8", false},  // exactly "UTF-8", as the session property is spelt
        {kCopyString, "ISO-8859-1", false}, {kCopyString, "", false},      {kCopyClob, "UTF-8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + c.dbEncoding);
        CopyTargetColumn column;
        column.type = c.type;
        EXPECT_EQ(OdbcCopyTextIsWide(column, c.dbEncoding), c.wide);
    }
}

// Which database is behind the driver decides merge, table creation and
// how many parts a table name may have.
TEST(OdbcCopyDbms, FromTheDriversProductOrTheDialect) {
    struct Case {
        const char* dbms;
        const char* dialect;
        OdbcCopyDbms expected;
        std::size_t nameParts;
    };
    // The product name decides when it is set, and "mssql" alone gives SQL Server with an empty
    // product. "freetds" turns a SQL Server product into Other, and so does "oracle". Only SQL
    // Server allows 3 name parts; every other outcome allows 2.
    const std::vector<Case> cases = {
        {"PostgreSQL", "", OdbcCopyDbms::PostgreSQL, 2},
        {"MariaDB", "", OdbcCopyDbms::MySQL, 2},
        {"MySQL", "", OdbcCopyDbms::MySQL, 2},
        {"SQLite", "", OdbcCopyDbms::SQLite, 2},
        {"Microsoft SQL Server", "", OdbcCopyDbms::SqlServer, 3},
        {"", "mssql", OdbcCopyDbms::SqlServer, 3},
        {"Microsoft SQL Server", "freetds", OdbcCopyDbms::Other, 2},
        {"Oracle", "oracle", OdbcCopyDbms::Other, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dbms) + "/" + c.dialect);
        // A bare Connector with only backend, name, dbms and dialect set, so those four fields
        // alone decide both results.
        Connector connector;
        connector.backend = Backend::ODBC;
        connector.name = "ODBC";
        connector.dbms = c.dbms;
        connector.dialect = c.dialect;
        EXPECT_EQ(OdbcCopyDbmsOf(connector), c.expected);
        EXPECT_EQ(OdbcCopyNameParts(connector), c.nameParts);
    }
}

}  // namespace
}  // namespace dbi
