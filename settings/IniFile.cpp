/*
 * Reads and changes single keys of an INI file by going through its lines, with no parsed copy
 * kept between calls. Both public methods load the whole file with ReadLines and use the same two
 * parsers to follow sections and entries, so they agree on what counts as a match. GetString stops
 * at the first matching entry. WriteString replaces that entry or adds one, then writes all the
 * lines to a temporary file and renames it over the old one.
 */
#include "settings/IniFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace vidorra {
namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

// "[name]" → name; otherwise false.
bool ParseSectionHeader(const std::string& line, std::string& name) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return false;
  const size_t close = trimmed.find(']');
  if (close == std::string::npos) return false;
  // Text after the first ']' is ignored: "[ Video ] old" gives "Video".
  name = Trim(trimmed.substr(1, close - 1));
  return true;
}

// "key = value" → key, value; comment lines (';' or '#') and lines without '=' are not entries.
bool ParseEntry(const std::string& line, std::string& key, std::string& value) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return false;
  // The first '=' divides the line, so "a = b=c" gives the key "a" and the value "b=c".
  const size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return false;
  key = Trim(trimmed.substr(0, equals));
  value = Trim(trimmed.substr(equals + 1));
  return true;
}

// A UTF-8 byte-order mark, which some editors put at the start of a text file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The file's lines without line ends; a byte-order mark at the start is left out of the
// first line and reported in byteOrderMark, so that a rewrite can keep it.
std::vector<std::string> ReadLines(const std::string& path, bool& exists, bool& byteOrderMark) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  byteOrderMark = false;
  std::string line;
  while (exists && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lines.empty() && line.starts_with(kByteOrderMark)) {
      // sizeof counts the terminating zero, so 4 - 1 = 3 bytes go. Left in place, they would hide
      // a '[' at the start of the first line and its section would not be found.
      line.erase(0, sizeof kByteOrderMark - 1);
      byteOrderMark = true;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  bool exists = false;
  bool byteOrderMark = false;
  const std::vector<std::string> lines = ReadLines(m_strPath, exists, byteOrderMark);
  bool inSection = false;
  for (const std::string& line : lines) {
    std::string name;
    if (ParseSectionHeader(line, name)) {
      // Set anew at each header, so a later section of the same name is searched as well.
      inSection = EqualsIgnoreCase(name, section);
      continue;
    }
    std::string entryKey, value;
    if (inSection && ParseEntry(line, entryKey, value) && EqualsIgnoreCase(entryKey, key)) {
      // The blanks outside the quotes are already gone, so quotes are the way to keep blanks at
      // the ends of a value. The two marks must be the same character, and the size check stops a
      // lone quote from counting as both.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
      // An entry with nothing after '=' returns an empty string, not the default.
      return value;
    }
  }
  return defaultValue;
}

int CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (m_strPath.empty() || section.empty() || key.empty()) return 0;
  if (value.find_first_of("\r\n") != std::string::npos) return 0;  // would break the file

  bool exists = false;
  bool byteOrderMark = false;
  std::vector<std::string> lines = ReadLines(m_strPath, exists, byteOrderMark);
  const std::string entry = key + "=" + value;

  // Find the section, its key, and the line after its last entry.
  bool inSection = false;
  bool sectionFound = false;
  // Used only when the key is not found. It moves to just after the section's header and then
  // after each entry, so blank and comment lines that close a section stay below the new entry:
  // with "[A]", "x=1", "" and "[B]", a new key of A goes in at index 2.
  size_t insertAt = lines.size();
  bool written = false;
  for (size_t i = 0; i < lines.size() && !written; ++i) {
    std::string name;
    if (ParseSectionHeader(lines[i], name)) {
      // A later section of the same name is not looked at. The entry goes into the first one,
      // where GetString meets it before any other.
      if (inSection) break;  // the section ended without the key
      inSection = EqualsIgnoreCase(name, section);
      if (inSection) {
        sectionFound = true;
        insertAt = i + 1;
      }
      continue;
    }
    std::string entryKey, entryValue;
    if (inSection && ParseEntry(lines[i], entryKey, entryValue)) {
      if (EqualsIgnoreCase(entryKey, key)) {
        // The whole line is replaced, so the key takes the caller's spelling and the blanks around
        // '=' go.
        lines[i] = entry;
        written = true;
      } else {
        insertAt = i + 1;
      }
    }
  }
  if (!written) {
    if (sectionFound) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
      // A missing or empty file comes here too, with no lines, and ends up as just this header and
      // entry.
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }

  // It lies in the same folder because rename cannot cross file systems; the process id keeps two
  // processes from sharing one temporary file.
  const std::string temporary = m_strPath + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    if (byteOrderMark) out << kByteOrderMark;
    // ReadLines took off each '\r', so a file with "\r\n" line ends is rewritten with plain '\n'.
    for (const std::string& line : lines) out << line << '\n';
    // Pushes out the buffered text so that a full disk shows in the check below, while the old
    // file is still in place.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temporary.c_str());
      return 0;
    }
  }
  if (std::rename(temporary.c_str(), m_strPath.c_str()) != 0) {
    std::remove(temporary.c_str());
    return 0;
  }
  return 1;
}

}  // namespace vidorra
