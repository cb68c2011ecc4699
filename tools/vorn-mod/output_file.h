// Where one WAV goes. A file is written under a unique temporary name in
// its own folder and renamed over its name only when whole, so that a cut
// or failed run leaves an earlier file as it was. Standard output ("-", or
// a name that leads to it such as /dev/stdout), a device or a pipe is
// written as the bytes come.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn_mod {

// A file as the system knows it, whatever name or link leads to it.
struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};

// What `name` leads to now (links followed), or nothing when there is no
// such file; "-" is standard output.
std::optional<FileId> output_id(const std::string& name);
std::optional<FileId> file_id(const std::string& name);

// True when `name` is standard output under whatever name.
bool is_standard_output(const std::string& name);

class OutputFile {
 public:
  // Nullptr and `error` when it cannot be opened for writing.
  static std::unique_ptr<OutputFile> open(const std::string& name, std::string& error);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // gives up what was not committed

  std::FILE* stream() { return stream_; }
  // False for a stream: what was written to it stays whatever happens.
  bool replaces_whole() const { return !temporary_.empty(); }
  // Goes back to the first byte written, where a header can be written
  // again once the length is known; false where that cannot be done (a
  // pipe, a device, a file opened for appending).
  bool rewind();
  // Flushes, syncs and renames the temporary file over the name (or
  // flushes the stream); false with `error` when any of it fails, and then
  // the temporary file is gone.
  bool commit(std::string& error);
  // Removes the temporary file; a stream gets what was written so far.
  void discard();

 private:
  OutputFile() = default;
  void close_stream();

  std::string name_;       // as given
  std::string target_;     // the file renamed over; empty for a stream
  std::string temporary_;  // empty for a stream
  std::FILE* stream_ = nullptr;
  off_t start_ = -1;          // where writing began; -1 where rewind() cannot go back
  std::vector<char> buffer_;  // outlives stream_
};

}  // namespace vorn_mod
