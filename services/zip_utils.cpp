// The archive front end: the exact 7-Zip command lines of packing and
// unpacking, and the check that keeps an archive's entries inside the folder
// they are unpacked into.
#include "services/zip_utils.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "platform/regular_file.h"
#include "services/contained_name.h"
#include "services/path_encoding.h"
#include "services/sub_process.h"

namespace fs = std::filesystem;

namespace bx {
namespace {

const char kMissingSource[] = "sourceDir is not exists ...";

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A mode string such as "lrwxrwxrwx" ends the attributes of a symbolic link.
bool IsLinkAttributes(const std::string& attributes) {
  return attributes.size() >= 10 && attributes[attributes.size() - 10] == 'l';
}

struct ListedEntry {
  std::string path;
  bool link = false;
};

// Reads the technical listing of "7za l -slt". Returns false when a line after
// the archive's own header is not a "Name = value" line: an archiver that
// printed a line break of an entry name as it is would hide the rest of that
// name from the check. (The 7za of this system prints it as "_".) False too
// when the listing never reaches its entries (the line after the header comes
// also for an archive without entries): a listing that could not be read, or
// an archiver that printed nothing, shows no entry to check. False also when
// the last entry is not followed by its empty line: the listing was cut off
// (7za ends well when its output could not be written whole, as on a full
// disk), and the entries after the cut were never seen.
bool ParseListing(std::istream& listing, std::vector<ListedEntry>* entries) {
  std::string line;
  bool in_entries = false;
  bool entry_ended = true;
  while (std::getline(listing, line)) {
    if (!in_entries) {
      in_entries = line == "----------";
      continue;
    }
    entry_ended = line.empty();
    if (line.empty()) continue;
    size_t equals = line.find(" =");
    if (equals == std::string::npos || equals == 0) return false;
    std::string key = line.substr(0, equals);
    if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") !=
        std::string::npos) {
      return false;
    }
    std::string value = line.size() > equals + 3 ? line.substr(equals + 3) : std::string();
    if (key == "Path") entries->push_back({value});
    if (key == "Attributes" && !entries->empty()) entries->back().link = IsLinkAttributes(value);
  }
  return in_entries && entry_ended;
}

// The first entry that would land outside the output folder: an absolute
// name, a ".." step, or a name below an entry that is a symbolic link.
const ListedEntry* FindEscapingEntry(const std::vector<ListedEntry>& entries) {
  std::vector<std::string> links;
  for (const ListedEntry& entry : entries) {
    if (entry.link) links.push_back(entry.path + "/");
  }
  for (const ListedEntry& entry : entries) {
    if (LeavesItsFolder(entry.path)) return &entry;
    for (const std::string& link : links) {
      if (entry.path.compare(0, link.size(), link) == 0) return &entry;
    }
  }
  return nullptr;
}

// The first entry below `folder` that the archiver would open but cannot read
// as a file: a FIFO (the archiver waits for a writer for ever, deaf to
// SIGTERM), a socket or a device, or a link to one. One folder is open at a
// time, so that a tree deeper than the open-file limit is looked through too.
std::optional<fs::path> FindSpecialFile(const fs::path& folder) {
  std::vector<fs::path> folders{folder};
  while (!folders.empty()) {
    const fs::path listed = std::move(folders.back());
    folders.pop_back();
    for (const fs::directory_entry& entry :
         fs::directory_iterator(listed, fs::directory_options::skip_permission_denied)) {
      std::error_code error;
      if (fs::is_directory(entry.symlink_status(error))) {
        folders.push_back(entry.path());
        continue;
      }
      const fs::file_status status = fs::status(entry.path(), error);
      if (error) continue;  // a link that leads nowhere is the archiver's to report
      if (fs::is_fifo(status) || fs::is_socket(status) || fs::is_block_file(status) ||
          fs::is_character_file(status)) {
        return entry.path();
      }
    }
  }
  return std::nullopt;
}

// The archiver as it is started in the folder it packs or unpacks into: a path
// made absolute against this process's current folder, as a relative one
// would be read against that folder; a bare name stays, and the launcher
// looks it up on the search path, never in a folder.
fs::path ArchiverToRun(const fs::path& program) { return program.has_parent_path() ? fs::absolute(program) : program; }

// What the archiver wrote on its standard error, its lines joined by blanks.
std::string ArchiverMessage(const std::string& error_file) {
  constexpr size_t kMostBytes = 2000;
  std::ifstream errors(error_file, std::ios::binary);
  std::string message;
  for (std::string line; std::getline(errors, line) && message.size() < kMostBytes;) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (!message.empty()) message += ' ';
    message += line;
  }
  return message.substr(0, kMostBytes);
}

}  // namespace

fs::path ZipUtils::SevenZipPath() { return HelperProgramPath("7za"); }

