// vidorra-skin-generator <run folder>: writes plain skin bitmaps into <run folder>/skin and the
// program icon beside them, so the program is usable until drawn artwork replaces them. Every
// size comes from the layout table; each button state has its own flat colour, a 1-pixel
// border and a short label. Exit status 0 when every file was written.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "skin/SkinLayout.h"

namespace {

using vidorra::ControlKind;
using vidorra::SkinControl;

// B, G, R.
const cv::Scalar kStateFace[3] = {{92, 72, 58}, {150, 118, 84}, {200, 140, 40}};
// Indexed by state together with kStateFace, in the order of kSkinStateSuffixes. In each state the
// border is lighter than the face, so the button's outline stays visible.
const cv::Scalar kStateBorder[3] = {{150, 130, 115}, {230, 200, 160}, {255, 220, 150}};
const cv::Scalar kLabel{240, 240, 240};

// A dotRadius above zero takes precedence over the text, which is then not drawn.
struct Label {
  const char* base;
  const char* text;
  int dotRadius;  // brush width buttons show a dot instead of text
};
const Label kLabels[] = {
    {"tray", "v", 0},         {"mini", "_", 0},        {"close", "x", 0},       {"webcam", "CAM", 0},
    {"record", "REC", 0},     {"record_stop", "STOP", 0}, {"snap", "SNAP", 0},  {"effect", "FX", 0},
    {"paint", "PAINT", 0},    {"home", "HOME", 0},     {"setting", "SET", 0},   {"delete", "Del", 0},
    {"removeall", "All", 0},  {"brush", "B", 0},       {"erase", "E", 0},       {"clearpaint", "C", 0},
    {"color", "RGB", 0},      {"brush1", "", 1},       {"brush2", "", 1},       {"brush3", "", 2},
    {"brush4", "", 4},        {"brush5", "", 7},       {"brush6", "", 11},      {"open_folder", "Open", 0},
    {"change_folder", "Folder", 0}, {"cancel", "Cancel", 0}, {"ok", "OK", 0},
};

// Returns nullptr for a name without an entry; WriteButton then prints the base name itself, so a
// new control still gets a usable picture.
const Label* FindLabel(const std::string& base) {
  for (const Label& label : kLabels) {
    if (base == label.base) return &label;
  }
  return nullptr;
}

// Centred text, scaled down until it fits with a small margin.
void DrawCentredText(cv::Mat& image, const std::string& text, const cv::Scalar& colour) {
  if (text.empty()) return;
  const int font = cv::FONT_HERSHEY_SIMPLEX;
  double scale = 0.6;
  int baseline = 0;
  cv::Size size = cv::getTextSize(text, font, scale, 1, &baseline);
  // The scale falls in steps of 0.05 from 0.6 to about 0.25, until 3 pixels remain on each side
  // and 2 above and below. At the lower limit the loop stops even if the text is still too wide,
  // and the picture's edges then cut it off.
  while (scale > 0.25 && (size.width > image.cols - 6 || size.height + baseline > image.rows - 4)) {
    scale -= 0.05;
    size = cv::getTextSize(text, font, scale, 1, &baseline);
  }
  // OpenCV places text by the left end of its baseline, hence the plus sign for y: with 30 rows
  // and letters 10 high the baseline is at 20, and the letters fill 10 to 20.
  const cv::Point origin((image.cols - size.width) / 2, (image.rows + size.height) / 2);
  cv::putText(image, text, origin, font, scale, colour, 1, cv::LINE_AA);
}

bool Write(const std::filesystem::path& path, const cv::Mat& image) {
  bool written = false;
  // OpenCV can report a failed write by returning false or by throwing. Both end in the same
  // message and a false result, so one bad file does not end the program.
  try {
    written = cv::imwrite(path.string(), image);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  if (!written) std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
  return written;
}

bool WriteButton(const std::filesystem::path& skinDir, const SkinControl& control) {
  // The control must have a skinBase, as a string cannot be built from null; main checks this
  // before calling.
  const std::string base = control.skinBase;
  const Label* label = FindLabel(base);
  bool ok = true;
  for (int state = 0; state < 3; ++state) {
    cv::Mat image(control.height, control.width, CV_8UC3, kStateFace[state]);
    cv::rectangle(image, cv::Rect(0, 0, control.width, control.height), kStateBorder[state], 1);
    if (label != nullptr && label->dotRadius > 0) {
      cv::circle(image, cv::Point(control.width / 2, control.height / 2), label->dotRadius, kLabel,
                 cv::FILLED, cv::LINE_AA);
    } else {
      DrawCentredText(image, label != nullptr ? label->text : base, kLabel);
    }
    // The suffix also has to supply the file extension, from which OpenCV chooses the format. The
    // write stands before "&& ok" so that a failure does not skip the remaining states.
    ok = Write(skinDir / (base + vidorra::kSkinStateSuffixes[state]), image) && ok;
  }
  return ok;
}

cv::Mat MainBackground() {
  using namespace vidorra;
  cv::Mat image(kMainWindowHeight, kMainWindowWidth, CV_8UC3, cv::Scalar(46, 38, 33));
  // Selecting a rectangle gives a view of the same pixels, so setTo paints straight into the
  // image. The rectangle must lie within it, or OpenCV throws; the status band, for one, needs a
  // window at least 645 + 35 = 680 high.
  image(cv::Rect(0, 0, kMainWindowWidth, 28)).setTo(cv::Scalar(84, 62, 48));     // title band
  image(cv::Rect(0, 28, kMainWindowWidth, 58)).setTo(cv::Scalar(62, 50, 42));    // tool band
  image(cv::Rect(0, 645, kMainWindowWidth, 35)).setTo(cv::Scalar(62, 50, 42));   // status band
  cv::line(image, {0, 28}, {kMainWindowWidth - 1, 28}, cv::Scalar(120, 100, 85));
  cv::line(image, {0, 86}, {kMainWindowWidth - 1, 86}, cv::Scalar(120, 100, 85));
  cv::line(image, {0, 645}, {kMainWindowWidth - 1, 645}, cv::Scalar(120, 100, 85));
  // Panels behind the controls that carry no bitmap of their own.
  for (const SkinControl& control : kMainWindowLayout) {
    // Buttons get their own pictures, and an outline around a hidden control would frame an empty
    // area.
    if (!control.shown || control.kind == ControlKind::kButton) continue;
    // The outline runs one pixel outside the control, which would otherwise cover it: hence 1 less
    // at the start and 2 more in size.
    const cv::Rect box(control.x - 1, control.y - 1, control.width + 2, control.height + 2);
    cv::rectangle(image, box, cv::Scalar(110, 92, 78), 1);
  }
  cv::rectangle(image, cv::Rect(0, 0, kMainWindowWidth, kMainWindowHeight), cv::Scalar(120, 100, 85), 1);
  return image;
}

cv::Mat SelectBackground() {
  using namespace vidorra;
  cv::Mat image(kSelectDialogHeight, kSelectDialogWidth, CV_8UC3, cv::Scalar(214, 210, 206));
  image(cv::Rect(0, 0, kSelectDialogWidth, 28)).setTo(cv::Scalar(84, 62, 48));
  cv::rectangle(image, cv::Rect(0, 0, kSelectDialogWidth, kSelectDialogHeight), cv::Scalar(84, 62, 48), 1);
  return image;
}

cv::Mat ListBackground() {
  using namespace vidorra;
  cv::Mat image(kFileListBackgroundHeight, kFileListBackgroundWidth, CV_8UC3, cv::Scalar(38, 32, 28));
  cv::rectangle(image, cv::Rect(0, 0, image.cols, image.rows), cv::Scalar(110, 92, 78), 1);
  return image;
}

// A lens in a rounded square.
cv::Mat ProgramIcon() {
  // The fourth channel is alpha. The image starts fully transparent and each shape is drawn with
  // 255, so only the camera itself is opaque.
  cv::Mat image(64, 64, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  cv::rectangle(image, cv::Rect(6, 14, 52, 38), cv::Scalar(92, 72, 58, 255), cv::FILLED, cv::LINE_AA);
  cv::rectangle(image, cv::Rect(22, 8, 20, 8), cv::Scalar(92, 72, 58, 255), cv::FILLED, cv::LINE_AA);
  cv::circle(image, {32, 33}, 14, cv::Scalar(240, 240, 240, 255), cv::FILLED, cv::LINE_AA);
  cv::circle(image, {32, 33}, 9, cv::Scalar(200, 140, 40, 255), cv::FILLED, cv::LINE_AA);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <run folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path runDir = argv[1];
  const std::filesystem::path skinDir = runDir / vidorra::kSkinFolderName;
  std::error_code error;
  // Also creates the run folder if it is absent, and an existing folder is no error. The overload
  // with an error code reports failure without throwing.
  std::filesystem::create_directories(skinDir, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", skinDir.string().c_str(), error.message().c_str());
    return 1;
  }

  // Every file is attempted even after a failure, because each write is evaluated before "&& ok".
  // The exit status is 1 if any of them failed, while 2 is kept for wrong arguments.
  bool ok = Write(skinDir / vidorra::kMainBackgroundFile, MainBackground());
  ok = Write(skinDir / vidorra::kFileListBackgroundFile, ListBackground()) && ok;
  ok = Write(skinDir / vidorra::kSelectBackgroundFile, SelectBackground()) && ok;
  for (const SkinControl& control : vidorra::kMainWindowLayout) {
    if (control.skinBase != nullptr) ok = WriteButton(skinDir, control) && ok;
  }
  for (const SkinControl& control : vidorra::kSelectDialogLayout) {
    if (control.skinBase != nullptr) ok = WriteButton(skinDir, control) && ok;
  }
  ok = Write(runDir / vidorra::kProgramIconFile, ProgramIcon()) && ok;
  return ok ? 0 : 1;
}
