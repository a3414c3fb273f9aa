// Texts longer than the 255 bytes ODBC drivers give their character types,
// bound every way the connector binds texts (a single value, a list row by
// row or as one array, a list holding NULLs, narrow and wide) and read back
// byte for byte, row for row.
#include <optional>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Nullable.h>
#include <Poco/UnicodeConverter.h>
#include <gtest/gtest.h>

#include "connector/statement/exact_binding.h"
#include "connector/statement/execute.h"
#include "connector/statement/owned_bindings.h"
#include "exec/statement_text.h"
#include "result/record_set_source.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;

namespace dbi::test {
namespace {

using Text = std::optional<std::string>;  // nullopt: NULL

// One scenario: its texts are inserted in order under ids 1..n into `column`, and a nullopt entry
// stands for NULL, so only ways whose takesNull is set run a case that holds one.
struct LongTextCase {
    const char* name;
    const char* column;  // v: VARCHAR(6000); big: the backend's large text type
    std::vector<Text> texts;
};

// Concatenates `piece` `times` times, and a count of zero or less gives an empty string;
// Repeated(kEuro, 1700) gives 1700 × 3 = 5100 bytes.
std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Three UTF-8 bytes that make a single character, which lets the multibyte case have three times
// as many bytes as characters.
const std::string kEuro = "\xe2\x82\xac";

// Built once, on the first call, as a function-local static and returned by reference. The lengths
// sit just past 255 (256), well past it (5000) and, in the `big` column, past 65535 (70000), with
// an empty text and a NULL placed among long ones.
const std::vector<LongTextCase>& Cases() {
    static const std::vector<LongTextCase> cases = {
        {"one text of 256 bytes", "v", {std::string(256, 'x')}},
        {"one text of 5000 bytes", "v", {std::string(5000, 'y')}},
        {"short and long texts", "v", {std::string("short"), std::string(256, 'a'), std::string(), std::string(5000, 'b')}},
        {"a NULL beside a long text", "v", {std::nullopt, std::string(5000, 'n'), std::string("after")}},
        {"multibyte UTF-8 (5100 bytes, 1700 characters)", "v",
         {Repeated(kEuro, 1700), std::string("Gr\xc3\xbc\xc3\x9f" "e")}},
        {"70000 bytes, beyond the SQLite driver's 65535", "big", {std::string("s"), std::string(70000, 'z')}},
    };
    return cases;
}

// How the texts are handed to the connector layer.
enum class Way { Single, Rows, Array, NullableRows, WideSingle, WideRows, WideArray, WideNullableRows };

// takesNull marks the ways that can carry NULL, and bulk is passed as the binding's bulk flag; a
// bulk way is skipped when the connector lacks bulk_binding.
struct WayInfo {
    Way way;
    const char* name;
    bool takesNull;
    bool bulk;
};

// Each Way appears once; only the two NullableRows ways take NULL and only the two Array ways are
// bulk.
const std::vector<WayInfo> kWays = {
    {Way::Single, "one statement per text", false, false},
    {Way::Rows, "a list row by row", false, false},
    {Way::Array, "a list as one array", false, true},
    {Way::NullableRows, "a list holding NULLs", true, false},
    {Way::WideSingle, "wide, one statement per text", false, false},
    {Way::WideRows, "wide list row by row", false, false},
    {Way::WideArray, "wide list as one array", false, true},
    {Way::WideNullableRows, "wide list holding NULLs", true, false},
};

// UTF-8 to UTF-16 through Poco::UnicodeConverter; the 5100-byte multibyte text becomes 1700 UTF-16
// units.
Poco::UTF16String Wide(const std::string& utf8) {
    Poco::UTF16String wide;
    Poco::UnicodeConverter::convert(utf8, wide);
    return wide;
}

// True at the first nullopt; an empty list holds no NULL and gives false.
bool HasNull(const std::vector<Text>& texts) {
    for (const Text& t : texts)
        if (!t) return true;
    return false;
}

class LongTextBinding : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Read back as the plug-in's sessions read: piecewise, with room
        // for every text.
        try {
            // autoExtract off with a field limit of 1 << 20 = 1048576 bytes, far above the longest
            // text of 70000; a session that rejects either setting throws NotSupportedException,
            // which is ignored so the test still runs.
            session().setFeature("autoExtract", false);
            session().setProperty("maxFieldSize", std::size_t{1} << 20);
        } catch (const Poco::Data::NotSupportedException&) {
        }
        // MySQL's TEXT holds at most 65535 bytes, so the 70000-byte case needs MEDIUMTEXT there.
        const std::string big = dialect() == "mysql" ? "MEDIUMTEXT" : "TEXT";
        makeTable("dbi_long_texts", "id INTEGER, v VARCHAR(6000), big " + big);
    }

    std::string insertSql(const char* column) {
        return std::string("INSERT INTO dbi_long_texts (id, ") + column + ") VALUES (" + markers(2) + ")";
    }

