/*
 * Binds text parameters to ODBC statements with SQLBindParameter directly, sizing each by its own
 * byte length rather than by what the driver describes. The public AddOdbcText and AddOdbcTexts
 * functions all reach add_texts, which builds a TextBinding on the statement's own handle and adds
 * it to the statement. The binding then either declares one column-wise array holding every
 * element, or declares the current element each time the statement asks it to bind a row. TextKind
 * picks the C and SQL types for narrow and UTF-16 texts, and text_of lets plain and Nullable
 * elements be read the same way.
 */
#include "connector/odbc/odbc.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include <sql.h>
#include <sqlext.h>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/DataException.h>
#include <Poco/Data/ODBC/Connector.h>
#include <Poco/Data/ODBC/ODBCException.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate.h"
#include "connector/statement/replace_bindings.h"

namespace dbi {
namespace {

// How a text of each kind is declared to the driver, as the binder does.
template <class Text>
struct TextKind;

template <>
struct TextKind<std::string> {
    static constexpr SQLSMALLINT kCType = SQL_C_CHAR;
    // Narrow texts go as SQL_LONGVARCHAR when POCO's ODBC connector reports strings bound to long
    // varchar, else as SQL_VARCHAR.
    static SQLSMALLINT SqlType() {
        return Poco::Data::ODBC::Connector::stringBoundToLongVarChar() ? SQL_LONGVARCHAR : SQL_VARCHAR;
    }
};

template <>
struct TextKind<Poco::UTF16String> {
    static constexpr SQLSMALLINT kCType = SQL_C_WCHAR;
    static SQLSMALLINT SqlType() { return SQL_WLONGVARCHAR; }
};

template <class Text>
const Text* text_of(const Text& value) {
    return &value;
}

template <class Text>
const Text* text_of(const Poco::Nullable<Text>& value) {
    return value.isNull() ? nullptr : &value.value();
}

template <class Text>
SQLLEN bytes_of(const Text& text) {
    // Bytes, not characters: a UTF-16 text of 3 units gives 6.
    return static_cast<SQLLEN>(text.size() * sizeof(typename Text::value_type));
}

// The statement's handle, which lives as long as the statement (and so as
// the binding).
SQLHSTMT handle_of(Poco::Data::Statement& stmt) {
    auto h = static_cast<SQLHSTMT>(gate::OdbcStatementHandleOf(*gate::ImplOf(stmt)));
    // Throws rather than binding to a null handle, so a binding never holds SQL_NULL_HSTMT.
    if (h == SQL_NULL_HSTMT) throw Poco::Data::BindingException("texts bound at their length need an ODBC statement");
    return h;
}

// Texts of kind Text from elements of type Element (Text, or Nullable<Text>).
template <class Text, class Element>
class TextBinding : public Poco::Data::AbstractBinding, public NativeHandleBinding {
public:
    // The binding keeps only a reference to values; owner keeps them alive. The bulk size is the
    // row count for an array binding and 0 for row by row.
    TextBinding(std::shared_ptr<const void> owner, const std::vector<Element>& values, SQLHSTMT h, bool bulk)
        : AbstractBinding("", PD_IN, bulk ? static_cast<Poco::UInt32>(values.size()) : 0),
          owner_(std::move(owner)),
          values_(values),
          h_(h) {
        if (values_.empty()) throw Poco::Data::BindingException("It is illegal to bind to an empty data collection");
    }

    std::size_t numOfColumnsHandled() const override { return 1; }
    std::size_t numOfRowsHandled() const override { return values_.size(); }
    // An array binding binds once for all rows; row by row it binds until each element has had a
    // turn, and reset() starts over for the next execution.
    bool canBind() const override { return isBulk() ? next_ == 0 : next_ < values_.size(); }
    void reset() override { next_ = 0; }
    // Moves the binding to another statement's handle; the buffers are declared on it again at the
    // next bind.
    void retarget(Poco::Data::Statement& to) override { h_ = handle_of(to); }

    void bind(std::size_t pos) override {
        if (isBulk()) {
            bindArray(pos);
            // Marking every row as bound makes canBind false after the single array bind.
            next_ = values_.size();
        } else {
            bindRow(pos, next_++);
        }
    }

private:
    using Unit = typename Text::value_type;

    void bindRow(std::size_t pos, std::size_t row) {
        const Text* text = text_of(values_[row]);
        // The indicator lives in a member because the driver reads it at execution, not during
        // this call.
        indicators_.assign(1, text != nullptr ? bytes_of(*text) : SQL_NULL_DATA);
        static const Unit kNone{};
        // A NULL still needs a non-null data pointer, so it points at one zero unit with a byte
        // length of 0.
        const Unit* data = text != nullptr ? text->data() : &kNone;
        const SQLLEN bytes = text != nullptr ? bytes_of(*text) : 0;
        declare(pos, const_cast<Unit*>(data), columnSize(text != nullptr ? text->size() : 0), bytes, row);
    }

