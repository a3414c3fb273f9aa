// A compact rendering of host values that shows each value's kind, so a
// table of expected results can say "i64:4000000000" and catch a value of
// the right number but the wrong kind.
#pragma once

#include <cstdio>
#include <string>

#include <zorn.h>

namespace dbi::test {

inline std::string Rendered(const TObject* v) {
    if (v == nullptr) return "(none)";
    switch (v->type) {
    case ZT_NIL: return "nil";
    case ZT_INT: return "i32:" + std::to_string(+v->v.i);
    case ZT_INT64: return "i64:" + std::to_string(+v->v.i64);
    case ZT_REAL: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "real:%.17g", +v->v.d);
        return buf;
    }
    case ZT_STRING: return "str:\"" + std::string(v->v.s, static_cast<std::size_t>(Zorn_StringLen(v))) + "\"";
    case ZT_BINARY: return "bin:\"" + std::string(static_cast<const char*>(v->v.p), static_cast<std::size_t>(+v->len)) + "\"";
    case ZT_WSTRING: {
        std::string out = "wstr:\"";
        const uint16_t* units = Zorn_AsWString(v);
        for (int32_t i = 0; i < Zorn_WStringLen(v); ++i) {
            char buf[12];
            if (units[i] < 0x80) {
                out += static_cast<char>(units[i]);
            } else {
                std::snprintf(buf, sizeof buf, "\\u%04X", units[i]);
                out += buf;
            }
        }
        return out + "\"";
    }
    case ZT_TABLE: {
        int32_t count = 0, lowest = 0, highest = -1;
        Zorn_HashGetBounds(v->v.t, &count, &lowest, &highest);
        std::string out = "{";
        for (int32_t k = lowest; k <= highest; ++k) {
            if (k != lowest) out += ", ";
            out += std::to_string(k) + ": " + Rendered(Zorn_HashGetInt(v->v.t, k));
        }
        return out + "}";
    }
    default: return "type " + std::to_string(+v->type);
    }
}

}  // namespace dbi::test
