// What dbi_wait knows of a copy running in the background: the copy work
// fills the record, sets its result and then makes its completion signal
// ready; dbi_wait waits on the signal and delivers the result.
//
// The copy work adds what it needs (its options, session, target table
// and data) beside these fields; WaitOne reads only `result` and `done`.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace dbi {

// The outcome of one copy, as dbi_copy reports it.
struct CopyResult {
    int32_t status = 0;
    std::string message;
    int64_t count = 0;
};

struct CopyWait {
    struct Args {
        CopyResult result;  // final once `done` is ready
        // Ready (value 1) once the copy has ended, successfully or not;
        // waitable any number of times, from any thread.
        std::shared_future<int32_t> done;
    };
    std::shared_ptr<Args> args;
};

}  // namespace dbi
