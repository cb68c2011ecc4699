#include "host/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {
namespace {

namespace fs = std::filesystem;

// What a new file's permissions are: those the umask leaves of rw-rw-rw-,
// read once before any thread starts.
const mode_t kNewFileMode = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}();

size_t longest_name(const fs::path& folder) {
  const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<size_t>(most) : 255;
}

}  // namespace

fs::path temporary_name_beside(const fs::path& target, const std::string& suffix) {
  const fs::path folder = target.parent_path();
  const std::string tail = ".vorn-XXXXXX" + suffix;
  std::string stem = target.filename().string();
  const size_t room = longest_name(folder) - 1 - tail.size();
  if (stem.size() > room) stem.resize(room);
  return folder / ("." + stem + tail);
}

std::string naming_target(std::string message, const fs::path& temporary, const fs::path& target) {
  const std::string from = temporary.string(), to = target.string();
  if (from.empty()) return message;
  for (size_t at = 0; (at = message.find(from, at)) != std::string::npos; at += to.size())
    message.replace(at, from.size(), to);
  return message;
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {}

OutputFile::~OutputFile() { discard(); }

const fs::path& OutputFile::open() {
  if (opened_) return in_place_ ? target_ : temporary_;
  std::error_code ec;
  fs::path target = target_;
  // A link is followed: the file it names is the one replaced.
  if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    in_place_ = opened_ = true;
    return target_;
  }
  std::string name = temporary_name_beside(target).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(errno));
  // The earlier file's permissions, or a new file's.
  ::fchmod(fd, fs::exists(status) ? static_cast<mode_t>(status.permissions()) & 07777 : kNewFileMode);
  ::close(fd);
  temporary_ = name;
  real_target_ = target;
  registered_ = signals::Temporary(temporary_);
  opened_ = true;
  return temporary_;
}

void OutputFile::write(const std::function<void(const fs::path&)>& write) {
  const fs::path& where = open();
  try {
    write(where);
  } catch (const std::exception& e) {
    const fs::path temporary = temporary_;
    discard();
    throw std::runtime_error(naming_target(e.what(), temporary, target_));
  }
  commit();
}

void OutputFile::commit() {
  if (!opened_ || in_place_ || temporary_.empty()) return;
  if (::rename(temporary_.c_str(), real_target_.c_str()) != 0) {
    const int error = errno;
    discard();
    throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(error));
  }
  temporary_.clear();
  registered_ = signals::Temporary();
}

void OutputFile::discard() {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  registered_ = signals::Temporary();
}

TemporaryFolder::TemporaryFolder(const fs::path& target) {
  std::string name = temporary_name_beside(target).string();
  if (!::mkdtemp(name.data()))
    throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
  path_ = name;
  registered_ = signals::Temporary(path_, true);
}

TemporaryFolder::~TemporaryFolder() { remove(); }

void TemporaryFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  path_.clear();
  registered_ = signals::Temporary();
}

}  // namespace host
