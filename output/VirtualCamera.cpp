/*
 * Publishes the output image as a PipeWire video source and fills its buffers from callbacks on a
 * thread loop. Start builds the loop, context, core, stream and timer, and Stop takes them down
 * with the stream first and the loop last. Once a format is agreed, OnParamChanged settles the
 * buffer layout; while the stream runs, OnTimer triggers a cycle every 50 ms and OnProcess copies,
 * scales and converts one image. SNode holds the state the callbacks share, and Report passes
 * changes to the owner's listener.
 */
#include "output/VirtualCamera.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "capture/PipeWireContext.h"
#include "capture/PipeWireSource.h"
#include "diag/Log.h"
#include "frame/LockedImage.h"
#include "output/FrameFormat.h"

namespace vidorra {

// Everything below is touched on the loop thread only, or by the owner's thread while it
// holds the thread loop's lock (Start, Stop).
struct CVirtualCamera::SNode {
  CVirtualCamera* owner = nullptr;
  const CLockedImage* picture = nullptr;       // borrowed from the owner
  std::atomic<uint64_t>* framesSent = nullptr;  // the owner's counters
  std::atomic<bool>* streaming = nullptr;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  spa_hook coreListener{};
  spa_hook streamListener{};
  spa_source* timer = nullptr;
  cv::Size offered;            // the size the node was offered at
  cv::Size agreed;             // the size agreed with the consumer (empty before)
  EOutputFormat format = EOutputFormat::kI420;
  cv::Mat frame;               // the newest output image
  cv::Mat scaled;              // the picture at the agreed size when the sizes differ
  CFrameConverter converter;
  uint64_t sequence = 0;

  // The callbacks are free functions and cannot reach the owner's private Report; as a nested
  // type, SNode can, so they go through it.
  void Report(EVirtualCameraState state, const std::string& problem = std::string()) {
    owner->Report(state, problem);
  }
};

namespace {

constexpr uint64_t kFramePeriodNs = 1'000'000'000ull / kVirtualCameraFps;
constexpr uint64_t kIdlePeriodNs = 1'000'000'000ull;
constexpr int kBuffers = 4;

spa_video_format SpaFormatOf(EOutputFormat format) {
  switch (format) {
    case EOutputFormat::kI420:
      return SPA_VIDEO_FORMAT_I420;
    case EOutputFormat::kYuy2:
      return SPA_VIDEO_FORMAT_YUY2;
    case EOutputFormat::kBgrx:
      return SPA_VIDEO_FORMAT_BGRx;
  }
  return SPA_VIDEO_FORMAT_UNKNOWN;
}

bool OutputFormatOf(uint32_t spaFormat, EOutputFormat& format) {
  for (EOutputFormat candidate : {EOutputFormat::kI420, EOutputFormat::kYuy2, EOutputFormat::kBgrx}) {
    if (uint32_t(SpaFormatOf(candidate)) == spaFormat) {
      format = candidate;
      return true;
    }
  }
  return false;
}

// The formats offered at size, preferred first.
std::vector<EOutputFormat> OfferedFormats(cv::Size size) {
  std::vector<EOutputFormat> formats;
  for (EOutputFormat format : {EOutputFormat::kI420, EOutputFormat::kYuy2, EOutputFormat::kBgrx}) {
    if (IsOutputFormatUsable(format, size)) formats.push_back(format);
  }
  return formats;
}

// One EnumFormat param for one fixed format. Browsers' camera code reads the format as a plain
// id and drops a camera whose only param offers a choice there, so each format is a param of
// its own, preferred first.
const spa_pod* BuildEnumFormat(spa_pod_builder& builder, EOutputFormat format, cv::Size size) {
  spa_rectangle rectangle{uint32_t(size.width), uint32_t(size.height)};
  spa_fraction rate{uint32_t(kVirtualCameraFps), 1};
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
      SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(SpaFormatOf(format)),
      SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&rectangle),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
}

// Splits nanoseconds into the seconds and remainder that a timespec needs: 50,000,000 becomes 0 s
// and 50,000,000 ns, and 1,000,000,000 becomes 1 s and 0 ns. The first expiry counts from now,
// because the last argument asks for relative time.
void SetTimer(CVirtualCamera::SNode& node, uint64_t firstNs, uint64_t periodNs) {
  if (node.timer == nullptr) return;  // not made yet, or already gone
  timespec value{time_t(firstNs / 1'000'000'000ull), long(firstNs % 1'000'000'000ull)};
  timespec interval{time_t(periodNs / 1'000'000'000ull), long(periodNs % 1'000'000'000ull)};
  pw_loop_update_timer(pw_thread_loop_get_loop(node.loop), node.timer, &value, &interval, false);
}

// Connects the stream, offering the output image's current size (the default output size of
// 320 x 240 while the image is still empty).
bool ConnectStream(CVirtualCamera::SNode& node) {
  cv::Size size = node.picture->GetSize();
  if (size.empty()) size = cv::Size(320, 240);
  // OnTimer compares later picture sizes with this one, so a picture that differs from the 320 x
  // 240 default is offered anew. Clearing agreed makes OnProcess hand buffers back unfilled until
  // OnParamChanged has a new format.
  node.offered = size;
  node.agreed = cv::Size();
  // The format pods lie inside this stack buffer, which has to stay in scope until
  // pw_stream_connect returns.
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  std::vector<const spa_pod*> params;
  for (EOutputFormat format : OfferedFormats(size)) params.push_back(BuildEnumFormat(builder, format, size));
  // As a driver the stream starts its own graph cycles, which OnTimer relies on. MAP_BUFFERS has
  // the buffer memory mapped, so OnProcess can write through plane.data.
  const int result = pw_stream_connect(
      node.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params.data(),
      uint32_t(params.size()));
  if (result < 0) {
    LogLine("Share as camera: the PipeWire node could not be offered (%s).\n", spa_strerror(result));
    return false;
  }
  return true;
}

// Translates stream states into the owner's. States such as connecting are not reported, but they
// still clear the streaming flag and put the timer back to its idle period.
void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto& node = *static_cast<CVirtualCamera::SNode*>(data);
  const bool streaming = state == PW_STREAM_STATE_STREAMING;
  node.streaming->store(streaming);
  if (state == PW_STREAM_STATE_ERROR) {
    const std::string reason = error != nullptr ? error : "unknown error";
    LogLine("Share as camera: the PipeWire node failed (%s).\n", reason.c_str());
    node.Report(EVirtualCameraState::kFailed, "the camera node failed (" + reason + ")");
  } else if (streaming) {
    node.Report(EVirtualCameraState::kStreaming);
  } else if (state == PW_STREAM_STATE_PAUSED) {
    node.Report(EVirtualCameraState::kOffered);
  }
  // A new consumer gets its first frame at once.
  if (streaming) {
    // The first expiry is 1 ns away because 0 would disarm the timer; later ones follow every
    // 1,000,000,000 / 20 = 50,000,000 ns.
    SetTimer(node, 1, kFramePeriodNs);
  } else {
    SetTimer(node, kIdlePeriodNs, kIdlePeriodNs);
  }
}

