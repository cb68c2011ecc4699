#include "tools/vorn-mod/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "tools/vorn-mod/interrupt.h"

namespace vorn_mod {

namespace fs = std::filesystem;

namespace {

// The card hands on a few hundred bytes at a time; a buffer of our own, as
// the C library would otherwise keep its size to one disk block and make
// thousands of write calls.
constexpr size_t kBufferBytes = 1 << 20;
// Hidden, and the same length whatever the output's name, so that a name
// near the file system's limit still has room beside it.
constexpr char kTemporaryName[] = ".vorn-mod-XXXXXX.part";
constexpr int kTemporarySuffix = 5;  // ".part"

std::optional<FileId> id_of(int status, const struct stat& st) {
  if (status != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Where the writes to `fd` began, if they can be gone back to: a regular
// file not opened for appending.
off_t rewindable_start(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_APPEND)) return -1;
  return ::lseek(fd, 0, SEEK_CUR);
}

// The mode a replacing file gets: the earlier file's, or what a new file
// gets under the umask.
mode_t mode_for(const fs::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 0777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Why `target` would not be replaced (an errno value), known before the
// module plays rather than from the rename at its end; 0 for nothing.
int refusal(const fs::path& folder, const fs::path& target) {
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (most > 0 && target.filename().string().size() > static_cast<size_t>(most)) return ENAMETOOLONG;
  // A file we may not write is not replaced by one we may.
  if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace

std::optional<FileId> file_id(const std::string& name) {
  struct stat st;
  int status = ::stat(name.c_str(), &st);
  return id_of(status, st);
}

std::optional<FileId> output_id(const std::string& name) {
  if (name != "-") return file_id(name);
  struct stat st;
  int status = ::fstat(STDOUT_FILENO, &st);
  return id_of(status, st);
}

bool is_standard_output(const std::string& name) {
  if (name == "-") return true;
  std::optional<FileId> out = output_id("-"), id = file_id(name);
  return out && id && *out == *id;
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& name, std::string& error) {
  std::unique_ptr<OutputFile> out(new OutputFile);
  out->name_ = name;
  int fd = -1;
  struct stat st;
  if (is_standard_output(name)) {
    // A stream of our own on it, which closing does not take from others.
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);  // a device or a pipe
  } else {
    // Beside the file a link leads to, so that the rename replaces the file
    // and the link stays.
    std::error_code ec;
    fs::path target = fs::exists(name, ec) ? fs::canonical(name, ec) : fs::path(name);
    if (ec) target = name;
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temporary = (folder / kTemporaryName).string();
    mode_t mode = mode_for(target);
    interrupt::Held held;
    if (int why = refusal(folder, target))
      errno = why;
    else
      fd = ::mkostemps(temporary.data(), kTemporarySuffix, O_CLOEXEC);
    if (fd >= 0) {
      ::fchmod(fd, mode);
      out->target_ = target.string();
      out->temporary_ = temporary;
      interrupt::remove_on_forced_end(temporary.c_str());
    }
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  out->start_ = rewindable_start(fd);
  out->stream_ = ::fdopen(fd, "wb");
  if (!out->stream_) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;  // the destructor removes the temporary file
  }
  out->buffer_.resize(kBufferBytes);
  std::setvbuf(out->stream_, out->buffer_.data(), _IOFBF, out->buffer_.size());
  return out;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::rewind() {
  return start_ >= 0 && std::fflush(stream_) == 0 && ::fseeko(stream_, start_, SEEK_SET) == 0;
}

bool OutputFile::commit(std::string& error) {
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int why = errno;
  // On the disk before the name points at it: a crash then leaves the
  // earlier file or the whole new one.
  if (ok && replaces_whole() && ::fsync(::fileno(stream_)) != 0) ok = false, why = errno;
  if (std::fclose(std::exchange(stream_, nullptr)) != 0 && ok) ok = false, why = errno;
  if (ok && replaces_whole() && std::rename(temporary_.c_str(), target_.c_str()) != 0) ok = false, why = errno;
  if (!ok) {
    error = std::strerror(why);
    discard();
    return false;
  }
  temporary_.clear();
  interrupt::remove_on_forced_end(nullptr);
  return true;
}

void OutputFile::discard() {
  close_stream();
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  interrupt::remove_on_forced_end(nullptr);
}

void OutputFile::close_stream() {
  if (stream_) std::fclose(std::exchange(stream_, nullptr));
}

}  // namespace vorn_mod
