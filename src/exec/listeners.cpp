#include "exec/listeners.h"

namespace dbi {

void RunListener(ZContext*, ListenerKind, const TObject*, const TObject*, TObject*) {}

}  // namespace dbi
