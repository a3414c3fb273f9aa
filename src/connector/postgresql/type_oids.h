// Type OIDs of PostgreSQL's built-in types (the server's pg_type.h).
#pragma once

#include <libpq-fe.h>

namespace dbi::pg_oid {

enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kDate = 1082, kTime = 1083, kTimestamp = 1114,
    kTimestampTz = 1184, kNumeric = 1700, kUuid = 2950,
};

}  // namespace dbi::pg_oid
