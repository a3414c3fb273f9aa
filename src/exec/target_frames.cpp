/*
 * Records, at preparation, the frame serial of each output target that lives in a function's
 * frame, and at execution throws unless each such frame still shows that serial on the context.
 * Targets are stamped in the order into, @meta, @result, so Check names the first stale one in
 * that order.
 */
#include "exec/target_frames.h"

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

namespace dbi {
namespace {

// The outermost frame holds the globals and lives as long as the script.
constexpr int32_t kGlobalsBase = 0;

}  // namespace

TargetFrames::TargetFrames(ZContext* ctx, const OutputTargets& targets) {
    for (const IntoTarget& target : targets.into) stamp(ctx, target.variable, target.annotation);
    for (const VariableRef& var : targets.meta) stamp(ctx, var, "@meta");
    for (const VariableRef& var : targets.result) stamp(ctx, var, "@result");
}

void TargetFrames::stamp(ZContext* ctx, const VariableRef& var, std::string annotation) {
    // Nothing is recorded for a null context, a negative slot or a global in frame 0, so such
    // targets are never checked.
    if (ctx == nullptr || var.slot < 0 || var.frameBase == kGlobalsBase) return;
    locals_.push_back(Local{var.frameBase, Zorn_FrameSerial(ctx, var.frameBase), std::move(annotation)});
}

void TargetFrames::Check(ZContext* ctx) const {
    for (const Local& local : locals_) {
        // A stored serial of 0 or a null context always fails the check.
        if (ctx != nullptr && local.serial != 0 && Zorn_FrameSerial(ctx, local.frameBase) == local.serial) continue;
        throw Poco::Data::DataException(fmt::format(
            "the {} target of this prepared statement is a local variable of a function call that is no longer "
            "running here (the call ended, or this is another call or another thread), so nothing was executed; "
            "name a global variable as the target, or prepare the statement in the call that executes it",
            local.annotation));
    }
}

}  // namespace dbi
