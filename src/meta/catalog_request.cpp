/*
 * Turns the arguments of a dbi_meta call into a catalogue request. CatalogKindOf maps the kind
 * word to a listing after upper-casing it, and CatalogPatternsOf spreads the pattern strings over
 * catalog, schema and object by whether that listing covers one object or many.
 */
#include "meta/catalog_request.h"

#include <cctype>
#include <utility>

namespace dbi {
namespace {

std::string Upper(std::string word) {
    // The cast to unsigned char keeps toupper defined for bytes above 0x7F.
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

bool ListsMany(CatalogKind kind) { return kind == CatalogKind::Procedures || kind == CatalogKind::Tables; }

}  // namespace

std::optional<CatalogKind> CatalogKindOf(const std::string& word) {
    // Matching is exact after upper-casing, so "Tables" finds Tables, but "tables " with a
    // trailing space finds nothing.
    static const std::pair<const char*, CatalogKind> kWords[] = {
        {"PROCS", CatalogKind::Procedures}, {"PROC", CatalogKind::ProcedureColumns},
        {"TABLE", CatalogKind::Columns},    {"PK", CatalogKind::PrimaryKeys},
        {"FK", CatalogKind::ForeignKeys},   {"TABLES", CatalogKind::Tables}};
    const std::string upper = Upper(word);
    for (const auto& [name, kind] : kWords)
        if (upper == name) return kind;
    return std::nullopt;
}

CatalogPatterns CatalogPatternsOf(CatalogKind kind, const std::vector<std::string>& s) {
    CatalogPatterns p;
    // For example, "tables" with ("db", "dbo") gives catalog db and schema dbo, while zero or four
    // strings leave every pattern unset.
    if (ListsMany(kind)) {
        if (s.size() == 1) {
            p.schema = s[0];
        } else if (s.size() == 2 || s.size() == 3) {
            p.catalog = s[0];
            p.schema = s[1];
        }
        return p;
    }
    if (s.size() == 1) {
        p.object = s[0];
    } else if (s.size() == 2) {
        p.schema = s[0];
        p.object = s[1];
    } else if (s.size() == 3) {
        p.catalog = s[0];
        p.schema = s[1];
        p.object = s[2];
    }
    return p;
}

}  // namespace dbi
