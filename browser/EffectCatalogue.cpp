/*
 * Translates between thumbnail and package paths as plain text, and lists a category's thumbnails
 * from the disk. Remap serves both directions, so with non-empty roots PackageOf and ThumbnailOf
 * undo each other; neither checks that the resulting file exists. The two roots are set at
 * construction and not changed afterwards.
 */
#include "browser/EffectCatalogue.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vidorra {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  // The length test must come first: without it the unsigned subtraction would wrap for a text
  // shorter than tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// path with fromRoot and fromExtension exchanged for toRoot and toExtension; empty when path
// does not begin and end with them (or is nothing but them).
std::string Remap(const std::string& path, const std::string& fromRoot, const std::string& fromExtension,
                  const std::string& toRoot, const std::string& toExtension) {
  // An empty root would match every path, so it is ruled out. The size test also keeps root and
  // extension from overlapping, so the length below cannot wrap.
  if (fromRoot.empty() || !StartsWith(path, fromRoot) || !EndsWith(path, fromExtension) ||
      path.size() <= fromRoot.size() + fromExtension.size()) {
    return {};
  }
  const std::string middle = path.substr(fromRoot.size(), path.size() - fromRoot.size() - fromExtension.size());
  return toRoot + middle + toExtension;
}

}  // namespace

CEffectCatalogue::CEffectCatalogue(std::string thumbnailsRoot, std::string effectsRoot)
    : m_strThumbnailsRoot(std::move(thumbnailsRoot)), m_strEffectsRoot(std::move(effectsRoot)) {}

std::vector<std::string> CEffectCatalogue::ListThumbnails(const std::string& category) const {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(m_strThumbnailsRoot + category, error);
  if (error) return {};
  for (const std::filesystem::directory_entry& entry : entries) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    std::string name = entry.path().filename().string();
    // A file named just .bmp has to be skipped here, since Remap would accept it: the category
    // folder still counts as its middle part.
    if (EndsWith(name, kThumbnailExtension) && name.size() > std::string(kThumbnailExtension).size()) {
      names.push_back(std::move(name));
    }
  }
  // Directory order is unspecified; this sort goes by byte, so capitals come before small letters.
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(m_strThumbnailsRoot + category + "/" + name);
  return paths;
}

std::string CEffectCatalogue::PackageOf(const std::string& thumbnailPath) const {
  return Remap(thumbnailPath, m_strThumbnailsRoot, kThumbnailExtension, m_strEffectsRoot, kPackageExtension);
}

std::string CEffectCatalogue::ThumbnailOf(const std::string& packagePath) const {
  return Remap(packagePath, m_strEffectsRoot, kPackageExtension, m_strThumbnailsRoot, kThumbnailExtension);
}

bool IsPackagePath(const std::string& path) {
  // The name test refuses a path such as Faces/.eft, which has the extension but no name before
  // it.
  return EndsWith(path, kPackageExtension) && FileNameOf(path).size() > std::string(kPackageExtension).size();
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vidorra
