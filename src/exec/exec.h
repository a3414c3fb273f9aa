// dbi_exec(session, sql, ...): runs one SQL text with parameters and
// annotations on a session, between the execution listeners, and answers
// [0, rows or affected count] (or several data sets) or [1, message].
#pragma once

#include <cstdint>

#include <zorn.h>

#include "session/registry.h"

namespace dbi {

// Prepares the text, binds the `count` extra arguments, executes, and
// delivers the result into slot or into the annotated variables.  Errors of
// the data layer and of the binder are thrown as Poco::Exception.
void ExecuteStatement(ZContext* ctx, const SessionPtr& session, const TObject* sqlArg, int32_t count,
                      const TObject* args, TObject* slot);

}  // namespace dbi
