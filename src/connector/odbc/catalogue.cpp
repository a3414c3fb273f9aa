// The ODBC catalogue functions, read by result-column number: each kind
// lists the columns it keeps, under the names the ODBC catalogue gives
// them, whatever names the driver reports (ODBC 2 drivers say
// TABLE_QUALIFIER for TABLE_CAT).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/ODBC/ODBCException.h>

#include "connector/odbc/odbc.h"
#include "connector/odbc/statement_handle.h"

namespace dbi {
namespace {

using Poco::Data::ODBC::ConnectionException;
using Poco::Data::ODBC::StatementException;

// Text: whole, left out when NULL or empty.  Small: a 16- or 32-bit number,
// an int32_t unless the driver holds more.  Size: a length or position,
// an int64_t (MariaDB's LONGTEXT is 4294967295 long, -1 in 32 bits).
enum class Kind { Text, Small, Size };

struct Field {
    SQLUSMALLINT column;  // from 1
    const char* key;
    Kind kind;
};

using Fields = std::vector<Field>;

// Columns 4 to 6 of SQLProcedures' result are not kept.
const Fields& ProcedureFields() {
    static const Fields fields = {{1, "PROCEDURE_CAT", Kind::Text},  {2, "PROCEDURE_SCHEM", Kind::Text},
                                  {3, "PROCEDURE_NAME", Kind::Text}, {7, "REMARKS", Kind::Text},
                                  {8, "PROCEDURE_TYPE", Kind::Small}};
    return fields;
}

const Fields& ProcedureColumnFields() {
    static const Fields fields = {
        {1, "PROCEDURE_CAT", Kind::Text},     {2, "PROCEDURE_SCHEM", Kind::Text},  {3, "PROCEDURE_NAME", Kind::Text},
        {4, "COLUMN_NAME", Kind::Text},       {5, "COLUMN_TYPE", Kind::Small},     {6, "DATA_TYPE", Kind::Small},
        {7, "TYPE_NAME", Kind::Text},         {8, "COLUMN_SIZE", Kind::Size},      {9, "BUFFER_LENGTH", Kind::Size},
        {10, "DECIMAL_DIGITS", Kind::Size},   {11, "NUM_PREC_RADIX", Kind::Small}, {12, "NULLABLE", Kind::Small},
        {13, "REMARKS", Kind::Text},          {14, "COLUMN_DEF", Kind::Text},      {15, "SQL_DATA_TYPE", Kind::Small},
        {16, "SQL_DATETIME_SUB", Kind::Small}, {17, "CHAR_OCTET_LENGTH", Kind::Size},
        {18, "ORDINAL_POSITION", Kind::Size}, {19, "IS_NULLABLE", Kind::Text}};
    return fields;
}

const Fields& ColumnFields() {
    // Here DECIMAL_DIGITS and ORDINAL_POSITION are Small, while the procedure-column list reads
    // both as Size.
    static const Fields fields = {
        {1, "TABLE_CAT", Kind::Text},          {2, "TABLE_SCHEM", Kind::Text},       {3, "TABLE_NAME", Kind::Text},
        {4, "COLUMN_NAME", Kind::Text},        {5, "DATA_TYPE", Kind::Small},        {6, "TYPE_NAME", Kind::Text},
        {7, "COLUMN_SIZE", Kind::Size},        {8, "BUFFER_LENGTH", Kind::Size},     {9, "DECIMAL_DIGITS", Kind::Small},
        {10, "NUM_PREC_RADIX", Kind::Small},   {11, "NULLABLE", Kind::Small},        {12, "REMARKS", Kind::Text},
        {13, "COLUMN_DEF", Kind::Text},        {14, "SQL_DATA_TYPE", Kind::Small},   {15, "SQL_DATETIME_SUB", Kind::Small},
        {16, "CHAR_OCTET_LENGTH", Kind::Size}, {17, "ORDINAL_POSITION", Kind::Small}, {18, "IS_NULLABLE", Kind::Text}};
    return fields;
}

const Fields& TableFields() {
    static const Fields fields = {{1, "TABLE_CAT", Kind::Text},
                                  {2, "TABLE_SCHEM", Kind::Text},
                                  {3, "TABLE_NAME", Kind::Text},
                                  {4, "TABLE_TYPE", Kind::Text},
                                  {5, "REMARKS", Kind::Text}};
    return fields;
}

const Fields& PrimaryKeyFields() {
    // Catalog and schema (columns 1 and 2) are not kept; only table, column and key position are.
    static const Fields fields = {
        {3, "TABLE_NAME", Kind::Text}, {4, "COLUMN_NAME", Kind::Text}, {5, "KEY_SEQ", Kind::Size}};
    return fields;
}

// The referring side: the other table's name and column.
const Fields& ForeignKeyFields() {
    // Stored under the same keys as primary-key rows, so both kinds give rows of TABLE_NAME,
    // COLUMN_NAME and KEY_SEQ.
    static const Fields fields = {
        {7, "TABLE_NAME", Kind::Text}, {8, "COLUMN_NAME", Kind::Text}, {9, "KEY_SEQ", Kind::Size}};
    return fields;
}

const Fields& FieldsOf(CatalogKind kind) {
    switch (kind) {
    case CatalogKind::Procedures: return ProcedureFields();
    case CatalogKind::ProcedureColumns: return ProcedureColumnFields();
    case CatalogKind::Columns: return ColumnFields();
    case CatalogKind::PrimaryKeys: return PrimaryKeyFields();
    case CatalogKind::ForeignKeys: return ForeignKeyFields();
    case CatalogKind::Tables: return TableFields();
    }
    // Reached only for a value outside the listed kinds, which is read as tables.
    return TableFields();
}

// A text argument: a null pointer (length 0) for "all".
struct Arg {
    SQLCHAR* text = nullptr;
    SQLSMALLINT length = 0;
};

// The pointer refers into value's own storage, so value must stay alive and unchanged until the
// call returns; SQL_NTS lets the driver measure the text up to its terminator.
Arg ArgOf(std::optional<std::string>& value) {
    if (!value) return {};
    return {reinterpret_cast<SQLCHAR*>(value->data()), SQL_NTS};
}

// '_', '%' and the escape itself preceded by the driver's escape, so that a
// pattern argument matches the name alone.
std::string Escaped(const std::string& name, const std::string& escape) {
    // With no escape reported the name passes as is, so its '_' and '%' still act as wildcards.
    if (escape.empty()) return name;
    std::string out;
    for (char c : name) {
        // With escape "\" the name "a_b%" becomes "a\_b\%", and a name holding "\" gets it
        // doubled.
        if (c == '_' || c == '%' || escape.find(c) != std::string::npos) out += escape;
        out += c;
    }
    return out;
}

std::string PatternEscape(SQLHDBC dbc) {
    char escape[8] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof(escape), &length))) return {};
    // A length of 0, or 8 and more (the reply cut to the buffer), gives an empty escape rather
    // than a partial one.
    return std::string(escape, length > 0 && length < static_cast<SQLSMALLINT>(sizeof(escape)) ? length : 0);
}

