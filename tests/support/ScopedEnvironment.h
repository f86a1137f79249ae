#pragma once
// Sets environment variables for its lifetime and restores them afterwards. Tests only; not
// thread-safe (nothing else may read or write the environment meanwhile).

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace vidorra::test {

class CScopedEnvironment {
 public:
  CScopedEnvironment() = default;
  ~CScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  CScopedEnvironment(const CScopedEnvironment&) = delete;
  CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    if (m_saved.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    m_saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace vidorra::test
