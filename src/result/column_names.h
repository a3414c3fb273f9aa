// The keys of the row records: one per column, in column order.
//
// Each data-layer column name is converted between character sets (from the
// settings' source to target set when a target is given, otherwise from
// UTF-8 to GBK), folded to upper or lower case if asked (single-byte, classic
// locale), and made unique: the second column named ID becomes ID_1, the
// third ID_2.  Duplicates are found after folding, so with upper case the
// columns Id and ID give ID and ID_1.  Generated names are not themselves
// reserved: a later column really named ID_1 takes the same key.
#pragma once

#include <string>
#include <vector>

#include "result/result_settings.h"

namespace dbi {

// Character-set step only (the column description uses it on its own).
std::string ConvertColumnName(const std::string& name, const ResultSettings& settings);

// Case step only: 1 upper, 2 lower, anything else unchanged.
std::string FoldColumnName(std::string name, int caseMode);

std::vector<std::string> ColumnKeys(const std::vector<std::string>& names, const ResultSettings& settings);

}  // namespace dbi
