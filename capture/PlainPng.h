#pragma once
// Still camera pictures in PNG read with libpng in the program itself, so a picture camera
// does not load the media module (some two hundred libraries, 30-odd MB). Only the files whose
// pixels come out exactly as OpenCV's reader gives them (cv::imread, IMREAD_COLOR) are taken:
// up to 8 bits a sample, any colour type (alpha dropped, grey and palette expanded), and no
// EXIF chunk (OpenCV turns such pictures by their orientation); everything else is left to
// the module. Any thread; no shared state.

#include <opencv2/core.hpp>

#include <string>

namespace vidorra {

// Whether the file starts as a PNG of at most 8 bits a sample (its header only).
bool IsPlainPng(const std::string& path);

// The picture as BGR; false (picture untouched) for any file it does not take or cannot
// decode.
bool ReadPlainPng(const std::string& path, cv::Mat& picture);

}  // namespace vidorra
