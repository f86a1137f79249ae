/*
 * Plays a video source on a PipeWire thread loop of its own, so that a consumer under test
 * negotiates with a real node. Start connects an output stream with the caller's format offers and
 * then runs the loop. From there OnParam turns the agreed format into buffer requirements, while a
 * timer makes the stream ask OnProcess for each picture. The agreed size is shared with the test
 * thread under a mutex, and Stop takes everything down again.
 */
#pragma once
// A PipeWire camera node published by the test itself, offering exactly the EnumFormat params
// the test builds (sizes as lists, ranges, compressed formats), with grey pictures at 20 a
// second in whatever raw format and size a consumer agrees. Tests only.

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capture/PipeWireContext.h"

namespace vidorra::test {

class CPipeWireTestCamera {
 public:
  // Adds the node's EnumFormat params to builder (in the order offered).
  using ParamsBuilder = std::function<std::vector<const spa_pod*>(spa_pod_builder&)>;

  // Copying is ruled out below because the stream listener and the timer hold this object's
  // address as their callback data.
  CPipeWireTestCamera() = default;
  ~CPipeWireTestCamera() { Stop(); }
  CPipeWireTestCamera(const CPipeWireTestCamera&) = delete;
  CPipeWireTestCamera& operator=(const CPipeWireTestCamera&) = delete;

  // Publishes the node "name" in the session of the environment (PipeWireSession.h).
  bool Start(const std::string& name, const ParamsBuilder& build) {
    // The library must be initialised before any other PipeWire call.
    InitPipeWireOnce();
    m_loop = pw_thread_loop_new("test-camera", nullptr);
    if (m_loop == nullptr) return false;
    m_context = NewPipeWireContext(pw_thread_loop_get_loop(m_loop));
    if (m_context != nullptr) m_core = pw_context_connect(m_context, nullptr, 0);
    // Also reached when the context is null, since m_core then keeps its null. What was created so
    // far stays in the members for Stop to free.
    if (m_core == nullptr) return false;
    pw_thread_loop_lock(m_loop);
    m_stream = pw_stream_new(m_core, name.c_str(),
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, name.c_str(),
                                               PW_KEY_NODE_DESCRIPTION, name.c_str(), nullptr));
    int result = -1;
    if (m_stream != nullptr) {
      // The listener keeps a pointer to this table instead of a copy, so it must outlive the call;
      // one static table serves all cameras, told apart by the data pointer.
      static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.param_changed = OnParam;
        e.process = OnProcess;
        return e;
      }();
      pw_stream_add_listener(m_stream, &m_listener, &events, this);
      // The offered pods are built inside this array, so it has to stay in scope until
      // pw_stream_connect has taken them; all offers together must fit in it.
      uint8_t buffer[4096];
      spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
      std::vector<const spa_pod*> params = build(builder);
      result = pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                 static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                                 params.data(), uint32_t(params.size()));
      m_timer = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), OnTimer, this);
      // First delay and interval are both 50 ms, which gives the 20 pictures a second that the
      // format helpers below offer.
      timespec period{0, 50'000'000};
      pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_timer, &period, &period, false);
    }
    pw_thread_loop_unlock(m_loop);
    // The thread starts last, so no callback runs before stream and timer are set up. True means
    // that the loop runs, not that a consumer already sees the node.
    return result >= 0 && pw_thread_loop_start(m_loop) >= 0;
  }

  void Stop() {
    // Makes a second call harmless, as when the destructor follows an explicit Stop.
    if (m_loop == nullptr) return;
    pw_thread_loop_lock(m_loop);
    // The timer goes before the stream, because its callback uses the stream.
    if (m_timer != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_timer);
    if (m_stream != nullptr) pw_stream_destroy(m_stream);
    if (m_core != nullptr) pw_core_disconnect(m_core);
    pw_thread_loop_unlock(m_loop);
    // Stopping joins the loop thread, which may need the lock to finish, so the lock is released
    // first.
    pw_thread_loop_stop(m_loop);
    if (m_context != nullptr) pw_context_destroy(m_context);
    pw_thread_loop_destroy(m_loop);
    m_loop = nullptr;
  }

  // The raw size agreed last with a consumer.
  cv::Size AgreedSize() {
    // The loop thread writes the size during negotiation; it is 0x0 until a format has been
    // agreed.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
  }

  // I420 at any size from smallest to largest, preferred first.
  static const spa_pod* RangeOfSizes(spa_pod_builder& builder, spa_rectangle preferred, spa_rectangle smallest,
                                     spa_rectangle largest) {
    spa_fraction rate{20, 1};
    // The returned pod lies in the builder's memory and is valid only as long as that buffer.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_I420), SPA_FORMAT_VIDEO_size,
        SPA_POD_CHOICE_RANGE_Rectangle(&preferred, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
  }

  // One raw picture format at one size.
  static const spa_pod* RawFormat(spa_pod_builder& builder, spa_video_format format, spa_rectangle size) {
    spa_fraction rate{20, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
  }

 private:
  static void OnParam(void* data, uint32_t id, const spa_pod* param) {
    auto& self = *static_cast<CPipeWireTestCamera*>(data);
    // A null param means the format was cleared; the last agreed values are then kept.
    if (param == nullptr || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    const int bytesPerPixel = info.format == SPA_VIDEO_FORMAT_BGRx ? 4 : 2;  // I420 fits in 2 bytes a pixel
    {
      std::lock_guard<std::mutex> lock(self.m_mutex);
      self.m_size = cv::Size(int(info.size.width), int(info.size.height));
      self.m_format = info.format;
    }
    self.m_stride = info.format == SPA_VIDEO_FORMAT_BGRx ? int(info.size.width) * 4 : int(info.size.width);
    // For 640x480, BGRx takes 1,228,800 bytes; I420 gets 614,400, of which it needs 460,800.
    self.m_bytes = int(info.size.width * info.size.height) * bytesPerPixel;
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(self.m_bytes), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(self.m_stride)))};
    // Answers the format with the buffers wanted: 4 by preference, 2 to 8 accepted, each with one
    // block.
    pw_stream_update_params(self.m_stream, params, 1);
  }

  static void OnTimer(void* data, uint64_t) {
    auto& self = *static_cast<CPipeWireTestCamera*>(data);
    pw_stream_trigger_process(self.m_stream);
  }

  static void OnProcess(void* data) {
    auto& self = *static_cast<CPipeWireTestCamera*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self.m_stream);
    if (buffer == nullptr) return;
    spa_data& plane = buffer->buffer->datas[0];
    if (plane.data != nullptr && plane.maxsize >= uint32_t(self.m_bytes)) {
      // 128 in every byte is mid grey in BGRx and, with neutral chroma, in I420 too, so one fill
      // serves both.
      std::memset(plane.data, 128, size_t(self.m_bytes));
      plane.chunk->offset = 0;
      plane.chunk->size = uint32_t(self.m_bytes);
      plane.chunk->stride = self.m_stride;
    }
    // Queued even when it was not filled, since a buffer kept back would be lost to the stream's
    // pool.
    pw_stream_queue_buffer(self.m_stream, buffer);
  }

  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  pw_stream* m_stream = nullptr;
  spa_source* m_timer = nullptr;
  spa_hook m_listener{};
  // Loop thread only.
  int m_stride = 0;
  int m_bytes = 0;
  // Guarded by m_mutex: what was agreed, for the test thread.
  std::mutex m_mutex;
  cv::Size m_size;
  uint32_t m_format = SPA_VIDEO_FORMAT_UNKNOWN;
};

}  // namespace vidorra::test
