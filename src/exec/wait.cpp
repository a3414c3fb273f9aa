// dbi_wait(name or table of names [, time-out in ms]): waits for work
// started by dbi_exec_async (or a background copy) and delivers it
// (WaitOne).  A table of names gives a table of results at the positions
// the names were visited in; an element that is no string gets
// [-1, "参数错误"].
#include <optional>

#include "exec/wait_one.h"
#include "plugin/functions.h"
#include "plugin/host_api.h"
#include "plugin/result_table.h"
#include "plugin/table_cursor.h"
#include "plugin/text.h"

namespace dbi {
namespace {

// "参数错误" (argument error), in the host's narrow code page.
const std::string& NotAName() {
    static const std::string text = utf8_to_local("\xE5\x8F\x82\xE6\x95\xB0\xE9\x94\x99\xE8\xAF\xAF");
    return text;
}

}  // namespace

int32_t dbi_wait(ZContext* ctx, TObject* argv, int32_t count, TObject* result) {
    Args args(argv, count);
    if (count < 1 || !(args.is_string(0) || args.is_table(0)) || !args.optional_number(1)) return 0;
    const std::optional<int32_t> timeout = args.has(1) ? std::optional<int32_t>(Zorn_AsInt(args.at(1))) : std::nullopt;
    if (args.is_string(0)) {
        WaitOne(ctx, host_text(args.at(0)), timeout, result);
        return 1;
    }
    ResultTable out(ctx, result);
    TableCursor cursor = TableCursor::open(args.at(0)->v.t, nullptr, nullptr);
    int32_t visit = 0;
    for (ZEntry* entry = cursor.next(); entry != nullptr; entry = cursor.next(), ++visit) {
        TObject* dest = Zorn_HashSetInt(ctx, out.table(), visit);
        const TObject* name = &entry->value;
        if (Zorn_StringCheckAll(name)) {
            WaitOne(ctx, host_text(name), timeout, dest);
        } else {
            ResultTable(ctx, dest).fail(-1, NotAName());
        }
    }
    cursor.close();
    return 1;
}

}  // namespace dbi
