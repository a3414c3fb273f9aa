/*
 * Prepares a statement's SQL text for its connector: the NUL check and the encoding conversion run
 * on every text, then, for parameterised text only, marker scanning, rewriting and
 * FinishStatementSql. The constructor records either the named markers (named mode) or the first
 * `:name` of a call that binds none, which RefuseUnboundNames turns into an error later. Direct
 * takes the first two steps only, leaving names, markers and the unbound name empty.
 * declareParameterTypes and NewStatement then work on the finished text.
 */
#include "exec/statement_text.h"

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/statement/new_statement.h"
#include "connector/statement/sql_markers.h"
#include "connector/statement/statement_sql.h"
#include "exec/sql_text_encoding.h"

namespace dbi {
namespace {

// The offset is the first NUL's byte position in the script's text, before any conversion: "SELECT
// 1\0x" reports offset 8.
void refuse_nul(const std::string& sql) {
    const std::size_t at = sql.find('\0');
    if (at == std::string::npos) return;
    throw Poco::Data::DataException(fmt::format(
        "the SQL text holds a NUL byte at offset {}, and the database would run only the text before it; remove "
        "it, or pass such data as a parameter",
        at));
}

// Steps 1 and 2, which every form takes.
std::string checked_and_converted(const SessionUse& use, std::string sql) {
    refuse_nul(sql);
    ConvertSqlTextEncoding(use.connector(), sql);
    return sql;
}

}  // namespace

StatementText::StatementText(const SessionUse& use, std::string sql, bool namedMode) {
    const Connector& connector = use.connector();
    sql_ = checked_and_converted(use, std::move(sql));
    MarkerRewrite rewrite;
    rewrite.style = connector.can.markers;
    // A `?` is rewritten only on connectors with dollar markers, and the find skips the rewrite
    // when the text holds no `?` at all.
    rewrite.questions = connector.can.markers == MarkerStyle::Dollar && sql_.find('?') != std::string::npos;
    // `::casts`, `:=` and colons in literals and comments are no markers.
    if (!namedMode && sql_.find(':') != std::string::npos) {
        // Only the first name found is kept; in named mode this stays empty, so RefuseUnboundNames
        // never throws for such a text.
        const std::vector<std::string> names = ScanNamedParams(sql_, connector.can.lexing);
        if (!names.empty()) unboundName_ = names.front();
    }
    if (namedMode) {
        markers_ = ScanParamMarkers(sql_, connector.can.lexing);
        for (const ParamMarker& marker : markers_)
            if (marker.named()) names_.push_back(marker.name);
        // Named markers are rewritten only when at least one was found and the connector rewrites
        // them; otherwise the text keeps its `:name` markers.
        rewrite.named = !names_.empty() && connector.can.rewrites_named;
    }
    if (rewrite.questions || rewrite.named) sql_ = RewriteMarkers(sql_, connector.can.lexing, rewrite);
    // FinishStatementSql runs on every parameterised text, whether or not markers were rewritten.
    sql_ = FinishStatementSql(connector, std::move(sql_));
}

void StatementText::RefuseUnboundNames(const Connector& connector, bool positionalValues) const {
    // Positional values on a connector that reads `:name` itself bind to those markers in order,
    // so the text is accepted as it stands.
    if (positionalValues && connector.can.reads_named) return;
    if (!unboundName_.empty())
        throw Poco::Data::DataException(fmt::format("can't found named param {}", unboundName_));
}

StatementText StatementText::Direct(const SessionUse& use, std::string sql) {
    StatementText text;
    text.sql_ = checked_and_converted(use, std::move(sql));
    return text;
}

void StatementText::declareParameterTypes(const SessionUse& use, const ParameterTypes& types) {
    // This replaces the finished text, so the types reach a statement only when this is called
    // before NewStatement.
    sql_ = DeclareParameterTypes(use.connector(), std::move(sql_), types);
}

Poco::Data::Statement StatementText::NewStatement(const SessionUse& use) const {
    Poco::Data::Statement stmt = dbi::NewStatement(use.data(), use.connector());
    stmt << sql_;
    return stmt;
}

}  // namespace dbi
