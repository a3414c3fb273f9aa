/*
 * Reads BLOBs in manual extraction with its own SQLGetData loop on the statement handle, growing a
 * buffer piece by piece, and passes every other manual read to the connector's Extractor. The loop
 * records each value's length indicator through the gate, so the connector's isNull() sees NULLs
 * and lengths it read. Text from bound char buffers is cut at the buffer's size. Date, time and
 * date-time reads go to the connector and turn its logic exceptions into a refusal naming the
 * column.
 */
#include "connector/odbc/binary_extractor.h"

#include <algorithm>
#include <cstring>

#include <algorithm>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/DataException.h>
#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Data/ODBC/ODBCMetaColumn.h>
#include <Poco/Data/ODBC/Utility.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate_odbc.h"
#include "connector/values/unheld_value.h"

namespace dbi {
namespace {

// Most values fit the first piece; a longer one whose size the driver
// reports is read with one more call into a buffer of that size.
constexpr std::size_t kFirstPiece = 4096;

}  // namespace

OdbcBinaryExtractor::OdbcBinaryExtractor(const Poco::Data::ODBC::StatementHandle& handle,
                                         Poco::Data::ODBC::Preparator::Ptr preparator,
                                         Poco::TextEncoding::Ptr dbEncoding)
    : Extractor(handle, preparator, dbEncoding), handle_(handle), preparator_(preparator) {}

bool OdbcBinaryExtractor::extract(std::size_t pos, Poco::Data::BLOB& val) {
    // Bound extraction of BLOBs stays with the connector.
    if (getDataExtraction() != Poco::Data::ODBC::Preparator::DE_MANUAL) return Extractor::extract(pos, val);
    // ODBC numbers columns from 1, the extractor from 0.
    const auto column = static_cast<SQLUSMALLINT>(pos + 1);
    const std::size_t maxSize = preparator_->getMaxFieldSize();
    std::vector<unsigned char> bytes;
    std::size_t have = 0;
    std::size_t room = kFirstPiece;
    // A 10000-byte value of known size takes two calls: room 4096 gives left 10000 and have 4096,
    // then room 5904 gives left 5904 and have 10000, and SQL_SUCCESS ends the loop.
    for (;;) {
        bytes.resize(have + room);
        SQLLEN left = 0;  // what this call had still to deliver, its own piece included
        const SQLRETURN rc = SQLGetData(handle_, column, SQL_C_BINARY, bytes.data() + have,
                                        static_cast<SQLLEN>(room), &left);
        // The call before delivered the value's last piece.
        if (rc == SQL_NO_DATA) break;
        if (Poco::Data::ODBC::Utility::isError(rc))
            throw Poco::Data::ODBC::StatementException(handle_, "SQLGetData()");
        if (left == SQL_NULL_DATA) {
            gate::SetOdbcLengthIndicator(*this, pos, SQL_NULL_DATA);
            return false;
        }
        const bool known = left != SQL_NO_TOTAL;
        // A known total is checked before any more is read, so an oversized value costs one call
        // at most.
        if (known && have + static_cast<std::size_t>(left) > maxSize)
            refuse_longer(pos, have + static_cast<std::size_t>(left), maxSize, true);
        // left counts the whole rest, so only up to room bytes landed; with no total reported the
        // piece is taken as full.
        const std::size_t got = known ? std::min(static_cast<std::size_t>(left), room) : room;
        have += got;
        // SQL_SUCCESS_WITH_INFO says the piece filled the buffer and more
        // may follow; anything else ends the value.
        if (rc != SQL_SUCCESS_WITH_INFO) break;
        // With no total reported, only what has been read so far can be checked, after each full
        // piece.
        if (!known && have > maxSize) refuse_longer(pos, have, maxSize, false);
        // Next room is the exact rest when known; otherwise max(room, have) at least doubles the
        // buffer: 4096, 8192, 16384 bytes in all.
        room = known && static_cast<std::size_t>(left) > got ? static_cast<std::size_t>(left) - got
                                                              : std::max(room, have);
    }
    gate::SetOdbcLengthIndicator(*this, pos, static_cast<SQLLEN>(have));
    // A zero-length value gives an empty BLOB without reading the buffer.
    if (have == 0)
        val = Poco::Data::BLOB();
    else
        val.assignRaw(bytes.data(), have);
    return true;
}

// With exact false the message says "or more", since size is only what was read so far.
void OdbcBinaryExtractor::refuse_longer(std::size_t pos, std::size_t size, std::size_t maxSize, bool exact) const {
    const std::string name = Poco::Data::ODBC::ODBCMetaColumn(handle_, pos).name();
    throw Poco::Data::DataException(fmt::format(
        "column {}: a binary value of {}{} bytes is longer than the session's maxFieldSize of {} bytes; raise the "
        "session's maxFieldSize to read it",
        name, size, exact ? "" : " or more", maxSize));
}

template <class T>
bool OdbcBinaryExtractor::extract_date(std::size_t pos, T& val, const char* what) {
    try {
        return Extractor::extract(pos, val);
    } catch (const Poco::LogicException&) {  // Date's InvalidArgument, DateTime's AssertionViolation
        RefuseUnheldValue(Poco::Data::ODBC::ODBCMetaColumn(handle_, pos).name(), what);
    }
}

bool OdbcBinaryExtractor::extract(std::size_t pos, std::string& val) {
    using Poco::Data::ODBC::Preparator;
    // Only a bound column held as char* is read here; any other way or type goes to the connector
    // unchanged.
    if (getDataExtraction() != Preparator::DE_BOUND || pos >= preparator_->columns() ||
        preparator_->at(pos).type() != typeid(char*))
        return Extractor::extract(pos, val);
    if (isNull(pos)) return false;
    // room_ grows to cover pos, and a 0 entry means the size has not been asked yet.
    if (room_.size() <= pos) room_.resize(pos + 1, 0);
    // Each column's buffer size is asked once and then kept for the life of the extractor.
    if (room_[pos] == 0) room_[pos] = preparator_->maxDataSize(pos);
    const char* text = Poco::AnyCast<char*>(preparator_->at(pos));
    // Capped at the buffer, then at the first NUL inside it: with room 20 and a reported 25, at
    // most 20 bytes are read, fewer if a terminator comes first.
    std::size_t size = std::min(preparator_->actualDataSize(pos), room_[pos]);
    size = strnlen(text, size);
    val.assign(text, size);
    return true;
}

bool OdbcBinaryExtractor::extract(std::size_t pos, Poco::Data::Date& val) {
    // Date and DateTime fail on the same values, so they share the message.
    return extract_date(pos, val, "the driver delivers a date with a day or month 0, which has no host date number");
}

bool OdbcBinaryExtractor::extract(std::size_t pos, Poco::DateTime& val) {
    return extract_date(pos, val, "the driver delivers a date with a day or month 0, which has no host date number");
}

bool OdbcBinaryExtractor::extract(std::size_t pos, Poco::Data::Time& val) {
    return extract_date(pos, val, "the driver delivers a time of 24 hours or more, which the connector cannot read");
}

}  // namespace dbi
