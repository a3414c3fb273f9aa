// One whole copy, as dbi_copy, dbi_copy_raw and dbi_copy_async run it:
// the target's name checked, the table created when asked, the target
// probed, every value converted, then the rows written through the
// backend's bulk path.  Never throws: the outcome is in the CopyResult.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "copy/copy_data.h"
#include "copy/copy_records.h"
#include "exec/copy_wait.h"
#include "plugin/guard.h"
#include "session/session_record.h"

namespace dbi {

class SessionUse;

// One or two identifier parts ("table", "schema.table"), or up to
// `maxParts` ("catalog.schema.table"); throws Poco::Data::DataException
// (code -1) for any other name.
std::vector<std::string> SplitTableName(const std::string& name, std::size_t maxParts = 2);

// Takes the session into use for the whole copy.
void RunCopy(const SessionPtr& session, const std::string& table, const CopyData& data, const CopyContext& context,
             CopyResult& result) noexcept;
// With the session already in use (a background task holds it).
void RunCopy(SessionUse& use, const std::string& table, const CopyData& data, const CopyContext& context,
             CopyResult& result) noexcept;

// A failure as the copy reports it: the error's status and message.
void RecordCopyFailure(const Failure& failure, CopyResult& result) noexcept;

}  // namespace dbi
