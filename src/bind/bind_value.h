// The values a statement's bindings refer to, and the result targets of
// `@@` annotations.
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

namespace dbi {

// Where one `@@` target's value comes from: column `column` of the result,
// converted to `dataType` (a column data type code, -1 for the column's own
// type); a vector target receives every row as an array.
struct Placeholder {
    int32_t column = 0;
    int32_t isVector = 0;
    int32_t dataType = -1;
    int32_t reserved = 0;
};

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

// A script variable named by an annotation: its slot and the frame base of
// the expression that named it, so that a global named inside a function is
// the global.
struct VariableRef {
    int32_t slot = -1;
    int32_t frameBase = 0;
};

// The live variable, or null when the host has none.
inline TObject* VariableOf(ZContext* ctx, const VariableRef& var) {
    if (ctx == nullptr || ctx->get_var == nullptr || var.slot < 0) return nullptr;
    return ctx->get_var(ctx, var.slot + var.frameBase - ctx->frame_base);
}

// One `@@` target: its variable, what it receives, and the annotation's name
// for messages ("@@i32").
struct IntoTarget {
    VariableRef variable;
    Placeholder what;
    std::string annotation;
};

// What the execution delivers into script variables besides its result.
struct OutputTargets {
    std::vector<IntoTarget> into;  // in declaration order
    bool singleRowInto = true;     // false once `@@` or `@@vec` was used
    std::vector<VariableRef> meta; // only the first receives the description
    std::vector<VariableRef> result;  // extra result sets, in order
};

}  // namespace dbi
