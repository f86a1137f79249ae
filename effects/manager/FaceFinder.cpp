/*
 * Maps finder kinds to and from their names, and lists the places to look for a shipped file
 * without checking that it exists there.
 */
#include "effects/manager/FaceFinder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace vidorra {

const char* FaceFinderName(FaceFinderKind kind) {
  return kind == FaceFinderKind::kClassic ? "classic" : "neural";
}

bool ParseFaceFinder(const std::string& text, FaceFinderKind& kind) {
  std::string lower = text;
  // Going through unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char above 127 may be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FaceFinderKind candidate : {FaceFinderKind::kClassic, FaceFinderKind::kNeural}) {
    if (lower == FaceFinderName(candidate)) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

std::vector<std::filesystem::path> RunFileCandidates(const std::string& fileName) {
  std::vector<std::filesystem::path> candidates;
  if (fileName.empty()) return candidates;
  candidates.emplace_back(fileName);
  if (fileName.find('/') != std::string::npos) return candidates;
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the current folder stays the only candidate.
  if (!error && !exe.parent_path().empty()) candidates.push_back(exe.parent_path() / fileName);
  return candidates;
}

}  // namespace vidorra