bool ZipUtils::Compress(const fs::path& zip_path, const fs::path& source_dir) {
  try {
    if (!Exists(source_dir)) {
      ShowMessage(kMissingSource, kZipUtilsCaption);
      return false;
    }
    // Below a file lies nothing to pack: the archiver, asked for the files
    // below it, would end with an error code, which gives false without a box.
    if (!fs::is_directory(source_dir)) return false;
    if (const std::optional<fs::path> special = FindSpecialFile(source_dir)) {
      ShowMessage(special->string() + " is not a regular file and cannot be packed", kZipUtilsCaption);
      return false;
    }
    fs::path archive = zip_path;
    if (archive.empty()) archive = source_dir / "temp.zip";
    // The archiver runs inside the folder and packs "*" there: it reads "*"
    // and "?" anywhere in a pattern as wildcards, so a pattern that spelled
    // out a folder such as "why?" would also pack the folders beside it that
    // it matches. The archive's path is made absolute first, and so is the
    // archiver's (see ArchiverToRun): an archiver of the folder that is packed
    // must never run.
    SubProcess archiver(ArchiverToRun(SevenZipPath()), {"-y", "a", "-mcu=on", fs::absolute(archive).string(), "*"},
                        source_dir);
    return RunArchiver(archiver, "packing " + source_dir.string());
  } catch (const std::exception& e) {
    ShowMessage(e.what(), kZipUtilsCaption);
    return false;
  }
}

bool ZipUtils::Extract(const fs::path& output_dir, const fs::path& zip_path) {
  try {
    if (!Exists(zip_path)) {
      ShowMessage(kMissingSource, kZipUtilsCaption);
      return false;
    }
    const fs::path archive = fs::absolute(zip_path);
    const fs::path folder = output_dir.empty() ? archive.parent_path() : fs::absolute(output_dir);
    const fs::path program = ArchiverToRun(SevenZipPath());
    // The archive reaches the archiver as an open file, not by its path: 7-Zip
    // reads "*" and "?" in an archive's path as wildcards, and for a path that
    // holds one it looks through every folder on the way, takes up the
    // archives that the pattern also matches there, and fails when an entry
    // of such a folder goes while it looks (as the files of an unpacking
    // beside the archive do).
    // Both runs read the one file opened here: another archive put in its
    // place after its entries were looked at would be unpacked unchecked.
    // An archive that cannot be opened here is left to the archiver's
    // launch, which reports why.
    const platform::RegularFile opened = platform::OpenRegularFile(archive);
    const fs::path passed = opened.descriptor ? fs::path(platform::OpenedFileName(opened.descriptor)) : archive;
    if (!EntriesStayInside(program, archive, passed)) return false;
    // 7-Zip puts the archive's name in place of a "*" in the output path, which
    // would unpack into another folder: the archiver runs inside the folder
    // (made first, as the archiver would) and unpacks into ".".
    fs::create_directories(folder);
    SubProcess archiver(program, {"-y", "x", "-o.", PassedFileName()}, folder);
    archiver.PassFile(passed);
    return RunArchiver(archiver, "unpacking " + archive.string());
  } catch (const std::exception& e) {
    ShowMessage(e.what(), kZipUtilsCaption);
    return false;
  }
}

// A non-zero code gives false without a box, but not without a trace: the
// code and the archiver's own message go to standard error, since its output
// files go with the SubProcess.
bool ZipUtils::RunArchiver(SubProcess& archiver, const std::string& what) {
  if (!archiver.Start()) return false;
  const uint32_t code = WaitForExit(archiver.process());
  if (code != 0) {
    const std::string message = ArchiverMessage(archiver.ErrorFile());
    std::cerr << "7za, " << what << ", ended with code " << code << (message.empty() ? "" : ": " + message)
              << std::endl;
  }
  return code == 0;
}

// Lists the archive and looks for entries that would leave the output folder.
bool ZipUtils::EntriesStayInside(const fs::path& program, const fs::path& archive, const fs::path& passed) {
  SubProcess lister(program, {"l", "-slt", PassedFileName()});
  lister.PassFile(passed);
  if (!RunArchiver(lister, "listing " + archive.string())) return false;  // unreadable: unpacking would fail too

  std::ifstream listing(lister.OutputFile(), std::ios::binary);
  std::vector<ListedEntry> entries;
  if (!ParseListing(listing, &entries)) {
    ShowMessage("archive entry names cannot be read safely", kZipUtilsCaption);
    return false;
  }
  if (const ListedEntry* entry = FindEscapingEntry(entries)) {
    ShowMessage("archive entry leads outside the output folder: " + entry->path,
                kZipUtilsCaption);
    return false;
  }
  return true;
}

}  // namespace bx
