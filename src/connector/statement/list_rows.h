// The rows of a statement bound to lists, bound one at a time into a binder
// of the caller's choosing.
//
// POCO 1.11 runs such a statement once per row, binding each row into the
// connector's binder right before executing it.  A backend that sends many
// rows in one exchange binds them here instead, into a binder it owns, and
// reads each row's values from it in the form the connector would have sent
// them.  The bindings are left as they were found: their own binders back
// and their position at the first row, so the data layer can still run the
// statement its own way.
#pragma once

#include <cstddef>
#include <vector>

#include <Poco/Data/AbstractBinder.h>
#include <Poco/Data/AbstractBinding.h>

namespace dbi {

class ListRows {
public:
    ListRows(Poco::Data::AbstractBindingVec& bindings, Poco::Data::AbstractBinder::Ptr binder);
    ~ListRows();
    ListRows(const ListRows&) = delete;
    ListRows& operator=(const ListRows&) = delete;

    // The rows bound (every binding holds as many, checked before).
    std::size_t count() const { return rows_; }
    // Binds the next row's values into the binder.
    void bindNext();
    // Back to the first row.
    void rewind();

private:
    Poco::Data::AbstractBindingVec& bindings_;
    std::vector<Poco::Data::AbstractBinder::Ptr> ownBinders_;
    std::size_t rows_ = 0;
};

}  // namespace dbi
