// What the copy makes of a table's SQLColumns rows.  Drivers report the
// ODBC SQL type of each column; where that says less than the database
// holds (psqlODBC reports booleans as text with BoolsAsChar, the SQLite
// driver 32 bits for SQLite's 64-bit integers, old SQL Server drivers dates
// as text), the type name or the database decides.
#include <algorithm>
#include <cctype>
#include <string>
#include <variant>

#include <strings.h>

#include "connector/odbc/odbc.h"

namespace dbi {
namespace {

// Returns the first field with this name, and only if that field holds text. A numeric field with
// the name, or no such field, gives nullptr.
const std::string* TextOf(const CatalogRow& row, const char* key) {
    for (const auto& [name, value] : row)
        if (name == key) return std::get_if<std::string>(&value);
    return nullptr;
}

// The integer of a numeric field; absent (or text) gives `otherwise`.
int64_t NumberOf(const CatalogRow& row, const char* key, int64_t otherwise) {
    for (const auto& [name, value] : row) {
        if (name != key) continue;
        // A 32-bit value is widened to 64 bits. A same-named field of another type does not end
        // the search, so a later one of that name can still answer.
        if (const auto* small = std::get_if<int32_t>(&value)) return *small;
        if (const auto* wide = std::get_if<int64_t>(&value)) return *wide;
    }
    return otherwise;
}

std::string Lower(std::string text) {
    // The char is cast to unsigned char first, so bytes above 127 are valid arguments for tolower.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only the four integer codes are passed in. SQL_BIGINT and any other code fall through to the
// 64-bit types.
int32_t IntegerType(int64_t sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_TINYINT: return isUnsigned ? kCopyUInt8 : kCopyInt8;
    case SQL_SMALLINT: return isUnsigned ? kCopyUInt16 : kCopyInt16;
    case SQL_INTEGER: return isUnsigned ? kCopyUInt32 : kCopyInt32;
    default: return isUnsigned ? kCopyUInt64 : kCopyInt64;
    }
}

void TypeOf(int64_t sqlType, const std::string& typeName, OdbcCopyDbms dbms, CopyTargetColumn& column) {
    const std::string name = Lower(typeName);
    // The type name is checked before the SQL type, so a boolean that the driver reports as
    // SQL_VARCHAR with the name "bool" still becomes kCopyBool.
    if (name == "bool" || name == "boolean") {
        column.type = kCopyBool;
        return;
    }
    switch (sqlType) {
    case SQL_BIT: column.type = kCopyBool; return;
    // For drivers other than SQLite, signedness comes from the name: "INT UNSIGNED" lowers to a
    // name containing "unsigned", so SQL_INTEGER gives kCopyUInt32.
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        // SQLite keeps 64 bits in every integer column.
        column.type = dbms == OdbcCopyDbms::SQLite ? kCopyInt64
                                                  : IntegerType(sqlType, name.find("unsigned") != std::string::npos);
        return;
    case SQL_REAL: column.type = kCopyFloat; return;
    case SQL_FLOAT:
    case SQL_DOUBLE: column.type = kCopyDouble; return;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // Exact numerics travel as text with the decimal mark, so digits beyond a double's
        // precision are kept.
        column.type = kCopyString;
        column.decimal = true;
        return;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: column.type = kCopyString; return;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: column.type = kCopyWString; return;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: column.type = kCopyBlob; return;
    case SQL_TYPE_DATE:
    case SQL_DATE: column.type = kCopyDate; return;
    case SQL_TYPE_TIME:
    case SQL_TIME: column.type = kCopyTime; return;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: column.type = kCopyTimestamp; return;
    case SQL_GUID: column.type = kCopyUuid; return;
    // Any code not listed gets kCopyUnknown, including SQL_UNKNOWN_TYPE from a row without
    // DATA_TYPE.
    default: column.type = kCopyUnknown; return;
    }
}

}  // namespace

bool OdbcNameLess::operator()(const std::string& a, const std::string& b) const {
    // The comparison ignores case, so "ID" and "id" are one key in any map that orders by this.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::map<std::string, int32_t, OdbcNameLess> OdbcMssqlTypeOverrides(const std::vector<CatalogRow>& rows) {
    static const std::map<std::string, int32_t> kByTypeName = {
        {"date", kCopyDate}, {"datetime", kCopyTimestamp}, {"time", kCopyTime},
        {"datetime2", kCopyTimestamp}, {"ntext", kCopyClob}};
    std::map<std::string, int32_t, OdbcNameLess> out;
    for (const CatalogRow& row : rows) {
        const std::string* column = TextOf(row, "COLUMN_NAME");
        const std::string* typeName = TextOf(row, "TYPE_NAME");
        if (column == nullptr || typeName == nullptr) continue;
        // The type names themselves are matched by exact case. Column names are the keys of `out`,
        // which ignores case, and emplace keeps the first row of a duplicated name.
        auto found = kByTypeName.find(*typeName);  // exactly as SQL Server spells them
        if (found != kByTypeName.end()) out.emplace(*column, found->second);
    }
    return out;
}

std::vector<CopyTargetColumn> OdbcCopyColumns(const std::vector<CatalogRow>& rows, OdbcCopyDbms dbms) {
    std::vector<CopyTargetColumn> columns;
    for (const CatalogRow& row : rows) {
        const std::string* name = TextOf(row, "COLUMN_NAME");
        // A row without a text COLUMN_NAME gives no column at all.
        if (name == nullptr) continue;
        CopyTargetColumn column;
        column.name = *name;
        const std::string* typeName = TextOf(row, "TYPE_NAME");
        column.native_type = typeName != nullptr ? *typeName : std::string();
        // A missing DATA_TYPE leaves SQL_UNKNOWN_TYPE. TypeOf then gives kCopyUnknown, and
        // OdbcCopyParameterType falls back to the storage.
        column.native_code = static_cast<int32_t>(NumberOf(row, "DATA_TYPE", SQL_UNKNOWN_TYPE));
        // Only an explicit SQL_NO_NULLS makes a column not nullable; a missing field counts as
        // nullable.
        column.nullable = NumberOf(row, "NULLABLE", SQL_NULLABLE_UNKNOWN) != SQL_NO_NULLS;
        TypeOf(column.native_code, column.native_type, dbms, column);
        columns.push_back(std::move(column));
    }
    // The overrides run after every column is typed. A "datetime2" column reported as SQL_WVARCHAR
    // first gets kCopyWString and then kCopyTimestamp. The decimal mark is cleared because none of
    // the override types is numeric.
    if (dbms == OdbcCopyDbms::SqlServer) {
        const auto overrides = OdbcMssqlTypeOverrides(rows);
        for (CopyTargetColumn& column : columns) {
            auto found = overrides.find(column.name);
            if (found == overrides.end()) continue;
            column.type = found->second;
            column.decimal = false;
        }
    }
    return columns;
}

SQLSMALLINT OdbcCopyParameterType(const CopyTargetColumn& column, CopyStorage storage, bool wide) {
    // The driver's own code always wins, and the storage decides only when DATA_TYPE was missing.
    if (column.native_code != SQL_UNKNOWN_TYPE) return static_cast<SQLSMALLINT>(column.native_code);
    switch (storage) {
    case CopyStorage::Integer: return SQL_BIGINT;
    case CopyStorage::Boolean: return SQL_BIT;
    case CopyStorage::Real: return SQL_DOUBLE;
    case CopyStorage::Bytes: return SQL_VARBINARY;
    case CopyStorage::Text: return wide ? SQL_WVARCHAR : SQL_VARCHAR;
    }
    // This is reached only for a storage value outside the listed enumerators.
    return SQL_VARCHAR;
}

bool OdbcCopyTextIsWide(const CopyTargetColumn& column, const std::string& dbEncoding) {
    // The match is exact and case-sensitive, so only "UTF-8" makes narrow columns wide; "utf8"
    // does not.
    return column.type == kCopyWString || dbEncoding == "UTF-8";
}

}  // namespace dbi
