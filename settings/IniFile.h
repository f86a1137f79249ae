#pragma once
// CIniFile: reads and writes one key of an INI file with the semantics of the classic
// private-profile functions: a missing file, section or key reads as the default; a write
// creates the file, the section and the key as needed and keeps every other line.
// Section and key names compare case-insensitively (ASCII). A UTF-8 byte-order mark at the
// start of the file is skipped when reading and kept when the file is rewritten. No Qt: tools and tests use it too.
// Not synchronised: one caller at a time per file (the window thread).

#include <string>

namespace vidorra {

class CIniFile {
 public:
  // Longest value GetString returns; longer values are cut.
  static constexpr size_t kMaxValueLength = 1023;

  explicit CIniFile(std::string path) : m_strPath(std::move(path)) {}

  // The value of key in section, without surrounding blanks or one pair of surrounding
  // quotes; defaultValue when the file, the section or the key is missing.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& defaultValue) const;
  // Non-zero on success. The file is replaced atomically (written beside it, then renamed),
  // so a failed write leaves the old file whole.
  int WriteString(const std::string& section, const std::string& key, const std::string& value);

  const std::string& GetPath() const { return m_strPath; }

 private:
  std::string m_strPath;
};

}  // namespace vidorra
