// Host values the plug-in builds itself to hand to the host (arguments of a
// script callback, for one).  Such a record starts as nil with the temporary
// flag set; a string it carries lives in the host heap and is given back when
// the record is released.
#pragma once

#include <cstdint>
#include <string_view>

#include <zorn.h>

namespace dbi {

void InitTemporary(TObject* value);
// Returns the buffer of a temporary string, wide string or byte string.
void ReleaseTemporary(TObject* value);

class TempValue {
public:
    TempValue() { InitTemporary(&value_); }
    ~TempValue() { release(); }
    TempValue(const TempValue&) = delete;
    TempValue& operator=(const TempValue&) = delete;

    TObject* get() { return &value_; }
    void set_string(std::string_view text);      // narrow string, copied into the host heap
    void set_wstring(std::u16string_view text);  // wide string, copied into the host heap
    // Releases what the host may have stored, then the plug-in's own buffer.
    void release();

private:
    TObject value_;
};

}  // namespace dbi
