// vidorra-fuzz-seeds OUT: writes the seed corpora of the fuzz targets into OUT/package,
// OUT/png and OUT/ini: small packages of every type and variant, small pictures of every
// colour layout, and settings files of the forms the program meets.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/EffectFile.h"

namespace {

using vidorra::EffectDescriptor;

// An encoder failure comes back as an empty vector, the same value that stands for "no picture"
// elsewhere here, so a caller that needs the picture has to test for it as addPng does.
std::vector<uint8_t> Png(const cv::Mat& image) {
  std::vector<uint8_t> png;
  if (!cv::imencode(".png", image, png)) png.clear();
  return png;
}

// A 2-frame strip of 16 × 12 frames: a red and a half-transparent green square.
std::vector<uint8_t> StripPng() {
  // cv::Mat takes rows before columns, so this is 12 high and 32 wide. The scalar is in B G R A
  // order: opaque red for both frames, the right one being repainted next.
  cv::Mat strip(12, 32, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  strip(cv::Rect(16, 0, 16, 12)).setTo(cv::Scalar(0, 255, 0, 128));
  return Png(strip);
}

// The frame count and size describe StripPng's picture: 2 frames of 16 give its width of 32, and
// 12 is its height. Change the two together, or the packages no longer match their pictures.
EffectDescriptor Overlay(int32_t type) {
  EffectDescriptor d;
  d.nPackageType = type;
  d.nFrameCount = 2;
  d.aFrameDurations = {100, 50};
  d.nWidth = 16;
  d.nHeight = 12;
  d.nWidthPercent = 10;
  d.nHeightPercent = 10;
  d.nPosX = 20;
  d.nPosY = 30;
  return d;
}

// Writes the blocks in order and stops at the first step that fails, since && skips the rest.
// Without a picture, block 2 is still written, with size 0 and a null pointer.
bool WritePackage(const std::filesystem::path& path, EffectDescriptor d, bool withPicture) {
  const std::vector<uint8_t> png = withPicture ? StripPng() : std::vector<uint8_t>{};
  const vidorra::AnchorRect anchor{2, 2, 12, 8};
  vidorra::CEffectFile file;
  bool ok = file.Open(path.c_str(), false) && file.SetDescriptor(d) &&
            file.WriteBlock1(4, "seed") &&
            file.WriteBlock2(static_cast<int32_t>(png.size()), png.empty() ? nullptr : png.data()) &&
            file.WriteBlock3(sizeof anchor, &anchor);
  // Close stands on the left so that it runs even when an earlier step failed.
  return file.Close() && ok;
}

// Also used for PNG bytes: the string carries its own length, so zero bytes inside it are written
// like any others. Binary mode keeps the line ends as given.
bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Returns 2 for a wrong argument count, 1 when a seed could not be written and 0 otherwise. A
// failed seed does not stop the run; the later ones are still tried.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vidorra-fuzz-seeds OUT\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (const char* sub : {"package", "png", "ini"}) std::filesystem::create_directories(out / sub);
  bool ok = true;

  // Packages: overlays of each type (absolute and relative sizes), face anchors, scenes with
  // quads, every distortion and colour-filter variant.
  int n = 0;
  // The counter runs on through all the groups below: overlays take seed0 to seed3, the relative
  // one seed4, faces seed5 to seed7, scenes seed8 and seed9, distortions seed10 to seed18 and
  // filters seed19 to seed32. A package added in the middle renames those after it. The write
  // comes before "&& ok" so that an earlier failure cannot skip it.
  const auto add = [&](const EffectDescriptor& d, bool picture = true) {
    ok = WritePackage(out / "package" / ("seed" + std::to_string(n++) + ".eft"), d, picture) && ok;
  };
  for (int32_t type : {0, 1, 3, 4}) add(Overlay(type));
  EffectDescriptor relative = Overlay(1);
  relative.nCoordMode = 1;
  relative.bPlayOnce = 1;
  relative.bRandomPosition = 1;
  add(relative);
  for (int32_t anchor : {1, 5, 8}) {
    EffectDescriptor face = Overlay(0);
    face.nAnchorMode = anchor;
    add(face);
  }
  // Both quad lists are filled, one entry each to agree with nQuadCount, so the same descriptor
  // can be written again with only nCoordMode changed.
  EffectDescriptor scene = Overlay(6);
  scene.nQuadCount = 1;
  scene.nQuadScale = 100;
  scene.aQuadsAbsolute = {vidorra::EffectQuad{{{10, 10}, {10, 100}, {120, 10}, {130, 110}}}};
  scene.aQuadsRelative = {vidorra::EffectQuad{{{5, 5}, {5, 50}, {50, 5}, {50, 50}}}};
  add(scene);
  scene.nCoordMode = 1;
  add(scene);
  for (int32_t variant = 0; variant <= 8; ++variant) {
    EffectDescriptor d = scene;
    d.nPackageType = 2;
    // The scene was left at coordinate mode 1 by its second package, so the copy has to be set
    // back.
    d.nCoordMode = 0;
    d.nDistortion = variant;
    d.nGridColumns = 3;
    d.nGridRows = 2;
    d.nRotation = 30;
    add(d, false);
  }
  for (int32_t variant = 0; variant <= 13; ++variant) {
    // Starts from a fresh descriptor, not from Overlay, so no frame or position values are carried
    // in. Each variant gets the full set of filter parameters, whichever of them it reads.
    EffectDescriptor d;
    d.nPackageType = 5;
    d.nFilter = variant;
    d.nShiftRed = 20;
    d.nBrightness = 10;
    d.nSaturation = 20;
    d.nContrast = 30;
    // The entries add up to 5 - 4 = 1, which with a factor of 1 keeps the brightness of flat
    // areas. In the 5 × 5 kernel below, index 12 is the centre (2 * 5 + 2).
    d.aKernel3 = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    d.aKernel5[12] = 1;
    d.nKernelFactor = 1;
    add(d, false);
  }

  // Pictures: grey, grey with alpha (via BGRA), colour, colour with alpha, 16-bit, a strip.
  const auto addPng = [&](const std::string& name, const cv::Mat& image) {
    const std::vector<uint8_t> png = Png(image);
    ok = !png.empty() && WriteText(out / "png" / name, std::string(png.begin(), png.end())) && ok;
  };
  cv::Mat colour(9, 7, CV_8UC3);
  cv::randu(colour, 0, 255);
  addPng("colour.png", colour);
  cv::Mat grey;
  cv::extractChannel(colour, grey, 1);
  addPng("grey.png", grey);
  cv::Mat bgra(5, 6, CV_8UC4, cv::Scalar(10, 200, 30, 90));
  addPng("alpha.png", bgra);
  cv::Mat deep(4, 4, CV_16UC3, cv::Scalar(1000, 40000, 65535));
  addPng("deep.png", deep);
  const std::vector<uint8_t> strip = StripPng();
  ok = WriteText(out / "png" / "strip.png", std::string(strip.begin(), strip.end())) && ok;

  // Settings files.
  ok = WriteText(out / "ini" / "plain.ini", "[General]\nFilePath=/home/user/VelorinOutput\n") && ok;
  // A UTF-8 byte order mark, CRLF line ends, spaces around the equals sign and a quoted value with
  // a space. The "[" also ends the last hex escape, as it is no hex digit.
  ok = WriteText(out / "ini" / "bom.ini", "\xEF\xBB\xBF[General]\r\nFilePath = \"/tmp/a b\"\r\n") && ok;
  // Both comment signs, a foreign section first, then the same section and key twice in different
  // letter case, and a line that is no assignment.
  ok = WriteText(out / "ini" / "mixed.ini",
                 "; comment\n[other]\nkey=1\n# note\n[GENERAL]\n  filepath = '/x'  \n[General]\nFilePath=/y\nno equals\n") && ok;
  if (!ok) std::fprintf(stderr, "vidorra-fuzz-seeds: could not write every seed into %s\n", argv[1]);
  return ok ? 0 : 1;
}
