// The settings file reader on any bytes: reading never fails, and after a successful write
// the key reads back as written while the other keys keep their values.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzFile.h"
#include "settings/IniFile.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "settings file: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vidorra::fuzz::ScratchPath("settings.ini");
  if (!vidorra::fuzz::WriteWhole(path, data, size)) return 0;
  vidorra::CIniFile ini(path);
  const std::string other = ini.GetString("Other", "Key", "<none>");
  const std::string before = ini.GetString("General", "FilePath", "<none>");
  Require(before.size() <= vidorra::CIniFile::kMaxValueLength || before == "<none>", "value longer than its limit");
  if (ini.WriteString("General", "FilePath", "/home/user/Videos")) {
    Require(ini.GetString("General", "FilePath", "<none>") == "/home/user/Videos", "a written key reads back otherwise");
    Require(ini.GetString("Other", "Key", "<none>") == other, "a write changed another section's key");
  }
  return 0;
}
