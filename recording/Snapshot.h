#pragma once
// Saving a snapshot: the picture as a JPEG (or PNG) file in the output folder, named after the local
// time, never replacing a file (a second snapshot in the same second is "... (2).jpg"). The
// folder is made again when it has gone. No Qt: the window calls it with a copy of the
// output image. Any thread.

#include <opencv2/core.hpp>

#include <ctime>
#include <string>

#include "recording/RecordNames.h"

namespace vidorra {

struct SnapshotResult {
  bool saved = false;
  std::string name;   // "2011-05-04 17-03-09.jpg"
  std::string path;   // folder + "/" + name
  std::string error;  // when not saved: a sentence for the user, naming the folder and why
};

// picture: CV_8UC3, B G R. folder: an absolute local folder.
SnapshotResult SaveSnapshot(const std::string& folder, const cv::Mat& picture, std::time_t now,
                            SnapshotFormat format = SnapshotFormat::Jpeg);

}  // namespace vidorra
