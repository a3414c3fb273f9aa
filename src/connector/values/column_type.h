// Column data type codes: the numbering of the data layer's
// Poco::Data::MetaColumn::ColumnDataType, 0 boolean to 19 unknown.
#pragma once

#include <Poco/Data/MetaColumn.h>

namespace dbi {

enum ColumnType : int {
    kBool = 0,
    kInt8 = 1,
    kUInt8 = 2,
    kInt16 = 3,
    kUInt16 = 4,
    kInt32 = 5,
    kUInt32 = 6,
    kInt64 = 7,
    kUInt64 = 8,
    kFloat = 9,
    kDouble = 10,
    kString = 11,
    kWString = 12,
    kBlob = 13,
    kClob = 14,
    kDate = 15,
    kTime = 16,
    kDateTime = 17,
    kUuid = 18,
    kUnknown = 19,
};

static_assert(static_cast<int>(Poco::Data::MetaColumn::FDT_UUID) == kUuid &&
                  static_cast<int>(Poco::Data::MetaColumn::FDT_UNKNOWN) == kUnknown,
              "column type codes follow MetaColumn::ColumnDataType");

// "bool", "i8", ... "uuid"; "unknown" for 19 and any other code.
const char* column_type_name(int code);

}  // namespace dbi
