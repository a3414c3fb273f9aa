// The PostgreSQL statement text with its false `$n` markers hidden from the
// connector's count: input and expected text side by side.
#include <string>

#include <gtest/gtest.h>

#include "connector/postgresql/postgresql.h"

namespace dbi {
namespace {

struct MarkerCase {
    const char* sql;
    std::size_t markers;
    const char* hidden;  // the text the connector gets
};

const MarkerCase kCases[] = {
    {"SELECT $1, $2", 2, "SELECT $1, $2"},
    {"SELECT $1 || $1", 1, "SELECT $1 || $1"},
    {"SELECT '$2', $1", 1, "SELECT '$'\n'2', $1"},
    {"SELECT 'it''s $2 and $33'", 0, "SELECT 'it''s $'\n'2 and $'\n'33'"},
    {"SELECT E'\\'$2', $1", 1, "SELECT E'\\'$'\n'2', $1"},
    {"SELECT U&'$2'", 0, "SELECT U&'$'\n'2'"},
    {"SELECT $q$a'$2\\$q$, $1", 1, "SELECT E'a''$'\n'2\\\\', $1"},
    {"SELECT $$ $1 $$", 0, "SELECT E' $'\n'1 '"},
    {"SELECT $$ no marker $$, $1", 1, "SELECT $$ no marker $$, $1"},
    {"SELECT 1 -- $2\n, $1", 1, "SELECT 1 -- $ 2\n, $1"},
    {"SELECT /* $2 /* $3 */ */ $1", 1, "SELECT /* $ 2 /* $ 3 */ */ $1"},
    {"SELECT \"a$2\"\"b\"", 0, "SELECT U&\"a\\00242\"\"b\""},
    {"SELECT U&\"a$2\"", 0, "SELECT U&\"a\\00242\""},
    {"SELECT Col$2 FROM t", 0, "SELECT U&\"col\\00242\" FROM t"},
    {"SELECT col$ FROM t WHERE a = $1", 1, "SELECT col$ FROM t WHERE a = $1"},
    {"SELECT 'unterminated $2", 0, "SELECT 'unterminated $'\n'2"},
};

TEST(PostgresMarkers, OnlyRealMarkersAreCounted) {
    for (const MarkerCase& c : kCases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(PostgresMarkerCount(c.sql), c.markers);
        EXPECT_EQ(HidePostgresFalseMarkers(c.sql), c.hidden);
        // What the connector then counts: every "$<digit>" left.
        EXPECT_EQ(PostgresMarkerCount(HidePostgresFalseMarkers(c.sql)), c.markers);
    }
}

}  // namespace
}  // namespace dbi
