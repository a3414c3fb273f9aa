// Delivery into `@@` and `@meta` variables, and binder values back into
// host values, on rows held in memory.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Timespan.h>
#include <zorn.h>

#include "connector/values/column_type.h"
#include "fake_source.h"
#include "rendered.h"
#include "result/output_targets.h"
#include "test_host.h"

namespace dbi {
namespace {

using Poco::Dynamic::Var;
using test::FakeSource;
using test::Rendered;

// How the binder declares one output target. annotation names it in refusal messages, and isVector
// says it gathers every row. dataType is a column type constant, or -1 for a plain @@ target.
struct Declared {
    const char* annotation;
    int32_t isVector;
    int32_t dataType;
};

// As the binder declares them.
const Declared kI32{"@@i32", 0, kInt32}, kI64{"@@i64", 0, kInt64}, kF64{"@@f64", 0, kDouble},
    kStr{"@@str", 0, kString}, kWstr{"@@wstr", 0, kWString}, kU8{"@@u8", 0, kUInt8}, kDateT{"@@date", 0, kDate},
    kTimeT{"@@time", 0, kTime}, kU64{"@@u64", 0, kUInt64}, kI32vec{"@@i32vec", 1, kInt32},
    kStrvec{"@@strvec", 1, kString}, kPlain{"@@", 0, -1}, kVec{"@@vec", 1, -1};

const std::string kKept = "i32:77";  // what every target holds before delivery

// id INT, name TEXT, score DOUBLE
FakeSource People(std::vector<FakeSource::Row> rows) {
    // The three columns are fixed so that cases vary only the rows; a fourth target therefore has
    // no column.
    return FakeSource({{"id", kInt32}, {"name", kString}, {"score", kDouble}}, std::move(rows));
}
const FakeSource::Row kAnn{Var(Poco::Int32(1)), Var(std::string("ann")), Var(2.5)};
// A row whose name cell is an empty Var, which stands for NULL in the nil and zero cases.
const FakeSource::Row kNoName{Var(Poco::Int32(2)), Var(), Var(3.0)};

// Fixture that builds targets over host variables and reads them back rendered.
class OutputTargets_ : public test::HostTest {
protected:
    // Targets on the variables of a fresh frame, each holding 77.
    OutputTargets Targets(const std::vector<Declared>& declared, bool singleRowInto) {
        OutputTargets targets;
        targets.singleRowInto = singleRowInto;
        // One frame slot per declared target. Slot i is both target i's variable and its
        // placeholder position.
        host().pushFrame(static_cast<int32_t>(declared.size()));
        for (std::size_t i = 0; i < declared.size(); ++i) {
            const auto slot = static_cast<int32_t>(i);
            Zorn_SetInt(host().context(), host().var(slot), 77);
            // The variable is addressed by slot and frame base, so it still resolves to this frame
            // if another frame is pushed later.
            targets.into.push_back(IntoTarget{VariableRef{slot, host().frameBase()},
                                              Placeholder{slot, declared[i].isVector, declared[i].dataType, 0},
                                              declared[i].annotation});
        }
        return targets;
    }

    // Renders each target's variable in declaration order, whether or not delivery reached it.
    std::vector<std::string> Held(const OutputTargets& targets) {
        std::vector<std::string> held;
        for (const IntoTarget& t : targets.into) held.push_back(Rendered(VariableOf(host().context(), t.variable)));
        return held;
    }