    // Read as dbi_exec reads record sets.
    std::vector<Text> stored(const char* column) {
        // Ordered by id so that back[i] lines up with texts[i]; an empty Var is read as NULL
        // (nullopt).
        SessionUse in_use(shared());
        const std::string sql = std::string("SELECT ") + column + " FROM dbi_long_texts ORDER BY id";
        Poco::Data::Statement stmt = StatementText(in_use, sql, false).NewStatement(in_use);
        RunStatement(stmt, connector());
        Poco::Data::RecordSet rs(stmt);
        RecordSetSource source(rs);
        std::vector<Text> out;
        for (std::size_t row = 0; row < source.rowCount(); ++row) {
            const Poco::Dynamic::Var v = source.value(row, 0);
            out.push_back(v.isEmpty() ? Text() : Text(v.convert<std::string>()));
        }
        return out;
    }

    // Binds ids 1..n and the texts one way; returns the rows the
    // statements reported.
    std::size_t insert(const LongTextCase& c, const WayInfo& w) {
        // One statement per text, with the reported row counts summed. *c.texts[i] assumes no
        // NULL, which holds because both single ways have takesNull false and cases with a NULL
        // are skipped for them.
        if (w.way == Way::Single || w.way == Way::WideSingle) {
            std::size_t rows = 0;
            for (std::size_t i = 0; i < c.texts.size(); ++i) {
                Poco::Data::Statement stmt = newStatement();
                stmt << insertSql(c.column);
                AddOwnedValue(stmt, connector(), static_cast<int>(i + 1));
                if (w.way == Way::Single) {
                    AddOwnedValue(stmt, connector(), *c.texts[i]);
                } else {
                    BindExact(stmt, connector(), Wide(*c.texts[i]), "v");
                }
                rows += RunStatement(stmt, connector());
            }
            return rows;
        }
        // All five lists are filled on every call, though only one is bound. NULL becomes "" in
        // the plain lists, but those lists are bound only for cases without a NULL.
        std::vector<int> ids;
        std::vector<std::string> narrow;
        std::vector<Poco::UTF16String> wide;
        std::vector<Poco::Nullable<std::string>> narrowOrNull;
        std::vector<Poco::Nullable<Poco::UTF16String>> wideOrNull;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            const Text& t = c.texts[i];
            ids.push_back(static_cast<int>(i + 1));
            narrow.push_back(t.value_or(""));
            wide.push_back(Wide(t.value_or("")));
            narrowOrNull.push_back(t ? Poco::Nullable<std::string>(*t) : Poco::Nullable<std::string>());
            wideOrNull.push_back(t ? Poco::Nullable<Poco::UTF16String>(Wide(*t)) : Poco::Nullable<Poco::UTF16String>());
        }
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql(c.column);
        // The ids take the same bulk flag as the texts, so both go row by row or both as one
        // array.
        AddOwnedValues(stmt, connector(), ids, w.bulk);
        switch (w.way) {
        case Way::Rows:
        case Way::Array: {
            auto list = std::make_shared<const std::vector<std::string>>(narrow);
            AddListValues(stmt, connector(), list, *list, w.bulk);
            break;
        }
        case Way::NullableRows: AddOwnedRows(stmt, connector(), narrowOrNull); break;
        case Way::WideRows:
        case Way::WideArray: BindExact(stmt, connector(), wide, "v", w.bulk); break;
        case Way::WideNullableRows: BindExact(stmt, connector(), wideOrNull, "v"); break;
        // The single ways have already returned above.
        default: break;
        }
        return RunStatement(stmt, connector());
    }
};

// Every case meets every way except the skipped pairs; each pair starts from an emptied table. A
// Poco exception becomes one failure and the loop goes on, so the other pairs still report.
TEST_F(LongTextBinding, EveryTextArrivesWhole) {
    for (const LongTextCase& c : Cases()) {
        for (const WayInfo& w : kWays) {
            if (HasNull(c.texts) && !w.takesNull) continue;
            if (w.bulk && !connector().can.bulk_binding) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            run("DELETE FROM dbi_long_texts");
            std::size_t rows = 0;
            std::vector<Text> back;
            try {
                rows = insert(c, w);
                back = stored(c.column);
            } catch (const Poco::Exception& e) {
                ADD_FAILURE() << e.displayText();
                continue;
            }
            EXPECT_EQ(rows, c.texts.size());
            // ASSERT returns from the whole test body, so a wrong row count ends every remaining
            // pair, not just this one.
            ASSERT_EQ(back.size(), c.texts.size());
            for (std::size_t i = 0; i < back.size(); ++i) {
                EXPECT_EQ(back[i].has_value(), c.texts[i].has_value()) << "row " << i + 1;
                if (back[i] && c.texts[i]) {
                    EXPECT_EQ(back[i]->size(), c.texts[i]->size()) << "row " << i + 1;
                    // EXPECT_TRUE rather than EXPECT_EQ keeps the failure message from printing
                    // texts of up to 70000 bytes; the size check above already reports the
                    // lengths.
                    EXPECT_TRUE(*back[i] == *c.texts[i]) << "row " << i + 1 << " differs";
                }
            }
        }
    }
}

}  // namespace
}  // namespace dbi::test
