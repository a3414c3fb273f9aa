// The connector reads text in one of two ways, chosen by the session's
// "autoExtract" feature when the statement is compiled:
//
// - bound (on): a buffer of the column's declared size plus one byte for the
//   terminator, capped by "maxFieldSize".  Drivers declare sizes in
//   characters, so UTF-8 text of that many characters does not fit and is
//   cut, and a column whose declared size is no limit at all (long text) is
//   cut at it.  The lost part is gone once the rows are fetched.
// - piecewise (off): SQLGetData into 1024-byte pieces.  Each piece the
//   driver fills carries its terminating NUL, and the connector appends all
//   1024 bytes of every piece once the value reaches 1024 bytes, the last
//   piece padded with NULs.
#include "connector/odbc/odbc.h"

#include "connector/gate/poco_gate.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include <sqlext.h>

#include <Poco/Any.h>
#include <Poco/Data/Column.h>
#include <Poco/Data/DataException.h>
#include <Poco/Data/MetaColumn.h>
#include <fmt/format.h>

namespace dbi {
namespace {

constexpr std::size_t kPiece = 1024;  // the connector's SQLGetData buffer

bool is_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

bool declares_character_limit(const OdbcColumnInfo* info) {
    if (info == nullptr) return false;
    switch (info->sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
        return true;
    default:
        return false;
    }
}

// Bound reading: a value that filled its buffer may have been cut, unless
// it is ASCII in a column whose declared size limits its characters (it
// then holds all the characters the column can have).
void refuse_cut_text(RecordSetParts& parts, std::size_t col, const OdbcColumnInfo* info) {
    Poco::Data::RecordSet& rs = parts.rs;
    const std::size_t declared = gate::MetaColumnOf(parts.stmt, col).length();
    const std::size_t maxSize = OdbcMaxFieldSize(parts.session);
    std::size_t buffer = declared + 1;
    if (declared == 0 || buffer > maxSize) buffer = maxSize;
    const bool limited = declares_character_limit(info) && buffer == declared + 1;
    for (std::size_t row = 0; row < rs.rowCount(); ++row) {
        if (rs.isNull(col, row)) continue;
        const Poco::Dynamic::Var value = rs.value(col, row);
        const std::string& text = value.extract<std::string>();
        if (text.size() + 1 < buffer) continue;
        if (limited && text.size() <= declared && is_ascii(text)) continue;
        throw Poco::Data::DataException(fmt::format(
            "column {}: the ODBC connector read it into a buffer of {} bytes and the value may be longer; "
            "turn the session's \"autoExtract\" feature off, or run the statement with dbi_exec_direct",
            rs.columnName(col), buffer));
    }
}

}  // namespace

std::size_t OdbcMaxFieldSize(Poco::Data::Session& session) {
    try {
        return Poco::AnyCast<std::size_t>(session.getProperty("maxFieldSize"));
    } catch (const Poco::Exception&) {
        return kPiece;  // the connector's default
    }
}

// A piece the driver filled holds 1023 bytes of text and its terminator;
// the last piece holds the rest, then the terminator and padding.  Text
// with NUL bytes of its own keeps them, except at its very end, where they
// cannot be told from the padding.
bool OdbcReadsTextBound(Poco::Data::Session& session) {
    try {
        return session.getFeature("autoExtract");
    } catch (const Poco::Exception&) {
        return true;
    }
}

std::string JoinOdbcTextPieces(const std::string& read) {
    if (read.size() < kPiece) return read;
    std::string text;
    text.reserve(read.size());
    std::size_t at = 0;
    for (; read.size() - at > kPiece && read[at + kPiece - 1] == '\0'; at += kPiece) text.append(read, at, kPiece - 1);
    std::size_t end = read.size();
    while (end > at && read[end - 1] == '\0') --end;
    text.append(read, at, end - at);
    return text;
}

void CorrectOdbcText(RecordSetParts& parts, std::size_t col, const OdbcColumnInfo* info, SourceColumn& column) {
    if (OdbcReadsTextBound(parts.session)) {
        refuse_cut_text(parts, col, info);
        return;
    }
    Poco::Data::RecordSet& rs = parts.rs;
    // The texts' own container, found once: RecordSet::value would find it
    // (and the column's type) again for every value.  Another storage, or a
    // filtered record set, is read through RecordSet::value as before.
    const Poco::Data::Column<std::deque<std::string>>* texts = nullptr;
    if (!rs.isFiltered() && rs.columnType(col) == Poco::Data::MetaColumn::FDT_STRING) {
        try {
            texts = &rs.column<std::deque<std::string>>(col);
        } catch (const Poco::Exception&) {
            texts = nullptr;
        }
    }
    if (texts != nullptr) {
        column.read = [texts](std::size_t row) -> Poco::Dynamic::Var { return JoinOdbcTextPieces(texts->value(row)); };
        return;
    }
    column.read = [&rs, col](std::size_t row) -> Poco::Dynamic::Var {
        const Poco::Dynamic::Var value = rs.value(col, row);
        return JoinOdbcTextPieces(value.extract<std::string>());
    };
}

}  // namespace dbi
