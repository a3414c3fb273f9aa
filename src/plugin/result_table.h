// The result record every script function writes: a host table whose key 0
// is the status and key 1 the payload or the error message.
#pragma once

#include <cstdint>
#include <string_view>

#include <zorn.h>

namespace dbi {

class ResultTable {
public:
    // Forces the result value to a table (room for 4) and keeps the table.
    // The result value must not be replaced while this writes through it.
    ResultTable(ZContext* ctx, TObject* result);

    ZTable* table() const { return table_; }
    ZContext* context() const { return ctx_; }

    void set_status(int32_t status);
    void set_integer(int32_t key, int32_t value);
    void set_text(const char* text);             // key 1, NUL-terminated
    void set_string(std::string_view text);      // key 1, explicit length
    void set_flag(bool flag);                    // key 1 := 0 or 1
    void set_handle(ZAny* handle);               // key 1
    // The element of a key, for payloads that are built in place.
    TObject* slot(int32_t key);

    // status and message together, the usual failure record
    void fail(int32_t status, std::string_view message) {
        set_status(status);
        set_string(message);
    }

private:
    ZContext* ctx_;
    ZTable* table_;
};

}  // namespace dbi
