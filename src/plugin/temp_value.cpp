#include "plugin/temp_value.h"

#include <cstring>

namespace dbi {

void InitTemporary(TObject* value) {
    std::memset(value, 0, sizeof(TObject));
    value->type = ZT_NIL;
    value->len = 0;
    value->temp = 1;
}

void ReleaseTemporary(TObject* value) {
    if (value->temp != 1) return;
    const bool text = (value->type == ZT_STRING || value->type == ZT_WSTRING) && value->len != 0;
    const bool bytes = value->type == ZT_BINARY && value->len != 0 && value->v.p != nullptr;
    if (text || bytes) {
        Zorn_Free(value->v.p);
        value->v.p = nullptr;
    }
}

void TempValue::set_string(std::string_view text) {
    release();
    char* buffer = static_cast<char*>(Zorn_Malloc(text.size() + 1));
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    value_.type = ZT_STRING;
    value_.v.s = buffer;
    value_.len = static_cast<int32_t>(text.size() + 1);
}

void TempValue::set_wstring(std::u16string_view text) {
    release();
    auto* buffer = static_cast<uint16_t*>(Zorn_Malloc((text.size() + 1) * sizeof(uint16_t)));
    if (!text.empty()) std::memcpy(buffer, text.data(), text.size() * sizeof(uint16_t));
    buffer[text.size()] = 0;
    value_.type = ZT_WSTRING;
    value_.v.ws = buffer;
    value_.len = static_cast<int32_t>(text.size() + 1);
}

void TempValue::release() {
    // A string buffer the plug-in put here itself goes back through the
    // temporary rule; anything the host stored (an owned string, a string
    // object, a table, a handle) goes back through the host.
    const bool own_buffer =
        (value_.type == ZT_STRING || value_.type == ZT_WSTRING || value_.type == ZT_BINARY) && !(value_.hflags & ZF_OWNED);
    if (own_buffer)
        ReleaseTemporary(&value_);
    else
        Zorn_FreeObjectContent(&value_);
    InitTemporary(&value_);
}

}  // namespace dbi
