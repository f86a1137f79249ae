#pragma once
// Where the effect browser finds its effects, without Qt: the seven categories in the order
// the category list shows them, the thumbnails of a category, and the mapping between a
// thumbnail's path and its package's path. Effects are found through their thumbnails: each
// "<thumbnails root><category>/<name>.bmp" stands for "<effects root><category>/<name>.eft".
// Paths are compared and built exactly as written, case included. Any thread.

#include <array>
#include <string>
#include <vector>

namespace vidorra {

inline constexpr std::array<const char*, 7> kEffectCategories = {
    "Animations", "Distortions", "Filters", "Scenes", "Faces", "Accessories", "Frames"};
// The category shown at start-up ("Distortions").
inline constexpr int kFirstShownCategory = 1;

inline constexpr const char* kThumbnailExtension = ".bmp";
inline constexpr const char* kPackageExtension = ".eft";

class CEffectCatalogue {
 public:
  // Both roots end with a '/': "<folder>/EffectsBmps/" and "<folder>/Effects/".
  CEffectCatalogue(std::string thumbnailsRoot, std::string effectsRoot);

  const std::string& ThumbnailsRoot() const { return m_strThumbnailsRoot; }
  const std::string& EffectsRoot() const { return m_strEffectsRoot; }

  // The full paths of the thumbnails of a category: the regular files ending in ".bmp" directly
  // in its folder, in file-name order. Empty for a missing or unreadable folder.
  std::vector<std::string> ListThumbnails(const std::string& category) const;

  // The package a thumbnail stands for: the thumbnails root replaced by the effects root and
  // ".bmp" by ".eft". Empty when the path lies outside the thumbnails root or is no ".bmp".
  std::string PackageOf(const std::string& thumbnailPath) const;
  // The reverse: the thumbnail of a package under the effects root; empty otherwise.
  std::string ThumbnailOf(const std::string& packagePath) const;

 private:
  std::string m_strThumbnailsRoot;
  std::string m_strEffectsRoot;
};

// Whether the path names an effect package by its extension.
bool IsPackagePath(const std::string& path);
// The part after the last '/'.
std::string FileNameOf(const std::string& path);

}  // namespace vidorra
