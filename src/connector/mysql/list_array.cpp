// A statement bound to lists, sent as one array execution of MariaDB's
// client library (STMT_ATTR_ARRAY_SIZE, column-wise: fixed-size values in
// one array per column, others through arrays of pointers and lengths, an
// indicator per value for NULL).
//
// Values are bound into POCO's own MySQL binder row by row and copied out
// of the MYSQL_BIND it fills, so each row's values have the types and
// contents the connector would have sent.  A column whose rows disagree on
// their type, a statement that returns rows, a server without bulk
// operations and an array larger than the server takes in one packet
// (max_allowed_packet) are left to the data layer, which runs the rows one
// by one.
//
// The server runs the array as one statement, which a failing row undoes
// whole (InnoDB rolls the statement back, in or out of a transaction).  The
// data layer then runs the rows one by one, as before this path existed:
// it stops at the failing row, names it, and leaves the rows before it
// written.  A table that cannot roll back (MyISAM, Aria) keeps the rows
// the array wrote before the failing one, and running them again would
// write them twice or fail on the first: the array therefore runs inside a
// transaction (or a savepoint of the script's), whose rollback tells by
// its warning that rows stayed, and then the failure is reported as it is,
// without running anything again.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <mysql.h>

#include <fmt/format.h>

#include <Poco/Data/MySQL/Binder.h>
#include <Poco/Data/MySQL/MySQLException.h>

#include "connector/mysql/mysql.h"
#include "connector/statement/list_rows.h"

namespace dbi {
namespace {

// Arrays up to this size go without asking the server how much it takes:
// less than any max_allowed_packet it can be set to... except below 1 MiB,
// which is no server's default since MySQL 5.6.
constexpr std::size_t kAlwaysFits = 1u << 20;

const char kEmpty[1] = {0};

using StatementPtr = std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)>;

// The size of one value of the fixed-size types, which the client library
// reads from one array per column; 0 for the types it reads through
// pointers (texts, bytes, decimals, dates and times).
std::size_t fixed_size(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_TINY: return 1;
    case MYSQL_TYPE_SHORT: case MYSQL_TYPE_YEAR: return 2;
    case MYSQL_TYPE_LONG: case MYSQL_TYPE_FLOAT: return 4;
    case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_DOUBLE: return 8;
    default: return 0;
    }
}

bool by_pointer(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: case MYSQL_TYPE_DATE: case MYSQL_TYPE_TIME: case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return true;
    default: return false;
    }
}

// One parameter's values over all rows.
struct Column {
    enum_field_types type = MYSQL_TYPE_NULL;  // of its first value that is not NULL
    bool isUnsigned = false;
    std::vector<char> bytes;                  // fixed-size values, or the pointed-to bytes one after another
    std::vector<std::size_t> offsets;         // by pointer: where each row's bytes start in `bytes`
    std::vector<unsigned long> lengths;       // by pointer only: a fixed-size value's length is its type's
    std::vector<char> indicators;
    std::vector<const char*> pointers;        // made from offsets once every row is in
};

class ArrayColumns {
public:
    ArrayColumns(std::size_t params, std::size_t rows) : columns_(params), rows_(rows) {
        for (Column& c : columns_) c.indicators.reserve(rows);
    }

