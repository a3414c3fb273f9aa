#include "connector/per_row_count.h"

#include <Poco/Data/AbstractBinding.h>

#include "connector/poco_gate.h"

namespace dbi {
namespace {

// Stands in for the statement's first binding and passes everything on to
// it; the connector binds it first for every row.
class CountingBinding : public Poco::Data::AbstractBinding, public PerRowCount {
public:
    CountingBinding(Poco::Data::AbstractBinding::Ptr inner, Poco::Data::StatementImpl& impl)
        : AbstractBinding(inner->name(), static_cast<Direction>(inner->getDirection())), inner_(inner), impl_(impl) {}

    void Restart() override {
        rowsBound_ = 0;
        earlier_ = 0;
    }
    std::size_t EarlierRows() const override { return earlier_; }

    std::size_t numOfColumnsHandled() const override { return inner_->numOfColumnsHandled(); }
    std::size_t numOfRowsHandled() const override { return inner_->numOfRowsHandled(); }
    bool canBind() const override { return inner_->canBind(); }
    void reset() override { inner_->reset(); }

    void bind(std::size_t pos) override {
        // A query's rows are counted as they are read, not here.
        if (rowsBound_++ > 0 && gate::ColumnsReturnedOf(impl_) == 0) earlier_ += gate::AffectedRowsOf(impl_);
        inner_->setBinder(getBinder());
        inner_->bind(pos);
    }

private:
    Poco::Data::AbstractBinding::Ptr inner_;
    Poco::Data::StatementImpl& impl_;  // owns this binding
    std::size_t rowsBound_ = 0;
    std::size_t earlier_ = 0;
};

}  // namespace

PerRowCount* PerRowCount::Attach(Poco::Data::StatementImpl& impl, Backend backend) {
    if (backend != Backend::PostgreSQL && backend != Backend::MySQL) return nullptr;
    Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(impl);
    if (bindings.empty()) return nullptr;
    Poco::Data::AbstractBinding::Ptr& first = bindings.front();
    if (auto* counting = dynamic_cast<CountingBinding*>(first.get())) return counting;
    if (first->isBulk() || first->numOfRowsHandled() <= 1) return nullptr;
    auto* counting = new CountingBinding(first, impl);
    first = counting;
    return counting;
}

}  // namespace dbi
