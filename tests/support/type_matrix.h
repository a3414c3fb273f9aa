// The SQL of a type-matrix table: a key column k, then one column c0..cN
// per matrix entry, declared with the entry's `ddl`; a row of the entries'
// `literal`s (k = 1) and a row of NULLs (k = 2).  Column is any type with
// std::string members `ddl` and `literal`.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dbi::test {

struct TypeMatrixSql {
    std::string create;  // CREATE TABLE <table> (k INT, c0 <ddl>, ...)
    std::string values;  // (1, <literal>, ...)
    std::string nulls;   // (2, NULL, ...)
    std::string select;  // SELECT c0, ... FROM <table> ORDER BY k
};

// The name of matrix column i in the table and in the rows read back.
inline std::string TypeMatrixKey(std::size_t i) { return "c" + std::to_string(i); }

template <class Column>
TypeMatrixSql BuildTypeMatrix(const std::string& table, const std::vector<Column>& columns) {
    TypeMatrixSql sql{"CREATE TABLE " + table + " (k INT", "(1", "(2", "SELECT "};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = TypeMatrixKey(i);
        sql.create += ", " + name + " " + columns[i].ddl;
        sql.values += ", " + columns[i].literal;
        sql.nulls += ", NULL";
        sql.select += (i ? ", " : "") + name;
    }
    sql.create += ")";
    sql.values += ")";
    sql.nulls += ")";
    sql.select += " FROM " + table + " ORDER BY k";
    return sql;
}

}  // namespace dbi::test