    std::vector<std::string> Delivered(const OutputTargets& targets, FakeSource source,
                                       const ResultSettings& settings = ResultSettings()) {
        DeliverIntoTargets(host().context(), targets, source, settings);
        return Held(targets);
    }
};

// One delivery case: the mode, the declared targets, the rows, and each target's rendering
// afterwards.
struct DeliveryCase {
    const char* what;
    bool singleRowInto;
    std::vector<Declared> targets;
    std::vector<FakeSource::Row> rows;
    std::vector<std::string> expected;
};

TEST_F(OutputTargets_, RowsReachTheTargetsByModeAndRowCount) {
    // With no rows every target keeps 77 in both modes. In the conversion case @@i32 takes the
    // score 2.5 as 2. Among placeholders a typed scalar keeps the column's type, so 2.5 stays
    // real. With two rows a typed @@str still gets an array of the id column's integers, while a
    // typed vector among placeholders converts its one cell.
    const std::vector<DeliveryCase> cases = {
        // Typed targets: a scalar takes the one row, a vector every row.
        {"typed scalars, one row", true, {kI32, kStr}, {kAnn}, {"i32:1", "str:\"ann\""}},
        {"typed scalars, no rows", true, {kI32, kStr}, {}, {kKept, kKept}},
        {"typed scalar, NULL cell", true, {kI32, kStr}, {kNoName}, {"i32:2", "nil"}},
        {"typed vectors, two rows", true, {kI32vec, kStrvec}, {kAnn, kNoName},
         {"{0: i32:1, 1: i32:2}", "{0: str:\"ann\", 1: nil}"}},
        {"typed vectors, one row", true, {kI32vec, kStrvec}, {kAnn}, {"{0: i32:1}", "{0: str:\"ann\"}"}},
        {"typed vectors, no rows", true, {kI32vec, kStrvec}, {}, {kKept, kKept}},
        {"typed scalar beside a vector", true, {kI32vec, kStr}, {kAnn}, {"{0: i32:1}", "str:\"ann\""}},
        // The declared type decides, not the column's.
        {"converted to the declared type", true, {kStr, kWstr, kI32}, {kAnn}, {"str:\"1\"", "wstr:\"ann\"", "i32:2"}},
        {"integer column as f64 and i64", true, {kF64, kI64}, {{Var(Poco::Int32(7)), Var(Poco::Int64(1) << 40)}},
         {"real:7", "i64:1099511627776"}},
        // Plain `@@` targets: one row gives scalars, several give arrays.
        {"placeholders, one row", false, {kPlain, kVec}, {kAnn}, {"i32:1", "{0: str:\"ann\"}"}},
        {"placeholders, two rows", false, {kPlain, kVec}, {kAnn, kNoName},
         {"{0: i32:1, 1: i32:2}", "{0: str:\"ann\", 1: nil}"}},
        {"placeholders, no rows", false, {kPlain, kVec}, {}, {kKept, kKept}},
        {"placeholders, NULL cell of one row", false, {kPlain, kVec}, {kNoName}, {"i32:2", "nil"}},
        {"a typed vector among placeholders converts its one cell", false, {kStrvec, kVec}, {kAnn},
         {"{0: str:\"1\"}", "{0: str:\"ann\"}"}},
        {"a typed scalar among placeholders keeps the column's type", false, {kPlain, kPlain, kI32}, {kAnn},
         {"i32:1", "str:\"ann\"", "real:2.5"}},
        {"typed targets among placeholders, two rows, columns' types", false, {kStr, kPlain}, {kAnn, kNoName},
         {"{0: i32:1, 1: i32:2}", "{0: str:\"ann\", 1: nil}"}},
    };
    // Each case builds fresh targets in a new frame, so a value from one case never carries into
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputTargets targets = Targets(c.targets, c.singleRowInto);
        EXPECT_EQ(Delivered(targets, People(c.rows)), c.expected);
    }
}

// With nullAsNil false, a NULL becomes its column kind's zero, here empty text for the name
// column. This happens only inside arrays built from several rows; a one-row delivery of the same
// NULL still gives nil.
TEST_F(OutputTargets_, NullSettingAppliesToArraysOfSeveralRowsOnly) {
    ResultSettings zeros;
    zeros.nullAsNil = false;
    const OutputTargets several = Targets({kPlain, kVec}, false);
    EXPECT_EQ(Delivered(several, People({kAnn, kNoName}), zeros),
              (std::vector<std::string>{"{0: i32:1, 1: i32:2}", "{0: str:\"ann\", 1: str:\"\"}"}));
    const OutputTargets one = Targets({kPlain, kPlain}, false);
    EXPECT_EQ(Delivered(one, People({kNoName}), zeros), (std::vector<std::string>{"i32:2", "nil"}));
}

struct RefusalCase {
    const char* what;
    bool singleRowInto;
    std::vector<Declared> targets;
    std::vector<FakeSource::Row> rows;
    std::string message;
};

TEST_F(OutputTargets_, RefusalsNameTheTargetAndLeaveTheVariables) {
    // The message advises the vector form of the declared type when there is one, so @@i32 points
    // to @@i32vec. @@u8 has none, so it points to plain @@vec. The column count is checked before
    // the rows: four placeholders with no rows are still refused.
    const std::vector<RefusalCase> cases = {
        {"scalar offered several rows", true, {kI32, kStr}, {kAnn, kNoName, kAnn},
         "@@i32 target 1 receives one value but the statement returned 3 rows; use @@i32vec"},
        {"scalar without a vector form", true, {kI32vec, kU8}, {kAnn, kNoName},
         "@@u8 target 2 receives one value but the statement returned 2 rows; use @@vec"},
        {"typed target beyond the columns", true, {kI32, kStr, kF64, kI32}, {kAnn},
         "@@i32 target 4 has no column to receive: the statement returned 3 columns; give one target per column"},
        {"a type no target declares", true, {kI32, {"@@odd", 0, kUuid}}, {kAnn},
         "@@odd target 2 declares the type uuid, which no target can receive"},
        {"placeholder beyond the columns, even without rows", false, {kPlain, kPlain, kPlain, kVec}, {},
         "@@vec target 4 has no column to receive: the statement returned 3 columns; give one target per column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OutputTargets targets = Targets(c.targets, c.singleRowInto);
        FakeSource source = People(c.rows);
        try {
            DeliverIntoTargets(host().context(), targets, source, ResultSettings());
            ADD_FAILURE() << "not refused";
        } catch (const Poco::Data::DataException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // In each of these cases every variable still holds 77 after the refusal, earlier targets
        // included.
        EXPECT_EQ(Held(targets), std::vector<std::string>(c.targets.size(), kKept));
    }
}

TEST_F(OutputTargets_, ACellTheDeclaredTypeCannotHoldIsRefused) {
    // The one row is id 300, name 'ann', big the largest u64, and span -10 hours. Target n reads
    // column n, so a first @@u8 gets 300, past the u8 range, and a third @@u64 gets a value above
    // the largest host integer.
    const std::vector<std::pair<std::vector<Declared>, std::string>> cases = {
        {{kI32, kI32}, "@@i32 target 2 cannot take 'ann' as i32"},
        {{kU8}, "@@u8 target 1 cannot take '300' as u8"},
        {{kI32, kDateT}, "@@date target 2 cannot take 'ann' as date"},
        {{kI32, kStr, kU64}, "@@u64 target 3: the value 18446744073709551615 is above 9223372036854775807, the "
                             "largest host integer; select it as text, or declare the target @@str"},
    };
    for (const auto& [declared, start] : cases) {
        SCOPED_TRACE(start);
        const OutputTargets targets = Targets(declared, true);
        FakeSource source({{"id", kInt32}, {"name", kString}, {"big", kUInt64}, {"span", kTime}},
                          {{Var(Poco::Int32(300)), Var(std::string("ann")),
                            Var(std::numeric_limits<Poco::UInt64>::max()), Var(Poco::Timespan(0, -10, 0, 0, 0))}});
        try {
            DeliverIntoTargets(host().context(), targets, source, ResultSettings());
            ADD_FAILURE() << "not refused";
        } catch (const Poco::Data::DataException& e) {
            // Only the start of the message is compared: the target, and the cell it could not
            // take.
            EXPECT_EQ(e.message().substr(0, start.size()), start) << e.message();
        }
    }
}

// Plain targets convert by the column's type, with the refusals of every
// result: a value the host cannot hold names its column, never arrives as
// some other value (a year-0 date was 0.0, 1899-12-30).
TEST_F(OutputTargets_, PlainTargetsRefuseWhatTheHostCannotHold) {
    // Cells the host cannot hold: a year-0 date, and the largest u64.
    const FakeSource::Row unheld{Var(Poco::Data::Date(0, 1, 1)), Var(std::numeric_limits<Poco::UInt64>::max())};
    // Every mix of plain scalar or vector target, one or two rows, and which column holds the cell
    // the host cannot hold must be refused naming that column. The other cell is NULL.
    for (const Declared& target : {kPlain, kVec}) {
        for (std::size_t rows : {1, 2}) {
            for (std::size_t column : {0, 1}) {
                SCOPED_TRACE(std::string(target.annotation) + ", rows " + std::to_string(rows) + ", column " +
                             std::to_string(column));
                const OutputTargets targets = Targets({target, target}, false);
                FakeSource source({{"d", kDate}, {"u", kUInt64}},
                                  std::vector<FakeSource::Row>(rows, column == 0 ? FakeSource::Row{unheld[0], Var()}
                                                                                 : FakeSource::Row{Var(), unheld[1]}));
                try {
                    DeliverIntoTargets(host().context(), targets, source, ResultSettings());
                    ADD_FAILURE() << "delivered";
                } catch (const Poco::Data::DataException& e) {
                    // rfind from position 0 tests for a prefix: the message must start with the
                    // column's name.
                    EXPECT_EQ(e.message().rfind(column == 0 ? "column d: " : "column u: ", 0), 0u) << e.message();
                }
            }
        }
    }
}

// With no columns there is nothing to deliver, so even a declared @@i32 is not refused, and both
// targets keep 77.
TEST_F(OutputTargets_, AResultWithoutColumnsChangesNothing) {
    for (bool singleRowInto : {true, false}) {
        const OutputTargets targets = Targets({kI32, kPlain}, singleRowInto);
        EXPECT_EQ(Delivered(targets, FakeSource({}, {})), (std::vector<std::string>{kKept, kKept}));
    }
}

TEST_F(OutputTargets_, AGlobalNamedInsideAFunctionIsTheGlobal) {
    // Slot 1 of the globals holds 77 and slot 1 of a later function frame holds 55. The target
    // points at the globals' slot 1 by frame base.
    host().pushFrame(2);  // the script's globals
    const int32_t globals = host().frameBase();
    Zorn_SetInt(host().context(), host().var(1), 77);
    const int32_t outer = host().pushFrame(3);  // a function's locals
    Zorn_SetInt(host().context(), host().var(1), 55);
    OutputTargets targets;
    targets.into.push_back(IntoTarget{VariableRef{1, globals}, Placeholder{0, 0, kString, 0}, "@@str"});
    FakeSource source = People({kAnn});
    DeliverIntoTargets(host().context(), targets, source, ResultSettings());
    EXPECT_EQ(Rendered(host().var(1)), "i32:55") << "the function's own slot 1 is another variable";
    // Popping the function frame makes var(1) the global again, which now holds id 1 as text
    // through @@str.
    host().popFrame(outer);
    EXPECT_EQ(Rendered(host().var(1)), "str:\"1\"");
}

TEST_F(OutputTargets_, TypedTimesAndDatesAreWhatOutputParametersGive) {
    // @@date yields a day number and @@time yields text, whether the cell is a Date or Time or
    // text that reads as one; "2024-02-29" becomes 45351 like the Date. Spans keep their sign and
    // their hours past a day: 1 day 1 hour 30 minutes becomes "25:30:00".
    const OutputTargets targets = Targets({kDateT, kTimeT, kDateT, kTimeT, kTimeT, kTimeT}, true);
    FakeSource source({{"d", kDate}, {"t", kTime}, {"s", kString}, {"u", kString}, {"below", kTime}, {"over", kTime}},
                      {{Var(Poco::Data::Date(2024, 2, 29)), Var(Poco::Data::Time(10, 20, 30)),
                        Var(std::string("2024-02-29")), Var(std::string("10:20:30")),
                        Var(Poco::Timespan(0, -10, 0, 0, 0)), Var(Poco::Timespan(1, 1, 30, 0, 0))}});
    DeliverIntoTargets(host().context(), targets, source, ResultSettings());
    EXPECT_EQ(Held(targets), (std::vector<std::string>{"real:45351", "str:\"10:20:30\"", "real:45351",
                                                        "str:\"10:20:30\"", "str:\"-10:00:00\"", "str:\"25:30:00\""}));
}

// A declared target among placeholders takes the declared target's rules
// too: its time as text, a refusal naming the target.
TEST_F(OutputTargets_, ADeclaredVectorAmongPlaceholdersTakesTheTargetsRules) {
    // A declared vector among placeholders follows target rules, so its time arrives as text. The
    // plain target beside it follows column rules, so its refusal names column u.
    const Declared timevec{"@@timevec", 1, kTime}, u64vec{"@@u64vec", 1, kUInt64};
    const OutputTargets targets = Targets({timevec, kPlain}, false);
    FakeSource source({{"t", kTime}, {"u", kUInt64}},
                      {{Var(Poco::Data::Time(9, 5, 7)), Var(std::numeric_limits<Poco::UInt64>::max())}});
    try {
        DeliverIntoTargets(host().context(), targets, source, ResultSettings());
        ADD_FAILURE() << "delivered";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_EQ(e.message(), "column u: the value 18446744073709551615 is above 9223372036854775807, the largest "
                               "host integer; select it as text");
    }
    // The first target already holds its array even though the second target's cell was refused.
    EXPECT_EQ(Held(targets)[0], "{0: str:\"09:05:07\"}");
    // Declared alone, the u64 vector's refusal names the target and offers the @@str way out.
    const OutputTargets refused = Targets({u64vec}, false);
    FakeSource big({{"u", kUInt64}}, {{Var(std::numeric_limits<Poco::UInt64>::max())}});
    try {
        DeliverIntoTargets(host().context(), refused, big, ResultSettings());
        ADD_FAILURE() << "delivered";
    } catch (const Poco::Data::DataException& e) {
        EXPECT_EQ(e.message(), "@@u64vec target 1: the value 18446744073709551615 is above 9223372036854775807, the "
                               "largest host integer; select it as text, or declare the target @@str");
    }
}

TEST_F(OutputTargets_, TheDescriptionNamesAndTypesEveryColumn) {
    // Two slots: the first receives the description, and the second is set to 77 to show it is
    // left alone.
    host().pushFrame(2);
    OutputTargets targets;
    targets.meta = {VariableRef{0, host().frameBase()}, VariableRef{1, host().frameBase()}};
    Zorn_SetInt(host().context(), host().var(1), 77);
    ResultSettings lower;
    lower.caseMode = ResultSettings::Lower;
    const struct {
        ResultSettings settings;
        std::string expected;
    } cases[] = {
        {ResultSettings(), "{0: {0: str:\"id\", 1: str:\"i32\"}, 1: {0: str:\"Name\", 1: str:\"str\"}, "
                           "2: {0: str:\"at\", 1: str:\"datetime\"}}"},
        {lower, "{0: {0: str:\"ID\", 1: str:\"i32\"}, 1: {0: str:\"NAME\", 1: str:\"str\"}, "
                "2: {0: str:\"AT\", 1: str:\"datetime\"}}"},
    };
    for (const auto& c : cases) {
        FakeSource source({{"id", kInt32}, {"Name", kString}, {"at", kDateTime}}, {});
        // The description is a table with one entry per column, each a pair of name and type name
        // such as i32, str or datetime. With default settings the names keep the source's
        // spelling.
        DescribeColumns(host().context(), targets, source, c.settings);
        EXPECT_EQ(Rendered(host().var(0)), c.expected);
        EXPECT_EQ(Rendered(host().var(1)), kKept) << "only the first meta variable is described";
    }
}

// Copies a u16string's code units into POCO's UTF-16 string type.
Poco::UTF16String Wide(const std::u16string& s) {
    return Poco::UTF16String(reinterpret_cast<const Poco::UTF16Char*>(s.data()), s.size());
}

struct ValueCase {
    const char* what;
    BindValue value;
    std::string expected;
};

TEST_F(OutputTargets_, BinderValuesBecomeHostValues) {
    using Poco::Int8, Poco::Int16, Poco::Int32, Poco::Int64, Poco::UInt8, Poco::UInt16, Poco::UInt32, Poco::UInt64;
    const unsigned char bytes[] = {'a', 0, 'b'};
    // Refusal expectations hold only the middle of the message, because the catch adds the
    // "argument 2 (@x): " prefix and the "; bind it as @str" advice. Under parameter rules a time
    // arrives as text, and the date 1899-12-30 is day 0.
    const std::vector<ValueCase> cases = {
        {"i8", Int8(-5), "i32:-5"},
        {"i16", Int16(-300), "i32:-300"},
        {"u8", UInt8(200), "i32:200"},
        {"u16", UInt16(65535), "i32:65535"},
        {"u32 that fits", UInt32(5), "i32:5"},
        {"u32 above 2^31-1", UInt32(4000000000u), "i64:4000000000"},
        {"i64", Int64(-5), "i64:-5"},
        {"u64 that fits", UInt64(5), "i64:5"},
        {"u64 above 2^63-1", UInt64(1) << 63,
         "the value 9223372036854775808 is above 9223372036854775807, the largest host integer"},
        {"f32", 1.5f, "real:1.5"},
        {"f64", 2.25, "real:2.25"},
        {"narrow string keeps NUL bytes", std::string("a\0b", 3), std::string("str:\"a\0b\"", 9)},
        {"wide string", Wide(u"w\u4E2D"), "wstr:\"w\\u4E2D\""},
        {"i32 vector", std::vector<Int32>{1, -2}, "{0: i32:1, 1: i32:-2}"},
        {"u32 vector above 2^31-1", std::vector<UInt32>{4000000000u}, "{0: i64:4000000000}"},
        {"i64 vector", std::vector<Int64>{Int64(1) << 40}, "{0: i64:1099511627776}"},
        {"f64 vector", std::vector<double>{0.5}, "{0: real:0.5}"},
        {"string vector keeps NUL bytes", std::vector<std::string>{std::string("a\0b", 3), ""},
         std::string("{0: str:\"a\0b\", 1: str:\"\"}", 25)},
        {"empty vector", std::vector<Int32>{}, "{}"},
        {"blob", Blob(bytes, 3), std::string("bin:\"a\0b\"", 9)},
        {"date", Poco::Data::Date(2024, 2, 29), "real:45351"},
        {"time", Poco::Data::Time(9, 8, 7), "str:\"09:08:07\""},
        {"date-time", Poco::DateTime(2024, 2, 29, 12, 0, 0), "real:45351.5"},
        {"date vector", std::vector<Poco::Data::Date>{Poco::Data::Date(1899, 12, 30)}, "{0: real:0}"},
        {"dynamic i64 beyond 32 bits", Var(Int64(5000000000)), "i64:5000000000"},
        {"dynamic i64 that fits 32 bits", Var(Int64(-7)), "i64:-7"},
        {"dynamic u16", Var(UInt16(7)), "i32:7"},
        {"dynamic u64 above 2^63-1", Var(UInt64(1) << 63),
         "the value 9223372036854775808 is above 9223372036854775807, the largest host integer"},
        {"date of year 0", Poco::Data::Date(0, 1, 1),
         "the date 0000-01-01 is outside the years 1 to 9999 that a host date number holds"},
        {"dynamic bool", Var(true), "i32:1"},
        {"dynamic string", Var(std::string("x")), "str:\"x\""},
        {"dynamic real", Var(2.5), "real:2.5"},
        {"dynamic date", Var(Poco::Data::Date(2024, 2, 29)), "real:45351"},
        {"dynamic date-time", Var(Poco::DateTime(2024, 2, 29, 6, 0, 0)), "real:45351.25"},
        {"dynamic empty is NULL", Var(), "nil"},
        {"a placeholder is no value", Placeholder{}, kKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A default Placeholder binds no value, so the destination keeps 77 and nothing is
        // refused.
        TObject* dest = host().integer(77);
        try {
            BinderValueToHost(host().context(), dest, c.value, HostValueRules::Parameter("argument 2 (@x)"));
            EXPECT_EQ(Rendered(dest), c.expected);
        } catch (const Poco::Data::DataException& e) {
            EXPECT_EQ(e.message(), "argument 2 (@x): " + c.expected + "; bind it as @str");
            // A refused value also leaves the destination at 77.
            EXPECT_EQ(Rendered(dest), kKept);
        }
    }
}

}  // namespace
}  // namespace dbi
