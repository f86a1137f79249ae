#pragma once
// Fuzz targets whose code under test reads a file: the input is written to one scratch file
// per process, reused for every input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vidorra::fuzz {

// Removes the scratch file when the process ends normally.
struct ScratchFile {
  std::string path;
  ~ScratchFile() { std::remove(path.c_str()); }
};

// A file name of this process in the temporary folder ($TMPDIR or /tmp); call once per name.
inline const std::string& ScratchPath(const char* name) {
  const char* folder = std::getenv("TMPDIR");
  static ScratchFile file{std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                          "/vidorra-fuzz-" + std::to_string(::getpid()) + "-" + name};
  return file.path;
}

// Replaces the file with the bytes; false when it cannot be written.
inline bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace vidorra::fuzz
