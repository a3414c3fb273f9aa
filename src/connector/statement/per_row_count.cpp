#include "connector/statement/per_row_count.h"

#include <Poco/Data/AbstractBinding.h>

#include "connector/odbc/odbc.h"
#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

// Stands in for the statement's first binding and passes everything on to
// it; the connector binds it first for every row.
class CountingBinding : public Poco::Data::AbstractBinding, public PerRowCount {
public:
    CountingBinding(Poco::Data::AbstractBinding::Ptr inner, Poco::Data::StatementImpl& impl, Backend backend)
        : AbstractBinding(inner->name(), static_cast<Direction>(inner->getDirection())),
          inner_(inner),
          impl_(impl),
          backend_(backend) {}

    void Restart() override {
        rowsBound_ = 0;
        countedRows_ = 0;
        earlier_ = 0;
    }
    std::size_t Total(std::size_t executeCount) const override {
        // ODBC's own sum repeats the first row's count; every row was counted
        // (a query's rows are counted as they are read).
        if (backend_ == Backend::ODBC) return gate::ColumnsReturnedOf(impl_) == 0 ? earlier_ : executeCount;
        // SQLite's own count is the sum already.
        if (backend_ == Backend::SQLite) return executeCount;
        return earlier_ + executeCount;
    }
    std::optional<ListRowFailure> Failed() const override {
        // Each row runs right after it is bound.
        if (rowsBound_ == 0) return std::nullopt;
        return ListRowFailure{rowsBound_ - 1, inner_->numOfRowsHandled(), rowsBound_ - 1};
    }

    std::size_t numOfColumnsHandled() const override { return inner_->numOfColumnsHandled(); }
    std::size_t numOfRowsHandled() const override { return inner_->numOfRowsHandled(); }
    bool canBind() const override {
        // ODBC executes a row right after binding it and closes the cursor
        // (which clears the driver's count) before binding the next; the
        // data layer asks whether to go on in between.
        if (backend_ == Backend::ODBC && rowsBound_ > countedRows_) {
            countedRows_ = rowsBound_;
            earlier_ += OdbcRowCount(impl_).value_or(0);
        }
        return inner_->canBind();
    }
    void reset() override {
        // The inner binding resets its binder too, which it is otherwise
        // given only when it binds.
        inner_->setBinder(getBinder());
        inner_->reset();
    }

    void bind(std::size_t pos) override {
        // A query's rows are counted as they are read, not here.
        if (backend_ != Backend::ODBC && backend_ != Backend::SQLite && rowsBound_ > 0 &&
            gate::ColumnsReturnedOf(impl_) == 0)
            earlier_ += gate::AffectedRowsOf(impl_);
        ++rowsBound_;
        inner_->setBinder(getBinder());
        inner_->bind(pos);
    }

private:
    Poco::Data::AbstractBinding::Ptr inner_;
    Poco::Data::StatementImpl& impl_;  // owns this binding
    std::size_t rowsBound_ = 0;
    mutable std::size_t countedRows_ = 0;
    mutable std::size_t earlier_ = 0;
    Backend backend_;
};

}  // namespace

PerRowCount* PerRowCount::Attach(Poco::Data::StatementImpl& impl, Backend backend) {
    if (backend != Backend::PostgreSQL && backend != Backend::MySQL && backend != Backend::ODBC &&
        backend != Backend::SQLite)
        return nullptr;
    Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(impl);
    if (bindings.empty()) return nullptr;
    Poco::Data::AbstractBinding::Ptr& first = bindings.front();
    if (auto* counting = dynamic_cast<CountingBinding*>(first.get())) return counting;
    if (first->isBulk() || first->numOfRowsHandled() <= 1) return nullptr;
    auto* counting = new CountingBinding(first, impl, backend);
    first = counting;
    return counting;
}

}  // namespace dbi