    // Adds the row the binder holds; false when it cannot go in the array.
    bool add(const MYSQL_BIND* row, std::size_t count) {
        if (count != columns_.size()) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const MYSQL_BIND& value = row[i];
            Column& c = columns_[i];
            const std::size_t rowIndex = c.indicators.size();
            if (value.buffer_type == MYSQL_TYPE_NULL) {
                c.indicators.push_back(STMT_INDICATOR_NULL);
                if (fixed_size(c.type) == 0) c.lengths.push_back(0);
                pad(c);
                continue;
            }
            if (c.type == MYSQL_TYPE_NULL) {
                if (fixed_size(value.buffer_type) == 0 && !by_pointer(value.buffer_type)) return false;
                c.type = value.buffer_type;
                c.isUnsigned = value.is_unsigned != 0;
                // Room for every row at once: the columns are the largest
                // thing the array holds besides the packet.
                if (fixed_size(c.type) != 0) {
                    c.lengths = std::vector<unsigned long>();
                    c.bytes.reserve(rows_ * fixed_size(c.type));
                } else {
                    c.lengths.reserve(rows_);
                    c.offsets.reserve(rows_);
                }
                // The rows before, all NULL, get their room now.
                for (std::size_t r = 0; r < rowIndex; ++r) pad(c);
            } else if (c.type != value.buffer_type || c.isUnsigned != (value.is_unsigned != 0)) {
                return false;
            }
            c.indicators.push_back(STMT_INDICATOR_NONE);
            const char* data = static_cast<const char*>(value.buffer);
            // The binder leaves the length of a fixed-size value to its type.
            const unsigned long length =
                fixed_size(c.type) != 0 ? static_cast<unsigned long>(fixed_size(c.type)) : value.buffer_length;
            if (fixed_size(c.type) == 0) {
                c.lengths.push_back(length);
                c.offsets.push_back(c.bytes.size());
            }
            c.bytes.insert(c.bytes.end(), data, data + length);
            size_ += length + 9;  // a value and its length, at most
        }
        size_ += count;  // the indicators
        return true;
    }

    std::size_t size() const { return size_; }

    // The parameters for mysql_stmt_bind_param, pointing into the columns.
    std::vector<MYSQL_BIND> binds() {
        std::vector<MYSQL_BIND> binds(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            Column& c = columns_[i];
            MYSQL_BIND& b = binds[i];
            std::memset(&b, 0, sizeof b);
            // A column of NULLs only is sent as NULLs of a text.
            b.buffer_type = c.type == MYSQL_TYPE_NULL ? MYSQL_TYPE_STRING : c.type;
            b.is_unsigned = c.isUnsigned;
            b.length = fixed_size(b.buffer_type) != 0 ? nullptr : c.lengths.data();
            b.u.indicator = c.indicators.data();
            if (fixed_size(b.buffer_type) != 0) {
                b.buffer = c.bytes.data();
            } else {
                c.pointers.clear();
                c.pointers.reserve(c.indicators.size());
                std::size_t next = 0;
                for (char indicator : c.indicators) {
                    if (indicator == STMT_INDICATOR_NULL || c.type == MYSQL_TYPE_NULL) {
                        c.pointers.push_back(nullptr);
                    } else {
                        // An empty value needs a real address too: a null one
                        // is sent as NULL.
                        const std::size_t offset = c.offsets[next++];
                        c.pointers.push_back(offset < c.bytes.size() ? c.bytes.data() + offset : kEmpty);
                    }
                }
                b.buffer = c.pointers.data();
            }
        }
        return binds;
    }

    // The parameters of row `row` alone, for a plain execution; `nulls`
    // holds a flag per column and must outlive the execution.
    std::vector<MYSQL_BIND> rowBinds(std::size_t row, std::vector<my_bool>& nulls) {
        std::vector<MYSQL_BIND> binds = this->binds();
        nulls.assign(columns_.size(), 0);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            Column& c = columns_[i];
            MYSQL_BIND& b = binds[i];
            nulls[i] = c.indicators[row] == STMT_INDICATOR_NULL;
            b.is_null = &nulls[i];
            b.u.indicator = nullptr;
            if (fixed_size(b.buffer_type) != 0) {
                b.buffer = c.bytes.data() + row * fixed_size(b.buffer_type);
            } else {
                b.length = &c.lengths[row];
                b.buffer_length = c.lengths[row];
                b.buffer = const_cast<char*>(c.pointers[row]);
            }
        }
        return binds;
    }

private:
    // Room for a NULL in a column of fixed-size values (read, not sent).
    static void pad(Column& c) {
        if (c.type != MYSQL_TYPE_NULL && fixed_size(c.type) != 0) c.bytes.resize(c.bytes.size() + fixed_size(c.type));
    }

    std::vector<Column> columns_;
    std::size_t rows_ = 0;
    std::size_t size_ = 0;
};

bool bulk_supported(st_mysql* mysql) {
    unsigned long long capabilities = 0;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &capabilities) != 0) return false;
    return (capabilities & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

// What one packet may hold: the least of what the server takes and what
// the client library sends; 0 when the server does not say.
std::size_t packet_limit(st_mysql* mysql) {
    if (mysql_query(mysql, "SELECT @@max_allowed_packet") != 0) return 0;
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result == nullptr) return 0;
    std::size_t limit = 0;
    if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr)
        limit = std::strtoull(row[0], nullptr, 10);
    mysql_free_result(result);
    unsigned long client = 0;
    if (mysql_get_optionv(mysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &client) == 0 && client != 0 && client < limit)
        limit = client;
    return limit;
}

// Brackets the array execution so that its failure can be undone and it
// can be told whether it was: a transaction of its own under auto-commit,
// a savepoint inside the script's transaction.
class ArrayBracket {
public:
    explicit ArrayBracket(st_mysql* mysql) : mysql_(mysql) {
        unsigned int status = 0;
        mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
        inScriptTransaction_ = (status & SERVER_STATUS_IN_TRANS) != 0 || (status & SERVER_STATUS_AUTOCOMMIT) == 0;
        opened_ = mysql_query(mysql, inScriptTransaction_ ? "SAVEPOINT dbi_list_array" : "START TRANSACTION") == 0;
    }

    bool opened() const { return opened_; }

    // After the array ran: its rows are kept.
    bool keep() { return mysql_query(mysql_, inScriptTransaction_ ? "RELEASE SAVEPOINT dbi_list_array" : "COMMIT") == 0; }

