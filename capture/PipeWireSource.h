#pragma once
// PipeWire cameras: the video source nodes of the desktop's PipeWire session (cameras reached
// through libcamera or a sandbox portal, programs that publish a camera) as capture sources.
// The program's own camera node is never listed, and neither is a node that only mirrors a
// V4L2 device the list already holds.
//
// CPipeWireSource reads one node by its node.name; Open reads the formats the node offers before
// it connects. Frames arrive on PipeWire's loop thread,
// are converted to B G R there and wait in a one-slot buffer (guarded by one mutex) for
// ReadFrame. A node that goes away or fails makes the source lost: ReadFrame then returns
// false at once and LostReason says why.
//
// Threads: as ICaptureSource says (one user thread at a time); enumeration on any thread.

#include "capture/CaptureSource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidorra {

// The program's own camera node (output/VirtualCamera.h), never listed: its node.name, and a
// property that marks it (seen by programs that read the node's full properties; the registry
// announces only well-known keys, the name among them).
inline constexpr const char* kOwnCameraNodeName = "Vidorra";
inline constexpr const char* kOwnCameraMarkKey = "vidorra.output";

// The properties of one PipeWire node, as the registry announces them.
using PipeWireProperties = std::map<std::string, std::string>;

// The camera entries among nodes, in the order given: video sources ("Video/Source") other than
// the program's own output and other than mirrors of v4l2Devices' nodes (object.path
// "v4l2:<node>", or api.v4l2.path),
// named by node.description, else node.nick, else node.name; the path is node.name.
std::vector<SCaptureSourceInfo> ChoosePipeWireCameras(const std::vector<PipeWireProperties>& nodes,
                                                      const std::vector<SCaptureSourceInfo>& v4l2Devices);
// The cameras of the running PipeWire session (empty without one; waits at most a second).
std::vector<SCaptureSourceInfo> EnumeratePipeWireCameras(const std::vector<SCaptureSourceInfo>& v4l2Devices);

class CPipeWireSource : public ICaptureSource {
 public:
  explicit CPipeWireSource(std::string nodeName);
  ~CPipeWireSource() override;
  CPipeWireSource(const CPipeWireSource&) = delete;
  CPipeWireSource& operator=(const CPipeWireSource&) = delete;

  // Connects to the node and waits (at most 5 s) until a picture format is agreed; false at
  // once when the session has no such node.
  bool Open() override;
  void Close() override;
  // The size agreed at Open (later size changes are scaled to it).
  cv::Size GetFrameSize() const override;
  bool ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) override;
  // Empty while frames may still come; why the camera is lost once it is.
  std::string LostReason() const override;
  // Why Open failed: no session, no such camera, no picture format agreed.
  std::string OpenProblem() const override { return m_strOpenProblem; }
  // The size asked for at Open when the node offers it; otherwise proposed first (640 × 480
  // when empty) and the camera decides.
  void SetRequestedSize(cv::Size size) override { m_requestedSize = size; }
  // The sizes the node offers in the picture formats read here (each size of a list; for a
  // range its default and the common sizes inside it) and the size agreed, largest first.
  std::vector<cv::Size> GetOfferedSizes() const override;

  struct SStream;  // the PipeWire objects and the frame slot (PipeWireSource.cpp)

 private:
  std::string m_strNode;
  std::string m_strOpenProblem;
  cv::Size m_requestedSize;
  std::unique_ptr<SStream> m_pStream;
};

}  // namespace vidorra
