// The values a statement's bindings refer to.  Result delivery fills and
// reads them too (output parameters, typed `@@` targets), so they live here,
// below the binder.
//
// A BindValue is kept behind a shared pointer: the binder's lists and the
// statement's bindings share it, and it lives until the statement is done.
// The alternative order is fixed (the binder's visitors switch on it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Types.h>
#include <Poco/UTFString.h>
#include <zorn.h>

#include "result/output_target_types.h"

namespace dbi {

// A host object the binder owns: its content and record are freed with it.
struct OwnedHostObject {
    TObject* object = nullptr;
};

using Blob = Poco::Data::BLOB;

using BindValue = std::variant<
    Poco::Int8, Poco::Int16, Poco::Int32, Poco::Int64,                                   // 0-3
    Poco::UInt8, Poco::UInt16, Poco::UInt32, Poco::UInt64,                               // 4-7
    float, double, std::string, Poco::UTF16String,                                       // 8-11
    Placeholder,                                                                         // 12
    std::vector<Poco::Int8>, std::vector<Poco::Int16>, std::vector<Poco::Int32>,         // 13-15
    std::vector<Poco::Int64>, std::vector<Poco::UInt8>, std::vector<Poco::UInt16>,       // 16-18
    std::vector<Poco::UInt32>, std::vector<Poco::UInt64>, std::vector<float>,            // 19-21
    std::vector<double>, std::vector<std::string>, std::vector<Poco::UTF16String>,       // 22-24
    Blob, std::vector<Blob>,                                                             // 25-26
    Poco::Data::Date, std::vector<Poco::Data::Date>,                                     // 27-28
    Poco::Data::Time, std::vector<Poco::Data::Time>,                                     // 29-30
    Poco::DateTime, std::vector<Poco::DateTime>,                                         // 31-32
    Poco::Dynamic::Var,                                                                  // 33
    OwnedHostObject>;                                                                    // 34

using BindValuePtr = std::shared_ptr<BindValue>;

}  // namespace dbi
