// The kind word and the strings after it: which listing, and which of
// catalog, schema and name each string becomes.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meta/catalog_request.h"

namespace dbi {
namespace {

TEST(CatalogRequest, KindWordsIgnoreCaseAndNothingElseMatches) {
    const struct {
        const char* word;
        std::optional<CatalogKind> kind;
    } cases[] = {
        {"procs", CatalogKind::Procedures},  {"PROC", CatalogKind::ProcedureColumns},
        {"table", CatalogKind::Columns},     {"Pk", CatalogKind::PrimaryKeys},
        {"fK", CatalogKind::ForeignKeys},    {"TABLES", CatalogKind::Tables},
        {"tables ", std::nullopt},           {"tab", std::nullopt},
        {"", std::nullopt},                  {"columns", std::nullopt},
        {"procedures", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CatalogKindOf(c.word), c.kind) << '"' << c.word << '"';
}

using Part = std::optional<std::string>;

struct Expected {
    Part catalog, schema, object;
};

void ExpectPatterns(CatalogKind kind, const std::vector<std::string>& strings, const Expected& e) {
    const CatalogPatterns p = CatalogPatternsOf(kind, strings);
    EXPECT_EQ(p.catalog, e.catalog) << strings.size() << " strings";
    EXPECT_EQ(p.schema, e.schema) << strings.size() << " strings";
    EXPECT_EQ(p.object, e.object) << strings.size() << " strings";
    EXPECT_FALSE(p.exact);
}

TEST(CatalogRequest, ListingsOfOneObjectReadNameSchemaAndCatalogFromTheRight) {
    for (CatalogKind kind : {CatalogKind::ProcedureColumns, CatalogKind::Columns, CatalogKind::PrimaryKeys,
                             CatalogKind::ForeignKeys}) {
        ExpectPatterns(kind, {}, {});
        ExpectPatterns(kind, {"orders"}, {{}, {}, "orders"});
        ExpectPatterns(kind, {"dbo", "orders"}, {{}, "dbo", "orders"});
        ExpectPatterns(kind, {"shop", "dbo", "orders"}, {"shop", "dbo", "orders"});
        ExpectPatterns(kind, {"a", "b", "c", "d"}, {});
    }
}

TEST(CatalogRequest, ListingsOfManyReadSchemaOrCatalogAndSchema) {
    for (CatalogKind kind : {CatalogKind::Procedures, CatalogKind::Tables}) {
        ExpectPatterns(kind, {}, {});
        ExpectPatterns(kind, {"dbo"}, {{}, "dbo", {}});
        ExpectPatterns(kind, {"shop", "dbo"}, {"shop", "dbo", {}});
        ExpectPatterns(kind, {"shop", "dbo", "ignored"}, {"shop", "dbo", {}});
        ExpectPatterns(kind, {"a", "b", "c", "d"}, {});
    }
}

TEST(CatalogRequest, AnEmptyStringIsGivenNotLeftOut) {
    ExpectPatterns(CatalogKind::Columns, {"", "orders"}, {{}, "", "orders"});
}

}  // namespace
}  // namespace dbi
