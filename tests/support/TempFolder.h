#pragma once
// A fresh folder of its own for one test under the system's temporary folder, removed with
// its contents when the object goes. Path() is empty when the folder could not be made.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vidorra::test {

class CTempFolder {
 public:
  CTempFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "vidorra-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~CTempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // The path of name inside the folder.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace vidorra::test