void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto& node = *static_cast<CVirtualCamera::SNode*>(data);
  if (param == nullptr || id != SPA_PARAM_Format) return;
  spa_video_info_raw info{};
  // The parse comes first because info.format means something only if it succeeds. Setting the
  // error moves the stream to its error state, which OnStateChanged reports as kFailed.
  if (spa_format_video_raw_parse(param, &info) < 0 || !OutputFormatOf(info.format, node.format)) {
    pw_stream_set_error(node.stream, -EINVAL, "unsupported format");
    return;
  }
  node.agreed = cv::Size(int(info.size.width), int(info.size.height));
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[2];
  // Prefers 4 buffers and accepts 2 to 8. One block means the whole image, all planes of I420
  // included, lies in datas[0]. Size and stride must stay in step with the chunk values OnProcess
  // writes.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
      SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(kBuffers, 2, 8),
      SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(int(OutputFrameBytes(node.format, node.agreed))),
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(OutputFrameStride(node.format, node.agreed.width)),
      SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
  // Asks for room for a header in each buffer; without it OnProcess finds none and leaves out the
  // time stamp and sequence number.
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
      SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
      SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
  pw_stream_update_params(node.stream, params, 2);
}

// One frame: the newest output image, at the agreed size, in the agreed format.
void OnProcess(void* data) {
  auto& node = *static_cast<CVirtualCamera::SNode*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(node.stream);
  // No buffer is free, for example because the consumer still holds them; this frame is dropped
  // and a later timer tick tries again.
  if (buffer == nullptr) return;
  spa_buffer* spaBuffer = buffer->buffer;
  spa_data& plane = spaBuffer->datas[0];
  // A dequeued buffer has to be queued again on this path too, or the pool would run dry after a
  // few cycles.
  if (plane.data == nullptr || node.agreed.empty()) {
    pw_stream_queue_buffer(node.stream, buffer);
    return;
  }
  // Without a picture the consumer gets black, made at the agreed size so that no scaling follows.
  if (!node.picture->CopyTo(node.frame) || node.frame.empty()) {
    node.frame = cv::Mat::zeros(node.agreed, CV_8UC3);
  }
  // Points at the image to convert: the copy, the scaled one, or null if scaling threw. With null,
  // bytes stays 0 and the buffer goes out empty.
  const cv::Mat* frame = &node.frame;
  if (node.frame.size() != node.agreed) {
    try {
      cv::resize(node.frame, node.scaled, node.agreed, 0, 0, cv::INTER_LINEAR);
      frame = &node.scaled;
    } catch (const cv::Exception&) {
      frame = nullptr;
    }
  }
  uint32_t bytes = 0;
  if (frame != nullptr &&
      node.converter.Convert(*frame, node.format, static_cast<uint8_t*>(plane.data), plane.maxsize)) {
    bytes = uint32_t(OutputFrameBytes(node.format, node.agreed));
  }
  plane.chunk->offset = 0;
  plane.chunk->size = bytes;
  plane.chunk->stride = OutputFrameStride(node.format, node.agreed.width);
  if (auto* header = static_cast<spa_meta_header*>(
          spa_buffer_find_meta_data(spaBuffer, SPA_META_Header, sizeof(spa_meta_header)))) {
    header->pts = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    header->flags = 0;
    header->seq = node.sequence++;
    header->dts_offset = 0;
  }
  pw_stream_queue_buffer(node.stream, buffer);
  // Empty buffers are queued but not counted, so this counter can lag behind the sequence number.
  if (bytes != 0) node.framesSent->fetch_add(1);
}

