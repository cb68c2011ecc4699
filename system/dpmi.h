// The thin layer over the DOS extender, DOS and BIOS services that the show
// calls (register-image calls in the original; plain functions here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace vorn::dpmi {

// DPMI 0500h: the 48-byte free-memory record; only the first field is read.
struct MemInfo {
  uint32_t largest_free;  // bytes
  uint32_t other[11];
};
static_assert(sizeof(MemInfo) == 48);
void get_free_memory_info(MemInfo& info);

// DPMI 0400h.
struct Version {
  uint8_t major, minor;
  uint8_t master_base, slave_base;  // interrupt controller base vectors
};
Version get_version();

// DPMI 0100h / 0101h: conventional memory below 1 MB.
bool alloc_dos_memory(uint16_t paragraphs, uint16_t& selector, uint32_t& linear);
void free_dos_memory(uint16_t selector);
uint8_t* linear(uint32_t address);  // the program's view of low memory

// DOS 35h / 25h through the extender: protected-mode interrupt vectors.
pc::FarPtr getvect(uint8_t vector);
void setvect(uint8_t vector, pc::FarPtr handler);

uint32_t bios_memory_size_kb();                         // int 12h
void mouse_reset(uint16_t& status, uint16_t& buttons);  // int 33h, AX = 0
void mouse_motion(int16_t& dx, int16_t& dy);            // int 33h, AX = 000Bh: mickeys since the last call
void windows_query(uint8_t& al, uint8_t& ah);           // int 2Fh, AX = 1600h
uint8_t cursor_row();                                   // int 10h, AH = 03h, page 0
void set_border_colour(uint8_t colour);                 // int 10h, AX = 1001h
uint32_t free_stack();                                  // bytes still free on the stack

const char* getenv(const char* name);  // the name compared without regard to case
const char* command_line();            // the tail, normally with its leading blank

// Unbuffered files: open read-only in binary mode; -1 when it fails.
int open(const char* path);
int read(int handle, void* buffer, unsigned bytes);
void close(int handle);

// Buffered files.
struct File;
File* fopen(const char* path, const char* mode);  // null when it fails
int fseek(File* file, long offset, int whence);   // SEEK_SET, SEEK_CUR, SEEK_END
size_t fread(void* buffer, size_t size, size_t count, File* file);
char* fgets(char* buffer, int size, File* file);
int fgetc(File* file);  // EOF (-1) at the end, and sets the end indicator
bool feof(File* file);
void fclose(File* file);

// The extender's heap: counted against the machine's pool.
void* malloc(size_t bytes);
void* calloc(size_t count, size_t size);
void free(void* block);

[[noreturn]] void exit(int status);

}  // namespace vorn::dpmi
