// The file form of message boxes (BRELT_MESSAGE_BOX_LOG, see message_box.h):
// writing one record and reading a whole file back.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace platform {

inline constexpr const char kMessageBoxLogVariable[] = "BRELT_MESSAGE_BOX_LOG";
inline constexpr const char kMessageBoxAnswerVariable[] = "BRELT_MESSAGE_BOX_ANSWER";

// One record, line feed included.
std::string FormatMessageBoxRecord(const MessageBoxRecord& record);

// Appends one record to the file in a single write. Returns false when the
// file cannot be opened or written.
bool AppendMessageBoxRecord(const std::string& path, const MessageBoxRecord& record);

// Every record of a log file in order; a missing file has none. Lines that
// are not records are skipped.
std::vector<MessageBoxRecord> ReadMessageBoxLog(const std::string& path);

}  // namespace platform
