/*
 * Maps a column type code to its short name by indexing a table in code order; negative and
 * out-of-range codes, 19 among them, give "unknown".
 */
#include "connector/values/column_type.h"

namespace dbi {

const char* column_type_name(int code) {
    static const char* const kNames[] = {"bool", "i8",  "u8",  "i16",  "u16",  "i32",  "u32",
                                         "i64",  "u64", "f32", "f64",  "str",  "wstr", "blob",
                                         "clob", "date", "time", "datetime", "uuid"};
    if (code < 0 || code >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) return "unknown";
    return kNames[code];
}

}  // namespace dbi
