// The guard around a script function's database work.  Nothing thrown below
// a script function may cross into the host: data-access errors become a
// status and a message, and anything else is caught as well, so no failure
// leaves the host with an exception or a lock held (every lock of the
// plug-in is a scoped guard released during unwinding).
#pragma once

#include <exception>
#include <optional>
#include <string>

#include <Poco/Data/DataException.h>
#include <Poco/Exception.h>

namespace dbi {

struct Failure {
    int status;             // the error's code, or -1 when the code is 0
    std::string message;    // the error's message text
    bool data_access;       // false for errors outside the data layer's family
    bool not_connected = false;  // the data layer found the connection closed
};

// Status for a data-layer error: its code, or -1 when that code is 0.
inline int StatusOf(const Poco::Exception& e) { return e.code() != 0 ? e.code() : -1; }

// Runs work; returns the failure it raised, if any.
template <class Work>
std::optional<Failure> capture_failure(Work&& work) noexcept {
    try {
        work();
        return std::nullopt;
    } catch (const Poco::Data::NotConnectedException& e) {
        // Its message is whatever the thrower had at hand: for the data
        // layer's statements that is the whole connection string.
        return Failure{StatusOf(e), e.message().empty() ? e.displayText() : e.message(), true, true};
    } catch (const Poco::Exception& e) {
        return Failure{StatusOf(e), e.message().empty() ? e.displayText() : e.message(), true};
    } catch (const std::exception& e) {
        return Failure{-1, e.what(), false};
    } catch (...) {
        return Failure{-1, "unknown error", false};
    }
}

}  // namespace dbi
