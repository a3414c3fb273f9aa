// What the connector corrections of a record set work with (internal to
// result/record_set_*.cpp).
//
// A record set is a statement by private inheritance, and a statement's
// session, column metadata and implementation are protected.  They are
// reached with the conversion to an inaccessible base that a C-style cast
// performs, and pointers to members formed in a derived class.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Data/StatementImpl.h>
#include <Poco/Dynamic/Var.h>

namespace dbi {

struct StatementAccess : Poco::Data::Statement {
    static Poco::Data::Statement& of(Poco::Data::RecordSet& rs) { return (Poco::Data::Statement&)rs; }
    static Poco::Data::Session session_of(Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::session))();
    }
    static const Poco::Data::MetaColumn& meta_of(const Poco::Data::Statement& stmt, std::size_t col) {
        using MetaAt = const Poco::Data::MetaColumn& (Poco::Data::Statement::*)(std::size_t) const;
        return (stmt.*static_cast<MetaAt>(&StatementAccess::metaColumn))(col);
    }
    static Poco::Data::StatementImpl::Ptr impl_of(const Poco::Data::Statement& stmt) {
        return (stmt.*(&StatementAccess::impl))();
    }
};

// How one column reaches the host: the type code the host sees and, where
// the record set's own value is wrong or unusable, a reader of the right
// one for a non-NULL row.  An empty reader takes the record set's value.
struct SourceColumn {
    int type = 0;
    std::function<Poco::Dynamic::Var(std::size_t row)> read;
};

struct RecordSetParts {
    Poco::Data::RecordSet& rs;
    Poco::Data::Statement& stmt;
    Poco::Data::Session session;
};

// Each corrects the columns of its connector's record sets in place, or
// refuses a column that cannot be delivered exactly with a DataException
// naming it.
void CorrectMySqlColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);
void CorrectPostgresColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);
void CorrectOdbcColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);
void CorrectSqliteColumns(RecordSetParts& parts, std::vector<SourceColumn>& columns);

}  // namespace dbi
