// A minimal zip writer: stored entries, local headers, a central directory,
// and Unix modes so that an entry can be a symbolic link.
#include "tests/support/zip_writer.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace brelt_test {
namespace {

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::string body, directory;
  for (const ZipEntry& entry : entries) {
    const uint32_t offset = static_cast<uint32_t>(body.size());
    const uint32_t crc = Crc32(entry.content);
    const uint32_t size = static_cast<uint32_t>(entry.content.size());
    auto common = [&](std::string& out) {
      Put16(out, 10);  // version needed
      Put16(out, entry.utf8_name ? 0x0800 : 0);  // flags: bit 11 for a UTF-8 name
      Put16(out, 0);   // stored
      Put16(out, 0);   // time
      Put16(out, 0x21);  // date 1980-01-01
      Put32(out, crc);
      Put32(out, size);
      Put32(out, size);
      Put16(out, static_cast<uint32_t>(entry.name.size()));
      Put16(out, 0);  // extra length
    };
    Put32(body, 0x04034b50);
    common(body);
    body += entry.name + entry.content;

    Put32(directory, 0x02014b50);
    Put16(directory, (3 << 8) | 20);  // made by Unix
    common(directory);
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    const uint32_t mode = entry.link ? 0120777 : 0100644;
    Put32(directory, mode << 16);
    Put32(directory, offset);
    directory += entry.name;
  }
  std::string end;
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put16(end, static_cast<uint32_t>(entries.size()));
  Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, static_cast<uint32_t>(body.size()));
  Put16(end, 0);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << body << directory << end;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace brelt_test