// Streaming: asks for the next frame. Idle: re-offers the node when the picture's size changed.
void OnTimer(void* data, uint64_t) {
  auto& node = *static_cast<CVirtualCamera::SNode*>(data);
  if (pw_stream_get_state(node.stream, nullptr) == PW_STREAM_STATE_STREAMING) {
    pw_stream_trigger_process(node.stream);
    return;
  }
  // Reached only while no consumer streams. If 320 x 240 was offered and the picture is now 640 x
  // 480, the node reconnects once; ConnectStream stores the new size, so the next tick finds them
  // equal.
  const cv::Size size = node.picture->GetSize();
  if (!size.empty() && size != node.offered) {
    pw_stream_disconnect(node.stream);
    ConnectStream(node);
  }
}

// The daemon went away (it stopped or restarted): the node is gone with it.
void OnCoreError(void* data, uint32_t id, int, int result, const char* message) {
  auto& node = *static_cast<CVirtualCamera::SNode*>(data);
  if (id != PW_ID_CORE || result != -EPIPE) return;
  LogLine("Share as camera: the connection to PipeWire was lost (%s).\n", message != nullptr ? message : "");
  node.Report(EVirtualCameraState::kFailed, "the connection to PipeWire was lost");
}

// The listener keeps a pointer to this table rather than a copy, so the table needs static
// lifetime. Members left at zero are events without a handler.
const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.error = OnCoreError;
  return events;
}();

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = OnStateChanged;
  events.param_changed = OnParamChanged;
  events.process = OnProcess;
  return events;
}();

}  // namespace

CVirtualCamera::CVirtualCamera(const CLockedImage& picture) : m_picture(picture) {}

CVirtualCamera::~CVirtualCamera() { Stop(); }

