// Which function call a prepared statement's targets belong to.
//
// A prepared statement keeps the `@@`, `@meta` and `@result` variables its
// annotations named, as slots relative to a frame; a later execution from
// another function, another call of the same function or another thread
// would write into whatever holds that slot then.  So each target that is
// a local of a function call is stamped with that call's identity (the
// kernel's frame serial, which no later call reuses), and is written only
// while the same call is running on the calling context.  Globals (the
// outermost frame) are always written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zorn.h>

#include "result/output_target_types.h"

namespace dbi {

class TargetFrames {
public:
    TargetFrames() = default;
    // The calls the targets' variables belong to, as ctx sees them now.
    TargetFrames(ZContext* ctx, const OutputTargets& targets);

    // Throws Poco::Data::DataException naming the first target whose call
    // is not running on ctx.
    void Check(ZContext* ctx) const;

private:
    struct Local {
        int32_t frameBase;
        uint64_t serial;
        std::string annotation;
    };
    void stamp(ZContext* ctx, const VariableRef& var, std::string annotation);

    std::vector<Local> locals_;
};

}  // namespace dbi