    // After the array failed: undoes it, and answers whether rows stayed
    // written all the same (the server warns that a table it changed cannot
    // roll back).
    bool undoLeftRows() {
        if (mysql_query(mysql_, inScriptTransaction_ ? "ROLLBACK TO SAVEPOINT dbi_list_array" : "ROLLBACK") != 0)
            return true;  // not known to be undone: nothing may run again
        const bool left = warned_not_rolled_back();
        if (inScriptTransaction_) mysql_query(mysql_, "RELEASE SAVEPOINT dbi_list_array");
        return left;
    }

private:
    bool warned_not_rolled_back() {
        if (mysql_warning_count(mysql_) == 0) return false;
        if (mysql_query(mysql_, "SHOW WARNINGS") != 0) return true;
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (result == nullptr) return true;
        bool left = false;
        while (MYSQL_ROW row = mysql_fetch_row(result))
            if (row[1] != nullptr && std::strcmp(row[1], kNotRolledBack) == 0) left = true;
        mysql_free_result(result);
        return left;
    }

    // ER_WARNING_NOT_COMPLETE_ROLLBACK: "Some non-transactional changed
    // tables couldn't be rolled back".
    static constexpr const char* kNotRolledBack = "1196";

    st_mysql* mysql_;
    bool inScriptTransaction_ = false;
    bool opened_ = false;
};

}  // namespace

ListBatchRun RunMySqlListArray(st_mysql* mysql, const std::string& sql, Poco::Data::AbstractBindingVec& bindings) {
    if (mysql == nullptr || !bulk_supported(mysql)) return {};
    StatementPtr stmt(mysql_stmt_init(mysql), &mysql_stmt_close);
    if (!stmt || mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()) != 0) return {};
    if (mysql_stmt_field_count(stmt.get()) != 0) return {};
    const std::size_t params = mysql_stmt_param_count(stmt.get());

    Poco::SharedPtr<Poco::Data::MySQL::Binder> binder(new Poco::Data::MySQL::Binder);
    ListRows rows(bindings, binder);
    ArrayColumns columns(params, rows.count());
    // Asked once the array outgrows what any server takes; 0 until then.
    std::size_t limit = 0;
    try {
        for (std::size_t r = 0; r < rows.count(); ++r) {
            rows.bindNext();
            if (!columns.add(binder->getBindArray(), binder->size())) return {};
            if (columns.size() > kAlwaysFits) {
                if (limit == 0) limit = packet_limit(mysql);
                // The packet's header and the statement's id besides the values.
                if (columns.size() + 1024 > limit) return {};
            }
        }
    } catch (const Poco::Exception&) {
        // A value the binder refuses: the data layer's run reports it at its
        // row, after running the rows before it.
        return {};
    }

    // All rows but the last go as one array; the last goes alone after
    // them, so that LAST_INSERT_ID() names the key the last row generated,
    // as after running the rows one by one (after an array it names the
    // first).
    const std::size_t last = rows.count() - 1;
    std::vector<MYSQL_BIND> binds = columns.binds();
    unsigned int arraySize = static_cast<unsigned int>(last);
    if (mysql_stmt_attr_set(stmt.get(), STMT_ATTR_ARRAY_SIZE, &arraySize) != 0 ||
        mysql_stmt_bind_param(stmt.get(), binds.data()) != 0)
        return {};
    ArrayBracket bracket(mysql);
    if (!bracket.opened()) return {};
    ListBatchRun run;
    if (mysql_stmt_execute(stmt.get()) != 0) {
        auto error = std::make_unique<Poco::Data::MySQL::StatementException>("mysql_stmt_execute error", stmt.get(), sql);
        // Undone, it left nothing behind: the data layer runs the rows one
        // by one and reports the failing one as it always has.
        if (!bracket.undoLeftRows()) return {};
        run.outcome = ListBatchRun::Outcome::Failed;
        run.error = std::make_unique<Poco::Data::MySQL::StatementException>(
            fmt::format("the {} rows bound went as one array, and a row failed; the table cannot roll back (MyISAM, "
                        "Aria), so the rows before the failing one stay written and none after it: {}",
                        rows.count(), error->message()));
        return run;
    }
    run.affected = static_cast<std::size_t>(mysql_stmt_affected_rows(stmt.get()));
    if (!bracket.keep()) {
        run.outcome = ListBatchRun::Outcome::Failed;
        run.error = std::make_unique<Poco::Data::MySQL::StatementException>(MySqlErrorText(mysql, "COMMIT"));
        return run;
    }

    std::vector<my_bool> nulls;
    std::vector<MYSQL_BIND> lastRow = columns.rowBinds(last, nulls);
    unsigned int single = 0;
    if (mysql_stmt_attr_set(stmt.get(), STMT_ATTR_ARRAY_SIZE, &single) != 0 ||
        mysql_stmt_bind_param(stmt.get(), lastRow.data()) != 0 || mysql_stmt_execute(stmt.get()) != 0) {
        // The rows before it are written (or, in a transaction, done):
        // reported in the connector's words, as its per-row run would.
        run.outcome = ListBatchRun::Outcome::Failed;
        run.failure = ListRowFailure{last, rows.count(), last};
        run.error = std::make_unique<Poco::Data::MySQL::StatementException>("mysql_stmt_execute error", stmt.get(), sql);
        return run;
    }
    run.outcome = ListBatchRun::Outcome::Ran;
    run.affected += static_cast<std::size_t>(mysql_stmt_affected_rows(stmt.get()));
    return run;
}

}  // namespace dbi
