#include "connector/statement/replace_bindings.h"

#include <typeinfo>
#include <utility>

#include "connector/gate/poco_gate.h"

namespace dbi {
namespace {

bool BindAlike(const Poco::Data::AbstractBindingVec& a, const Poco::Data::AbstractBindingVec& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Poco::Data::AbstractBinding& x = *a[i];
        const Poco::Data::AbstractBinding& y = *b[i];
        if (typeid(x) != typeid(y) || x.numOfColumnsHandled() != y.numOfColumnsHandled() ||
            x.numOfRowsHandled() != y.numOfRowsHandled() || x.getDirection() != y.getDirection())
            return false;
    }
    return true;
}

// What the next execution of a statement whose bindings were replaced
// starts from: the binders its compilation gave the old ones (a statement
// that ran resets its bindings through them before it runs again; one not
// yet run gives them one when it compiles), and, when it has run, its
// first value and first row.
void settle_replaced(Poco::Data::StatementImpl& impl, const Poco::Data::AbstractBindingVec& old,
                     Poco::Data::AbstractBindingVec& now) {
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (Poco::Data::AbstractBinder::Ptr given = old[i]->getBinder()) now[i]->setBinder(given);
    }
    if (impl.getState() != Poco::Data::StatementImpl::ST_INITIALIZED) {
        gate::MarkStatementDone(impl);
        gate::ForgetSqliteLeftover(impl);
    }
}

void set_limits(Poco::Data::StatementImpl& impl, const gate::ExtractionLimits& limits) {
    impl.setExtractionLimit(limits.upper);
    impl.setExtractionLimit(Poco::Data::Limit(static_cast<Poco::Data::Limit::SizeT>(limits.lower), false, true));
}

}  // namespace

InPlace BindInPlace(Poco::Data::Statement& kept, const Connector& connector,
                    const std::function<void(Poco::Data::Statement&)>& attach) {
    if (connector.backend != Backend::SQLite) return InPlace::NotHere;
    Poco::Data::StatementImpl& impl = *gate::ImplOf(kept);
    Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(impl);
    if (bindings.empty()) return InPlace::NotHere;
    for (const Poco::Data::AbstractBinding::Ptr& binding : bindings)
        if (binding->isBulk()) return InPlace::NotHere;
    const gate::ExtractionLimits limits = gate::ExtractionLimitsOf(impl);
    Poco::Data::AbstractBindingVec old;
    old.swap(bindings);
    auto restore = [&] {
        bindings.swap(old);
        set_limits(impl, limits);
    };
    try {
        set_limits(impl, gate::ExtractionLimits{});
        attach(kept);
        if (!BindAlike(old, bindings)) {
            restore();
            return InPlace::NotAlike;
        }
    } catch (...) {
        restore();
        throw;
    }
    settle_replaced(impl, old, bindings);
    return InPlace::Bound;
}

bool ReplaceBindings(Poco::Data::Statement& kept, Poco::Data::Statement& fresh, const Connector& connector) {
    Poco::Data::StatementImpl& keptImpl = *gate::ImplOf(kept);
    Poco::Data::StatementImpl& freshImpl = *gate::ImplOf(fresh);
    Poco::Data::AbstractBindingVec& keptBindings = gate::BindingsOf(keptImpl);
    Poco::Data::AbstractBindingVec& freshBindings = gate::BindingsOf(freshImpl);
    if (!BindAlike(keptBindings, freshBindings)) return false;
    // ODBC's out and io parameters are bound to the handle of the statement
    // they were made for, with buffers of their own, and so are lists bound
    // as parameter arrays (the statement's binder keeps their buffers and
    // frees them with itself): they are not moved.
    if (connector.backend == Backend::ODBC)
        for (const Poco::Data::AbstractBinding::Ptr& binding : freshBindings)
            if (binding->getDirection() != Poco::Data::AbstractBinder::PD_IN || binding->isBulk()) return false;

    // Some bindings hand their values to the handle of the statement they
    // were made for, the fresh one, which goes when it does.
    for (Poco::Data::AbstractBinding::Ptr& binding : freshBindings)
        if (auto* native = dynamic_cast<NativeHandleBinding*>(binding.get())) native->retarget(kept);
    Poco::Data::AbstractBindingVec old = keptBindings;
    keptBindings = freshBindings;
    set_limits(keptImpl, gate::ExtractionLimitsOf(freshImpl));
    settle_replaced(keptImpl, old, keptBindings);
    return true;
}

}  // namespace dbi
