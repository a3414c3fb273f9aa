// Binary values read whole when an ODBC statement reads piecewise.
//
// With "autoExtract" off the connector reads each value with SQLGetData
// after the row is fetched.  POCO 1.11 does so for BLOBs with its generic
// fixed-size read (Extractor::extractManualImpl): one SQLGetData into the
// BLOB object itself with a buffer length of 0, which only learns the
// length, so every binary value arrives empty.  This extractor reads them
// in pieces into a growing buffer instead, and leaves every other value,
// and everything read from bound buffers, to the connector.
//
// It also names the column of a date, time or date-time the connector
// cannot make (MariaDB's dates with day or month 0, psqlODBC's 24:00:00),
// which the connector refuses with its bare "Invalid argument" or
// "Assertion violation", in both ways of reading.
#pragma once

#include <string>
#include <vector>

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Data/ODBC/Extractor.h>
#include <Poco/Data/ODBC/Preparator.h>
#include <Poco/TextEncoding.h>

namespace dbi {

class OdbcBinaryExtractor : public Poco::Data::ODBC::Extractor {
public:
    // The arguments of the connector's own extractor for the data set.
    OdbcBinaryExtractor(const Poco::Data::ODBC::StatementHandle& handle,
                        Poco::Data::ODBC::Preparator::Ptr preparator, Poco::TextEncoding::Ptr dbEncoding);

    using Extractor::extract;

    // NULL answers false with the length indicator isNull() reads set to
    // SQL_NULL_DATA; a value longer than the session's "maxFieldSize" is
    // refused, as the connector refuses long text.
    bool extract(std::size_t pos, Poco::Data::BLOB& val) override;

    // From a bound buffer, never past its room: POCO 1.11 measures the
    // text with strlen, and a driver that fills the buffer without a
    // terminator (MariaDB's, with a TIME read as text) has it read past
    // the buffer's end.
    bool extract(std::size_t pos, std::string& val) override;

    bool extract(std::size_t pos, Poco::Data::Date& val) override;
    bool extract(std::size_t pos, Poco::DateTime& val) override;
    bool extract(std::size_t pos, Poco::Data::Time& val) override;

private:
    // what: the value as the refusal describes it.
    template <class T>
    bool extract_date(std::size_t pos, T& val, const char* what);
    // size is the value's whole size when exact, else what was read so far.
    [[noreturn]] void refuse_longer(std::size_t pos, std::size_t size, std::size_t maxSize, bool exact) const;

    const Poco::Data::ODBC::StatementHandle& handle_;
    Poco::Data::ODBC::Preparator::Ptr preparator_;
    std::vector<std::size_t> room_;  // each bound text buffer's size, once asked; 0: not yet
};

}  // namespace dbi
