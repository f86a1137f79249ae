#pragma once
// A program folder for browser and window tests: "Effects/<category>/<name>.eft" packages
// beside "EffectsBmps/<category>/<name>.bmp" thumbnails, written into a fresh temporary folder,
// with the built skin linked in so the window looks as it does in the run folder.

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/effects/EffectTestSupport.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {

class CEffectsFolder {
 public:
  CEffectsFolder() {
    std::error_code ignored;
#ifdef VIDORRA_RUN_DIR
    std::filesystem::create_directory_symlink(std::string(VIDORRA_RUN_DIR) + "/skin", m_folder.File("skin"), ignored);
#endif
  }

  const std::string& Path() const { return m_folder.Path(); }
  std::string PackagePath(const std::string& category, const std::string& name) const {
    return m_folder.File("Effects/" + category + "/" + name + ".eft");
  }
  std::string ThumbnailPath(const std::string& category, const std::string& name) const {
    return m_folder.File("EffectsBmps/" + category + "/" + name + ".bmp");
  }

  // A thumbnail of one colour (any size; the browser scales it).
  bool AddThumbnail(const std::string& category, const std::string& name,
                    const cv::Scalar& colour = cv::Scalar(40, 160, 220), cv::Size size = {64, 48}) {
    const std::string path = ThumbnailPath(category, name);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return cv::imwrite(path, cv::Mat(size, CV_8UC3, colour));
  }
  bool AddPackage(const std::string& category, const std::string& name, const EffectDescriptor& descriptor,
                  const std::vector<uint8_t>& png = SolidPng(8, 8)) {
    const std::string path = PackagePath(category, name);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return WritePackage(path, descriptor, png);
  }
  // Thumbnail and package together: what a thumbnail click loads.
  bool AddEffect(const std::string& category, const std::string& name, const EffectDescriptor& descriptor,
                 const std::vector<uint8_t>& png = SolidPng(8, 8)) {
    return AddThumbnail(category, name) && AddPackage(category, name, descriptor, png);
  }
  // A thumbnail whose package is a file of text, not a package.
  bool AddBrokenEffect(const std::string& category, const std::string& name) {
    if (!AddThumbnail(category, name)) return false;
    const std::string path = PackagePath(category, name);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream(path) << "not an effect package\n";
    return true;
  }

 private:
  CTempFolder m_folder;
};

}  // namespace vidorra::test