// These two functions take plain names, so their arguments are never escaped.
bool TakesPatterns(CatalogKind kind) {
    return kind != CatalogKind::PrimaryKeys && kind != CatalogKind::ForeignKeys;
}

// catalog, schema and object fill each function's first three name arguments, and the rest are
// passed as null; procedures and tables ignore object, and for foreign keys the three name the
// primary-key table.
SQLRETURN Call(SQLHSTMT h, CatalogKind kind, Arg cat, Arg schema, Arg object) {
    switch (kind) {
    case CatalogKind::Procedures:
        return SQLProcedures(h, cat.text, cat.length, schema.text, schema.length, nullptr, 0);
    case CatalogKind::ProcedureColumns:
        return SQLProcedureColumns(h, cat.text, cat.length, schema.text, schema.length, object.text, object.length,
                                   nullptr, 0);
    case CatalogKind::Columns:
        return SQLColumns(h, cat.text, cat.length, schema.text, schema.length, object.text, object.length, nullptr,
                          0);
    case CatalogKind::PrimaryKeys:
        return SQLPrimaryKeys(h, cat.text, cat.length, schema.text, schema.length, object.text, object.length);
    case CatalogKind::ForeignKeys:
        return SQLForeignKeys(h, cat.text, cat.length, schema.text, schema.length, object.text, object.length,
                              nullptr, 0, nullptr, 0, nullptr, 0);
    case CatalogKind::Tables:
        return SQLTables(h, cat.text, cat.length, schema.text, schema.length, nullptr, 0, nullptr, 0);
    }
    // Reached only for a kind outside the switch; ReadOdbcCatalog then throws a StatementException
    // and returns it as a failed result.
    return SQL_ERROR;
}

