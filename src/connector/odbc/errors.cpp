/*
 * Turns the driver manager's diagnostic dumps into one-line text. OdbcDiagnostics splits a dump
 * into records, each with a SQLSTATE, a native code and the driver's message. OdbcReadableText
 * joins those records without repeats after whatever text came before the dump. OdbcConnectText
 * adds DSN advice when a record carries IM002. The remaining functions build the query time-out
 * message and look for fixed phrases that mark a statement timeout or a missing transaction.
 */
#include <algorithm>

#include <fmt/format.h>

#include <cctype>

#include "connector/odbc/odbc.h"

namespace dbi {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    // Both ends are trimmed on the view, so only one copy is made.
    return std::string(text);
}

// Newlines and runs of white space as single spaces.
std::string OneLine(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsSpace(c)) {
            // The flag is set only once something has been written. Leading white space is
            // therefore dropped, and trailing white space never adds a space because no character
            // follows it; "  a \n b " gives "a b".
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The value after `key` up to the end of its line, from `from` on.
std::string_view LineValue(std::string_view text, std::string_view key, std::size_t from, std::size_t& end) {
    // When the key is missing this returns empty and leaves `end` as it was.
    const std::size_t at = text.find(key, from);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    return text.substr(start, end - start);
}

}  // namespace

std::vector<OdbcDiagnostic> OdbcDiagnostics(std::string_view text) {
    std::vector<OdbcDiagnostic> found;
    std::size_t from = 0;
    for (;;) {
        std::size_t end = 0;
        const std::string_view state = LineValue(text, "SQLSTATE = ", from, end);
        // The loop stops at the first search that finds no SQLSTATE line or finds one with an
        // empty value.
        if (state.empty()) break;
        OdbcDiagnostic record;
        record.state = Trimmed(state);
        std::size_t codeEnd = end;
        // The native code is searched for from the end of the SQLSTATE line. If it is absent, the
        // message starts right after the SQLSTATE line.
        const std::string_view native = LineValue(text, "Native Error Code = ", end, codeEnd);
        record.native = Trimmed(native);
        // The driver's words run to the blank line that ends the record,
        // or to the next record's rule.
        const std::size_t start = native.empty() ? end : codeEnd;
        std::size_t stop = text.find("\n\n", start);
        const std::size_t rule = text.find("====", start);
        // The record ends at the earlier of a blank line and a "====" rule, or at the end of the
        // text when neither follows.
        if (rule != std::string_view::npos && (stop == std::string_view::npos || rule < stop)) stop = rule;
        if (stop == std::string_view::npos) stop = text.size();
        record.message = OneLine(text.substr(start, stop - start));
        found.push_back(std::move(record));
        // The next search starts where this record ended, so no record is read twice.
        from = stop;
    }
    return found;
}

std::string OdbcReadableText(const std::string& text) {
    const std::vector<OdbcDiagnostic> records = OdbcDiagnostics(text);
    // Text without records is returned as is when it is a single line, and flattened when it spans
    // several lines.
    if (records.empty()) return text.find('\n') != std::string::npos ? OneLine(text) : text;
    // What the plug-in said before the connector's dump ("row 3 ... : ").
    std::size_t dump = std::string::npos;
    // The dump starts at the earliest of the three markers. If none is found, substr(0, 0) leaves
    // the prefix empty.
    for (const char* start : {"ODBC Error:", "Connection:", "===="}) dump = std::min(dump, text.find(start));
    const std::string prefix = OneLine(text.substr(0, dump == std::string::npos ? 0 : dump));
    std::vector<std::string> said;
    for (const OdbcDiagnostic& record : records) {
        std::string one = fmt::format("{} (SQLSTATE {})", record.message, record.state);
        // Records with the same message and state are said once, in the order they first appear.
        if (std::find(said.begin(), said.end(), one) == said.end()) said.push_back(std::move(one));
    }
    std::string joined;
    for (const std::string& one : said) joined += (joined.empty() ? "" : "; ") + one;
    if (prefix.empty()) return joined;
    // Said as a sentence or ending in a colon, it runs straight on.
    return prefix + (prefix.back() == ':' || prefix.back() == '.' ? " " : ": ") + joined;
}

std::string OdbcConnectText(const std::string& text, const std::string& connectionString) {
    std::string readable = OdbcReadableText(text);
    for (const OdbcDiagnostic& record : OdbcDiagnostics(text)) {
        // Only the first record with IM002 leads to the DSN advice; its return ends the loop.
        if (record.state != "IM002") continue;
        std::string dsn = "the data source";
        std::string upper = connectionString;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The key is found in an upper-cased copy, so it is matched regardless of case. The value
        // is then cut from the original string, up to ';' or the end: "dsn=Sales;UID=x" gives the
        // DSN 'Sales'.
        const std::size_t at = upper.find("DSN=");
        if (at != std::string::npos) {
            const std::size_t end = connectionString.find(';', at);
            dsn = fmt::format("the DSN '{}'", connectionString.substr(at + 4, end == std::string::npos
                                                                                  ? std::string::npos
                                                                                  : end - at - 4));
        }
        return fmt::format("{} is not configured where the driver manager looks: add it to odbc.ini (the "
                           "variables ODBCINI and ODBCSYSINI name the files read; `odbcinst -q -s` lists the "
                           "DSNs found), or correct the name. The driver manager said: {}",
                           dsn, readable);
    }
    return readable;
}

std::string QueryTimeoutMessage(int seconds, const std::string& driverText) {
    return fmt::format("the statement was cancelled: it ran past the session's query time-out of {} s "
                       "(querytimeout; 0 lets it run to its end). {}",
                       seconds, driverText);
}

// These are case-sensitive substring tests on the driver's text.
bool OdbcSaysStoppedAtTimeout(const std::string& driverText) {
    return driverText.find("max_statement_time exceeded") != std::string::npos ||
           driverText.find("maximum statement execution time exceeded") != std::string::npos ||
           driverText.find("statement timeout") != std::string::npos;
}

bool OdbcSaysNoTransaction(const std::string& driverText) {
    return driverText.find("no transaction is active") != std::string::npos;
}

}  // namespace dbi
