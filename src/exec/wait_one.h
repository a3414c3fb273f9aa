// Waiting for one registered name and delivering its outcome into dest.
//
//   statement finished     [0, rows or count]  (current data set only)
//   statement failed       [1, message]        delivered once
//   statement time-out     [-1, "Statement timed out."]  stays registered
//   copy finished          [status, message] or [0, row count]
//   copy time-out          [-1, "timeout"]     stays registered
//   copy deferred          [-2, "deferred"]    stays registered
//   name unknown, or delivered meanwhile to another waiter: dest untouched
//
// timeoutMs absent: a statement is waited for without limit and a copy in
// slices until it is ready; -1 is no limit for a statement and a time-out
// already passed for a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <zorn.h>

namespace dbi {

void WaitOne(ZContext* ctx, const std::string& name, std::optional<int32_t> timeoutMs, TObject* dest);

}  // namespace dbi
