#include "exec/statement_cache.h"

#include <iterator>

#include "connector/statement/kept_statement.h"

namespace dbi {

ExecStatementCache& ExecStatementCache::Of(const SessionUse& use) {
    std::unique_ptr<StatementCache>& slot = use.session()->statementCache;
    if (!slot) slot = std::make_unique<ExecStatementCache>();
    return static_cast<ExecStatementCache&>(*slot);
}

BoundStatement* ExecStatementCache::Rebound(ZContext* ctx, const SessionUse& use, const std::string& sql,
                                            int32_t count, const TObject* args) {
    if (bySql_.count(sql) == 0) return nullptr;
    // Most recently used first: the way this text was bound last is the
    // likeliest to be bound again.
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->sql != sql || !entry->bound->Rebind(ctx, use, count, args)) continue;
        entries_.splice(entries_.begin(), entries_, entry);
        return entries_.front().bound.get();
    }
    return nullptr;
}

BoundStatement* ExecStatementCache::Keep(const std::string& sql, std::unique_ptr<BoundStatement> bound) {
    // One the new call's values would not go into is replaced, not kept
    // beside it.
    auto [first, last] = bySql_.equal_range(sql);
    for (auto it = first; it != last; ++it) {
        if (!it->second->bound->madeAlike(*bound)) continue;
        Forget(it->second);
        break;
    }
    while (entries_.size() >= kKeptStatementsPerSession) Forget(std::prev(entries_.end()));
    entries_.push_front(Entry{sql, std::move(bound)});
    bySql_.emplace(sql, entries_.begin());
    return entries_.front().bound.get();
}

void ExecStatementCache::Drop(const BoundStatement* bound) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->bound.get() != bound) continue;
        Forget(it);
        return;
    }
}

void ExecStatementCache::Forget(Entries::iterator entry) {
    auto [first, last] = bySql_.equal_range(entry->sql);
    for (auto it = first; it != last; ++it) {
        if (it->second != entry) continue;
        bySql_.erase(it);
        break;
    }
    entries_.erase(entry);
}

void ExecStatementCache::Clear() noexcept {
    bySql_.clear();
    // The data layer's statements swallow their connectors' failures when
    // they are freed; a connection already lost frees them locally.
    try {
        entries_.clear();
    } catch (...) {
    }
}

bool Keepable(BoundStatement& bound) {
    return MayKeepStatements(bound.connector()) && bound.hasStatement() && !bound.binder().hasOutputs() && !BindsSeveralRows(bound.statement());
}

}  // namespace dbi
