// A binding that hands the connector one row of a list at a time, for the
// lists the data layer's own bindings would send wrongly.  The list is not
// copied: `owner` keeps whatever holds it alive as long as the binding.
#pragma once

#include <memory>
#include <vector>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/DataException.h>

namespace dbi {

template <class Value>
class RowsBinding : public Poco::Data::AbstractBinding {
public:
    RowsBinding(std::shared_ptr<const void> owner, const std::vector<Value>& values)
        : owner_(std::move(owner)), values_(values) {
        if (values_.empty()) throw Poco::Data::BindingException("It is illegal to bind to an empty data collection");
    }

    std::size_t numOfColumnsHandled() const override { return 1; }
    std::size_t numOfRowsHandled() const override { return values_.size(); }
    bool canBind() const override { return next_ < values_.size(); }
    void reset() override { next_ = 0; }

    void bind(std::size_t pos) override {
        const std::size_t row = next_++;
        bindRow(pos, row, values_[row]);
    }

protected:
    // Binds values[row] at parameter pos (counting from 0).
    virtual void bindRow(std::size_t pos, std::size_t row, const Value& value) = 0;

private:
    std::shared_ptr<const void> owner_;
    const std::vector<Value>& values_;
    std::size_t next_ = 0;
};

}  // namespace dbi
