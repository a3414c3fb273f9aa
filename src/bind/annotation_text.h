// An annotation argument written back as the script wrote it, for messages:
// `@limt(3)`, `@i32("5")`, `@i32(<variable>) => ":id"`.  The host's trees
// carry slots, not variable names, so a variable shows as <variable>.
#pragma once

#include <string>

#include <zorn.h>

namespace dbi {

std::string WrittenAnnotation(const TObject& arg);

}  // namespace dbi