    // Column-wise, each element in a slot as long as the longest.
    void bindArray(std::size_t pos) {
        // The slot starts at one unit, so a list of empty or NULL texts still gets a nonzero
        // stride. Example: narrow "ab" and "xyz" give slot 3, a 6-byte buffer and indicators 2 and
        // 3.
        SQLLEN slot = sizeof(Unit);
        for (const Element& value : values_)
            if (const Text* text = text_of(value)) slot = std::max(slot, bytes_of(*text));
        // Slots are zero-filled; the bytes after a shorter text stay outside its value because the
        // indicator gives its length.
        buffer_.assign(values_.size() * static_cast<std::size_t>(slot), '\0');
        indicators_.resize(values_.size());
        for (std::size_t row = 0; row < values_.size(); ++row) {
            const Text* text = text_of(values_[row]);
            indicators_[row] = text != nullptr ? bytes_of(*text) : SQL_NULL_DATA;
            if (text != nullptr)
                std::memcpy(buffer_.data() + row * static_cast<std::size_t>(slot), text->data(),
                            static_cast<std::size_t>(bytes_of(*text)));
        }
        // Column-wise binding with a parameter-set size equal to the element count lets this one
        // declaration feed every row.
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(h_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN),
                                          SQL_IS_UINTEGER)) ||
            !SQL_SUCCEEDED(SQLSetStmtAttr(h_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(values_.size()),
                                          SQL_IS_UINTEGER)))
            throw Poco::Data::ODBC::StatementException(h_, "SQLSetStmtAttr(SQL_ATTR_PARAMSET_SIZE)");
        // The column size is the slot in units, and the buffer length is the stride the driver
        // steps by from one row to the next.
        declare(pos, buffer_.data(), columnSize(static_cast<std::size_t>(slot) / sizeof(Unit)), slot, std::nullopt);
    }

    // A column size of 0 is refused by some drivers for an empty text.
    static SQLULEN columnSize(std::size_t units) { return std::max<SQLULEN>(units, 1); }

    void declare(std::size_t pos, void* data, SQLULEN size, SQLLEN bufferLength, std::optional<std::size_t> row) {
        // ODBC numbers parameters from 1 while pos counts from 0.
        const SQLRETURN rc = SQLBindParameter(h_, static_cast<SQLUSMALLINT>(pos + 1), SQL_PARAM_INPUT,
                                              TextKind<Text>::kCType, TextKind<Text>::SqlType(), size, 0, data,
                                              bufferLength, indicators_.data());
        if (!SQL_SUCCEEDED(rc)) {
            // A row bind names its 1-based row and byte length; an array bind names its element
            // count and slot width.
            const std::string what = row ? fmt::format("the text of row {} ({} bytes)", *row + 1, bufferLength)
                                         : fmt::format("{} texts of up to {} bytes", values_.size(), bufferLength);
            throw Poco::Data::ODBC::StatementException(
                h_, fmt::format("SQLBindParameter(parameter {}: {})", pos + 1, what));
        }
    }

    std::shared_ptr<const void> owner_;
    // A reference only: owner_ is what keeps the vector alive.
    const std::vector<Element>& values_;
    SQLHSTMT h_;
    std::size_t next_ = 0;
    // buffer_ and indicators_ must not change between declare and execution, since the driver
    // reads the declared addresses then.
    std::vector<char> buffer_;
    std::vector<SQLLEN> indicators_;
};

template <class Text, class Element>
void add_texts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner, const std::vector<Element>& values,
               bool bulk) {
    // If handle_of throws, nothing is added to the statement.
    stmt.addBind(new TextBinding<Text, Element>(std::move(owner), values, handle_of(stmt), bulk));
}

template <class Text>
void add_text(Poco::Data::Statement& stmt, Text value) {
    // The single text lives in a one-element vector the binding owns through owner, so it takes
    // the row-by-row path once.
    auto owned = std::make_shared<const std::vector<Text>>(1, std::move(value));
    add_texts<Text>(stmt, owned, *owned, false);
}

}  // namespace

void AddOdbcText(Poco::Data::Statement& stmt, std::string value) { add_text(stmt, std::move(value)); }
void AddOdbcText(Poco::Data::Statement& stmt, Poco::UTF16String value) { add_text(stmt, std::move(value)); }

void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<std::string>& values, bool bulk) {
    add_texts<std::string>(stmt, std::move(owner), values, bulk);
}

void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::UTF16String>& values, bool bulk) {
    add_texts<Poco::UTF16String>(stmt, std::move(owner), values, bulk);
}

void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::Nullable<std::string>>& values) {
    // Nullable lists always go row by row, whatever the session could do in bulk.
    add_texts<std::string>(stmt, std::move(owner), values, false);
}

void AddOdbcTexts(Poco::Data::Statement& stmt, std::shared_ptr<const void> owner,
                  const std::vector<Poco::Nullable<Poco::UTF16String>>& values) {
    add_texts<Poco::UTF16String>(stmt, std::move(owner), values, false);
}

}  // namespace dbi
