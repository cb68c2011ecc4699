#include "system/dpmi.h"

#include <cstring>

#include "pc/dos.h"
#include "pc/pic.h"
#include "pc/text_console.h"

namespace vorn::dpmi {

using pc::machine;

void get_free_memory_info(MemInfo& info) {
  std::memset(&info, 0xFF, sizeof info);  // fields the extender does not know
  uint64_t free = machine().memory().largest_free();
  info.largest_free = static_cast<uint32_t>(free > 0xFFFFFFFFu ? 0xFFFFFFFFu : free);
}

Version get_version() { return {0, 9, pc::Pic::kMasterBase, pc::Pic::kSlaveBase}; }

bool alloc_dos_memory(uint16_t paragraphs, uint16_t& selector, uint32_t& address) {
  auto block = machine().memory().alloc_conventional(paragraphs);
  if (!block) return false;
  selector = block->selector;
  address = block->linear();
  return true;
}

void free_dos_memory(uint16_t selector) { machine().memory().free_conventional(selector); }

uint8_t* linear(uint32_t address) { return machine().real(address); }

pc::FarPtr getvect(uint8_t vector) { return machine().get_vector(vector); }
void setvect(uint8_t vector, pc::FarPtr handler) { machine().set_vector(vector, handler); }

// Conventional memory: the whole 640 KB, as on every machine the show ran on.
uint32_t bios_memory_size_kb() { return 640; }

void mouse_reset(uint16_t& status, uint16_t& buttons) {
  int b = machine().config().mouse;
  bool present = b != pc::MachineConfig::kNoMouse;
  status = present ? 0xFFFF : 0;
  buttons = present ? static_cast<uint16_t>(b) : 0;
}

void mouse_motion(int16_t& dx, int16_t& dy) {
  pc::Dos::Motion m = machine().dos().read_mouse_motion();
  dx = m.dx;
  dy = m.dy;
}

void windows_query(uint8_t& al, uint8_t& ah) {
  al = machine().config().windows_al;
  ah = machine().config().windows_ah;
}

uint8_t cursor_row() { return static_cast<uint8_t>(machine().console().cursor_row()); }
void set_border_colour(uint8_t colour) { machine().console().set_border(colour); }

uint32_t free_stack() { return machine().config().stack_free; }

const char* getenv(const char* name) { return machine().dos().getenv(name); }
const char* command_line() { return machine().dos().command_tail().c_str(); }

int open(const char* path) { return machine().dos().open(path); }

int read(int handle, void* buffer, unsigned bytes) {
  std::FILE* f = machine().dos().stream(handle);
  if (!f) return -1;
  return static_cast<int>(std::fread(buffer, 1, bytes, f));
}

void close(int handle) { machine().dos().close(handle); }

// A buffered stream is an unbuffered handle with the C library's buffer.
struct File {
  int handle;
};

File* fopen(const char* path, const char* /*mode: only "rb" is used*/) {
  int h = open(path);
  return h < 0 ? nullptr : new File{h};
}

int fseek(File* file, long offset, int whence) {
  return std::fseek(machine().dos().stream(file->handle), offset, whence);
}

size_t fread(void* buffer, size_t size, size_t count, File* file) {
  return std::fread(buffer, size, count, machine().dos().stream(file->handle));
}

char* fgets(char* buffer, int size, File* file) {
  return std::fgets(buffer, size, machine().dos().stream(file->handle));
}

int fgetc(File* file) { return std::fgetc(machine().dos().stream(file->handle)); }

bool feof(File* file) { return std::feof(machine().dos().stream(file->handle)) != 0; }

void fclose(File* file) {
  if (!file) return;
  close(file->handle);
  delete file;
}

void* malloc(size_t bytes) { return machine().memory().pool_alloc(bytes, false); }

void* calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  return machine().memory().pool_alloc(count * size, true);
}

void free(void* block) { machine().memory().pool_free(block); }

void exit(int status) { machine().exit_process(status); }

}  // namespace vorn::dpmi
