// Outputs replaced whole or not at all: what a run writes goes under a
// unique temporary name in the output's own folder, and is renamed over
// the earlier file only when it is complete. A failed or interrupted run
// leaves the earlier file as it was, and two runs to one name never write
// into each other's file. The temporary names go when the object does, and
// on a forced exit (host/signals.h).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "host/signals.h"

namespace host {

// A unique name for a temporary file or folder beside `target`, starting
// with a dot, within the file system's longest name; `suffix` ends it.
// The Xs are for mkstemp and mkdtemp.
std::filesystem::path temporary_name_beside(const std::filesystem::path& target, const std::string& suffix = "");

class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // removes what was written unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::filesystem::path& target() const { return target_; }
  // Where to write: a new temporary file; the target itself when it is not a
  // regular file (a device such as /dev/stdout, a pipe). Throws
  // std::runtime_error naming the target.
  const std::filesystem::path& open();
  // Writes the whole file through `write` (given where to write) and puts it
  // in place. An error names the target, not the temporary file. Throws
  // std::runtime_error.
  void write(const std::function<void(const std::filesystem::path&)>& write);
  // Puts what was written in place. Throws std::runtime_error.
  void commit();

 private:
  void discard();

  std::filesystem::path target_, temporary_;
  std::filesystem::path real_target_;  // the target, a link followed
  bool in_place_ = false, opened_ = false;
  signals::Temporary registered_;
};

// A folder of temporary files beside `target` (a recording's parts), made
// at once and removed with what it holds when the object goes, unless kept.
class TemporaryFolder {
 public:
  // Throws std::runtime_error naming the target.
  explicit TemporaryFolder(const std::filesystem::path& target);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Removes it and what it holds now.
  void remove();

 private:
  std::filesystem::path path_;
  signals::Temporary registered_;
};

// An error message of a step that wrote to `temporary`, naming `target` instead.
std::string naming_target(std::string message, const std::filesystem::path& temporary,
                          const std::filesystem::path& target);

}  // namespace host
