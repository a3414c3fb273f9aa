#include "connector/statement/replace_bindings.h"

#include <typeinfo>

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

}  // namespace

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

    // A statement that ran resets its bindings through the binder its
    // compilation gave them before it runs again; the new ones take the
    // same (a statement not yet run gives them one when it compiles).
    for (std::size_t i = 0; i < keptBindings.size(); ++i) {
        if (Poco::Data::AbstractBinder::Ptr given = keptBindings[i]->getBinder()) freshBindings[i]->setBinder(given);
    }
    // Some bindings hand their values to the handle of the statement they
    // were made for, the fresh one, which goes when it does.
    for (Poco::Data::AbstractBinding::Ptr& binding : freshBindings)
        if (auto* native = dynamic_cast<NativeHandleBinding*>(binding.get())) native->retarget(kept);
    keptBindings = freshBindings;
    const gate::ExtractionLimits limits = gate::ExtractionLimitsOf(freshImpl);
    keptImpl.setExtractionLimit(limits.upper);
    keptImpl.setExtractionLimit(Poco::Data::Limit(static_cast<Poco::Data::Limit::SizeT>(limits.lower), false, true));
    if (keptImpl.getState() != Poco::Data::StatementImpl::ST_INITIALIZED) {
        // The next execution resets it: binding starts over with the new
        // values, and a paused statement starts from its first row.
        gate::MarkStatementDone(keptImpl);
        gate::ForgetSqliteLeftover(keptImpl);
    }
    return true;
}

}  // namespace dbi
