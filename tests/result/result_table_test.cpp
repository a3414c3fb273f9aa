// Row records of results delivered one after another on one thread: each
// is keyed and delivered by its own columns and settings, whatever result
// came before it (what one result's columns need is kept for the next).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <zorn.h>

#include "connector/values/column_type.h"
#include "fake_source.h"
#include "rendered.h"
#include "result/record_set_table.h"
#include "test_host.h"

namespace dbi {
namespace {

using Poco::Dynamic::Var;
using test::FakeSource;
using test::Rendered;

// Builds settings with only the case mode and the wide-text flag set; wide defaults to narrow
// text.
ResultSettings Settings(int caseMode, bool wide = false) {
    ResultSettings s;
    s.caseMode = caseMode;
    s.wide = wide;
    return s;
}

class ResultRows : public test::HostTest {
protected:
    // The first row of the result, each expected key with its value
    // ("key=rendered value"), or the refusal's message.
    std::string FirstRow(FakeSource source, const ResultSettings& settings, const std::vector<std::string>& keys) {
        // Pushes one variable for the result; the base is kept so popFrame can restore the stack
        // whether the conversion succeeds or is refused.
        const int32_t base = host().pushFrame(1);
        TObject* slot = host().var(0);
        std::string out;
        try {
            ResultToTable(host().context(), 0, source, slot, settings);
            // Row 0 of the result table. A key it lacks renders as "(none)", which shows a column
            // that was keyed under the wrong name.
            const TObject* row = Zorn_HashGetInt(slot->v.t, 0);
            for (const std::string& key : keys)
                out += key + "=" + Rendered(Zorn_HashGetSZString(row->v.t, key.c_str())) + " ";
        } catch (const Poco::Data::DataException& e) {
            // On a refusal the output holds only the message, dropping any partly built text.
            out = e.message();
        }
        // The slot's content is freed on both paths before the frame is popped.
        Zorn_FreeObjectContent(slot);
        host().popFrame(base);
        return out;
    }
};

TEST_F(ResultRows, EachResultHasItsOwnColumnsWhateverCameBefore) {
    // The largest UInt64, 18446744073709551615, is above 9223372036854775807, the largest host
    // integer, so its column is refused.
    const Var tooBig(std::numeric_limits<Poco::UInt64>::max());
    struct Step {
        const char* what;
        std::vector<FakeSource::Column> columns;
        FakeSource::Row row;
        ResultSettings settings;
        std::vector<std::string> keys;
        std::string expected;
    };
    // Steps run in order on one thread, and each one changes the case mode, the text width or the
    // columns. A key or kind left over from the step before would break the next step's expected
    // text. For the repeated "id", the second column is keyed "id_1", and its UInt64 7 fits,
    // arriving as i64:7.
    const Step steps[] = {
        {"first result", {{"id", kInt32}, {"name", kString}}, {Var(Poco::Int32(1)), Var(std::string("ann"))},
         Settings(ResultSettings::Unchanged), {"id", "name"}, "id=i32:1 name=str:\"ann\" "},
        {"same columns, upper case asked", {{"id", kInt32}, {"name", kString}},
         {Var(Poco::Int32(2)), Var(std::string("bo"))}, Settings(ResultSettings::Upper), {"ID", "NAME"},
         "ID=i32:2 NAME=str:\"bo\" "},
        {"same columns, wide text asked", {{"id", kInt32}, {"name", kString}},
         {Var(Poco::Int32(3)), Var(std::string("cy"))}, Settings(ResultSettings::Upper, true), {"ID", "NAME"},
         "ID=i32:3 NAME=wstr:\"cy\" "},
        {"another second column", {{"id", kInt32}, {"label", kString}},
         {Var(Poco::Int32(4)), Var(std::string("di"))}, Settings(ResultSettings::Upper, true), {"ID", "LABEL"},
         "ID=i32:4 LABEL=wstr:\"di\" "},
        {"a refusal names this result's column", {{"id", kInt32}, {"huge", kUInt64}},
         {Var(Poco::Int32(5)), tooBig}, Settings(ResultSettings::Upper, true), {},
         "column huge: the value 18446744073709551615 is above 9223372036854775807, the largest host integer; "
         "select it as text"},
        {"a column named twice", {{"id", kInt32}, {"id", kUInt64}}, {Var(Poco::Int32(6)), Var(Poco::UInt64(7))},
         Settings(ResultSettings::Unchanged), {"id", "id_1"}, "id=i32:6 id_1=i64:7 "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step builds a fresh one-row FakeSource, so only state kept between the calls can
        // leak into its result.
        EXPECT_EQ(FirstRow(FakeSource(step.columns, {step.row}), step.settings, step.keys), step.expected);
    }
}

}  // namespace
}  // namespace dbi