bool CVirtualCamera::Start() {
  if (m_pNode) {
    // A node that failed after its start still holds its loop and core, although IsRunning is
    // false, so Stop has to release them before new ones are made.
    if (IsRunning()) return true;
    Stop();  // what is left of a failed node
  }
  InitPipeWireOnce();
  auto node = std::make_unique<SNode>();
  node->owner = this;
  node->picture = &m_picture;
  node->framesSent = &m_nFramesSent;
  node->streaming = &m_bStreaming;
  node->loop = pw_thread_loop_new("vidorra-camera", nullptr);
  std::string problem;  // a context that cannot be made is logged where it is made
  if (node->loop != nullptr) node->context = NewPipeWireContext(pw_thread_loop_get_loop(node->loop), &problem);
  if (node->context != nullptr) node->core = pw_context_connect(node->context, nullptr, 0);
  // Covers a missing loop, context or connection. errno is read before the clean-up can change it,
  // and the context is destroyed before the loop it runs on. m_pNode stays null.
  if (node->core == nullptr) {
    if (node->context != nullptr) {
      problem = std::string("PipeWire is not available (") + std::strerror(errno) + ")";
      LogLine("Share as camera: %s; the picture is not offered to other programs.\n", problem.c_str());
      pw_context_destroy(node->context);
    }
    if (node->loop != nullptr) pw_thread_loop_destroy(node->loop);
    Report(EVirtualCameraState::kFailed, problem.empty() ? "PipeWire is not available" : problem);
    return false;
  }
  m_nFramesSent.store(0);
  m_bStreaming.store(false);
  pw_thread_loop_lock(node->loop);
  // The listeners keep node.get(); the object stays at that address when the unique_ptr is moved
  // into m_pNode below.
  pw_core_add_listener(node->core, &node->coreListener, &kCoreEvents, node.get());
  pw_properties* properties = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
      PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, kVirtualCameraNodeName,
      PW_KEY_NODE_DESCRIPTION, kVirtualCameraNodeName, kOwnCameraMarkKey, "true", nullptr);
  node->stream = pw_stream_new(node->core, kVirtualCameraNodeName, properties);
  bool connected = false;
  if (node->stream != nullptr) {
    pw_stream_add_listener(node->stream, &node->streamListener, &kStreamEvents, node.get());
    node->timer = pw_loop_add_timer(pw_thread_loop_get_loop(node->loop), OnTimer, node.get());
    connected = node->timer != nullptr && ConnectStream(*node);
    if (connected) SetTimer(*node, kIdlePeriodNs, kIdlePeriodNs);
  }
  // Offered as far as this side knows; the loop thread reports what PipeWire makes of it.
  if (connected) Report(EVirtualCameraState::kOffered, std::string());
  pw_thread_loop_unlock(node->loop);
  m_pNode = std::move(node);
  // Stop clears what was built and reports kStopped, so kFailed has to come after it to be the
  // state that remains.
  if (!connected) {
    Stop();
    Report(EVirtualCameraState::kFailed, "the camera node could not be offered");
    return false;
  }
  // Started last, so the kOffered report above comes before anything the loop thread reports.
  pw_thread_loop_start(m_pNode->loop);
  return true;
}

void CVirtualCamera::Stop() {
  // A Start that could not connect leaves no node but the state kFailed; this resets the state and
  // its problem text.
  if (!m_pNode) {
    Report(EVirtualCameraState::kStopped, std::string());
    return;
  }
  SNode& node = *m_pNode;
  pw_thread_loop_lock(node.loop);
  // The stream first: destroying it reports a last state change, which sets the timer.
  if (node.stream != nullptr) pw_stream_destroy(node.stream);
  node.stream = nullptr;
  if (node.timer != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(node.loop), node.timer);
  node.timer = nullptr;
  // Unhooked before the disconnect, so closing the connection here is not reported as a lost one.
  spa_hook_remove(&node.coreListener);
  pw_core_disconnect(node.core);
  pw_thread_loop_unlock(node.loop);
  // The lock is released first because stopping waits for the loop thread, which needs that lock
  // to finish.
  pw_thread_loop_stop(node.loop);
  pw_context_destroy(node.context);
  pw_thread_loop_destroy(node.loop);
  m_pNode.reset();
  m_bStreaming.store(false);
  Report(EVirtualCameraState::kStopped, std::string());
}

bool CVirtualCamera::IsRunning() const {
  const EVirtualCameraState state = m_state.load();
  return state == EVirtualCameraState::kOffered || state == EVirtualCameraState::kStreaming;
}

std::string CVirtualCamera::GetProblem() const {
  std::lock_guard<std::mutex> guard(m_problemLock);
  return m_strProblem;
}

void CVirtualCamera::Report(EVirtualCameraState state, const std::string& problem) {
  {
    std::lock_guard<std::mutex> guard(m_problemLock);
    // Repeats are dropped: Start has already reported kOffered when the stream's move to paused
    // reports it again, so the listener hears it once.
    if (m_state.load() == state && m_strProblem == problem) return;
    m_state.store(state);
    m_strProblem = problem;
  }
  // Called without the lock, so a thread in GetProblem does not wait for the listener.
  if (m_pEvents != nullptr) m_pEvents->OnVirtualCameraState(state, problem);
}

}  // namespace vidorra