// The field's value in the current row; false when it is left out.
bool ReadField(SQLHSTMT h, const Field& field, CatalogValue& out) {
    if (field.kind == Kind::Text) {
        std::string text;
        if (!ReadOdbcText(h, field.column, text) || text.empty()) return false;
        out = std::move(text);
        return true;
    }
    // Every numeric field is asked for as a signed 64-bit integer, whatever the column's SQL type.
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(h, field.column, SQL_C_SBIGINT, &value, sizeof(value), &indicator)))
        throw StatementException(h);
    if (indicator == SQL_NULL_DATA) return false;
    // A Small value of 70000 fits and is stored as int32_t; a Size value is stored as int64_t even
    // when it is 5.
    const bool fits = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    if (field.kind == Kind::Small && fits)
        out = static_cast<int32_t>(value);
    else
        out = static_cast<int64_t>(value);
    return true;
}

std::vector<CatalogRow> FetchAll(SQLHSTMT h, const Fields& fields) {
    std::vector<CatalogRow> rows;
    SQLRETURN rc;
    // Rows are read until SQLFetch stops succeeding; SQL_NO_DATA is the normal end.
    while (SQL_SUCCEEDED(rc = SQLFetch(h))) {
        CatalogRow row;
        for (const Field& field : fields) {
            CatalogValue value;
            // Left-out fields are missing from the row, so rows can be shorter than the field list
            // and differ in which keys they have.
            if (ReadField(h, field, value)) row.emplace_back(field.key, std::move(value));
        }
        // A row with every field left out is still kept, as an empty row.
        rows.push_back(std::move(row));
    }
    // Any other stop, SQL_ERROR for one, raises the statement's diagnostics.
    if (rc != SQL_NO_DATA) throw StatementException(h);
    return rows;
}

CatalogRows Failed(const Poco::Data::ODBC::ODBCException& error, const std::string& text) {
    CatalogRows out;
    // A failure comes back in the result with status -1 instead of being thrown.
    out.status = -1;
    // The given text is used unless it is empty, then the exception's display text.
    out.message = text.empty() ? error.displayText() : text;
    return out;
}

}  // namespace

CatalogRows ReadOdbcCatalog(SQLHDBC dbc, CatalogKind kind, const CatalogPatterns& patterns) {
    // A null connection handle is thrown; the failures below come back through Failed.
    if (dbc == SQL_NULL_HDBC) throw Poco::Data::ODBC::ODBCException("not connected");
    OdbcStatementHandle stmt(dbc);
    SQLHSTMT h = stmt.get();
    // No statement handle was allocated, so the message comes from the connection's diagnostics.
    if (h == SQL_NULL_HSTMT) {
        ConnectionException error(dbc);
        return Failed(error, error.toString());
    }
    // Copies, so escaping leaves the caller's patterns as they were and ArgOf has strings to point
    // into.
    std::optional<std::string> catalog = patterns.catalog, schema = patterns.schema, object = patterns.object;
    // exact asks for names matched literally: schema and object are escaped, and the catalog stays
    // as given.
    if (patterns.exact && TakesPatterns(kind)) {
        const std::string escape = PatternEscape(dbc);
        if (schema) schema = Escaped(*schema, escape);
        if (object) object = Escaped(*object, escape);
    }
    try {
        const SQLRETURN rc = Call(h, kind, ArgOf(catalog), ArgOf(schema), ArgOf(object));
        CatalogRows out;
        // SQL_NO_DATA from the catalogue call itself gives an empty result with its status left at
        // the default.
        if (rc == SQL_NO_DATA) return out;
        if (!SQL_SUCCEEDED(rc)) throw StatementException(h);
        out.rows = FetchAll(h, FieldsOf(kind));
        return out;
    } catch (const StatementException& error) {
        return Failed(error, error.toString());
    }
}

}  // namespace dbi
