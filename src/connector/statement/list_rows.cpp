#include "connector/statement/list_rows.h"

namespace dbi {

ListRows::ListRows(Poco::Data::AbstractBindingVec& bindings, Poco::Data::AbstractBinder::Ptr binder)
    : bindings_(bindings), rows_(bindings.empty() ? 0 : bindings.front()->numOfRowsHandled()) {
    ownBinders_.reserve(bindings_.size());
    for (Poco::Data::AbstractBinding::Ptr& binding : bindings_) {
        ownBinders_.push_back(binding->getBinder());
        binding->setBinder(binder);
    }
    rewind();
}

ListRows::~ListRows() {
    try {
        rewind();
    } catch (...) {
        // A binding that cannot rewind is rewound by the data layer's next
        // execution, which resets every binding first.
    }
    // A statement not compiled yet has no binders: the data layer gives
    // them theirs when it compiles.
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        if (!ownBinders_[i].isNull()) bindings_[i]->setBinder(ownBinders_[i]);
}

void ListRows::bindNext() {
    std::size_t pos = 0;
    for (Poco::Data::AbstractBinding::Ptr& binding : bindings_) {
        if (!binding->canBind()) break;
        binding->bind(pos);
        pos += binding->numOfColumnsHandled();
    }
}

void ListRows::rewind() {
    for (Poco::Data::AbstractBinding::Ptr& binding : bindings_) binding->reset();
}

}  // namespace dbi
