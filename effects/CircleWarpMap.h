#pragma once
// CCircleWarpMap: where each pixel of a circle warp reads from, for one warp kind, radius,
// coefficient and picture size. The coordinates cost square roots and angles per pixel but
// depend on nothing else, so a filter computes the map once and applies it to every frame.
// One owner; not shared between threads.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace vidorra {

class CPicture;

class CCircleWarpMap {
 public:
  // Computes the map (kind 0 … 4 as CPicture::CircleWarp; radius 0: the half diagonal). Does
  // nothing when the map already holds these values. False for an unknown kind, a size below
  // 1, or no memory (the map is then empty).
  bool Build(int kind, int radius, float coefficient, int width, int height);
  bool IsBuilt() const { return !m_source.empty(); }

  // picture (of the built size) warped; false, changing nothing, for another size or no memory.
  bool Apply(CPicture& picture) const;
  // The same warp on a top-down CV_8UC3 image (the picture's rows upside down): target takes
  // source warped; both of the built size, and not the same pixels.
  bool ApplyToImage(const cv::Mat& source, cv::Mat& target) const;

 private:
  struct Point {
    int32_t x;
    int32_t y;  // counted from the bottom row, as in CPicture
  };
  int m_nKind = -1;
  int m_nRadius = 0;
  float m_fCoefficient = 0.0f;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<Point> m_source;  // per pixel, bottom row first: the pixel it reads
};

}  // namespace vidorra
