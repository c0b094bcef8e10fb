// Writes and reads the message-box log that end-to-end tests use in place of
// real boxes, so that many processes can record their boxes in one file.
#include "platform/message_box_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace platform {
namespace {

// Turns each backslash, line feed, carriage return and tab into a two-character escape, so a field
// holds no raw tab or line feed. For example, a caption "a<TAB>b" is written as a, backslash, t,
// b.
std::string Escape(const std::string& in) {
  std::string out;
  for (char c : in) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses Escape. A backslash before any other character yields that character, so two
// backslashes give one, and a lone backslash at the end is kept as it is.
std::string Unescape(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 == in.size()) {
      out += in[i];
      continue;
    }
    switch (in[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += in[i];
    }
  }
  return out;
}

// Any value but kOkCancel is written as "ok", which ReadMessageBoxLog reads back as the default
// kOk.
const char* ButtonsName(MessageBoxButtons buttons) {
  return buttons == MessageBoxButtons::kOkCancel ? "okcancel" : "ok";
}

}  // namespace

std::string FormatMessageBoxRecord(const MessageBoxRecord& record) {
  return std::string(ButtonsName(record.buttons)) + '\t' + Escape(record.caption) + '\t' +
         Escape(record.text) + '\n';
}

bool AppendMessageBoxRecord(const std::string& path, const MessageBoxRecord& record) {
  const std::string line = FormatMessageBoxRecord(record);
  // O_CREAT makes the file on the first box, with mode 0644 before the umask.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // O_APPEND with one write keeps records of concurrent processes whole.
  ssize_t written = write(fd, line.data(), line.size());
  close(fd);
  // True only when the whole line went out in that one write.
  return written == static_cast<ssize_t>(line.size());
}

std::vector<MessageBoxRecord> ReadMessageBoxLog(const std::string& path) {
  std::vector<MessageBoxRecord> records;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Escaped fields hold no raw line feed, so each line is one record; binary mode keeps carriage
  // returns untranslated.
  while (std::getline(in, line)) {
    size_t first = line.find('\t');
    if (first == std::string::npos) continue;
    size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    MessageBoxRecord record;
    // The buttons field must be exactly "ok" or "okcancel"; any other line is skipped.
    std::string buttons = line.substr(0, first);
    if (buttons == "okcancel") {
      record.buttons = MessageBoxButtons::kOkCancel;
    } else if (buttons != "ok") {
      continue;
    }
    record.caption = Unescape(line.substr(first + 1, second - first - 1));
    // Text is the rest of the line after the second tab, so a raw tab there would stay in it.
    record.text = Unescape(line.substr(second + 1));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace platform
