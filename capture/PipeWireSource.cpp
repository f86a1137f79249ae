/*
 * Lists PipeWire cameras and reads pictures from one of them. Enumeration runs a short-lived main
 * loop on the calling thread, while an open source has its own loop thread whose callbacks fill an
 * SStream. Open goes in stages: find the node by name, read the sizes it offers, then connect a
 * stream and wait for an agreed format. From then on each buffer is converted to BGR on the loop
 * thread and swapped into a single slot, from which ReadFrame copies. The mutex in SStream guards
 * what both threads touch; PipeWire objects are handled under the loop's lock once its thread
 * runs.
 */
#include "capture/PipeWireSource.h"

#include "capture/PipeWireContext.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/iter.h>
#include <spa/utils/result.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace vidorra {
namespace {

// One budget for the whole of Open's waiting: if reading the node's formats takes 1 second, 4 are
// left for agreeing on one.
constexpr std::chrono::seconds kFormatWait(5);
constexpr int kEnumerationWaitMs = 1000;

// A missing key and an empty value both give an empty string, so callers need only one test.
std::string Property(const PipeWireProperties& properties, const char* key) {
  const auto found = properties.find(key);
  return found != properties.end() ? found->second : std::string();
}

// Keys and values are copied into strings, so the map stays valid after the callback that lent the
// dictionary has returned.
PipeWireProperties PropertiesOf(const spa_dict* dict) {
  PipeWireProperties properties;
  if (dict == nullptr) return properties;
  const spa_dict_item* item;
  spa_dict_for_each(item, dict) {
    if (item->key != nullptr && item->value != nullptr) properties[item->key] = item->value;
  }
  return properties;
}

// The picture formats ToBgr reads, preferred first.
constexpr uint32_t kReadableFormats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                         SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_BGR,  SPA_VIDEO_FORMAT_RGB,
                                         SPA_VIDEO_FORMAT_I420, SPA_VIDEO_FORMAT_YUY2, SPA_VIDEO_FORMAT_NV12};

// AppendOfferedSizes uses this to drop sizes offered only in formats that ToBgr would refuse, so a
// format added to the list needs a case there too.
bool IsReadableFormat(uint32_t format) {
  return std::find(std::begin(kReadableFormats), std::end(kReadableFormats), format) != std::end(kReadableFormats);
}

// ---- Enumeration ----

struct SRegistryScan {
  pw_main_loop* loop = nullptr;
  std::vector<PipeWireProperties> nodes;
  int syncSequence = 0;
};

// Called for each global object the registry announces; everything but nodes is passed over, and
// the choice among nodes is left to ChoosePipeWireCameras.
void OnScanGlobal(void* data, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  if (type == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
  static_cast<SRegistryScan*>(data)->nodes.push_back(PropertiesOf(props));
}

// The server answers requests in order, so when the sync comes back the objects that existed at
// the time have been announced and the scan can stop.
void OnScanDone(void* data, uint32_t id, int sequence) {
  auto& scan = *static_cast<SRegistryScan*>(data);
  if (id == PW_ID_CORE && sequence == scan.syncSequence) pw_main_loop_quit(scan.loop);
}

// Ends the scan when the sync is not answered in time; the nodes gathered so far are still used.
void OnScanTimeout(void* data, uint64_t) { pw_main_loop_quit(static_cast<SRegistryScan*>(data)->loop); }

// ---- Reading one node ----

// The bytes from one row of the first plane to the next when the producer gives no stride:
// what the chunk holds per row for the packed formats, the width for the 4:2:0 ones.
int DefaultStride(uint32_t format, size_t bytes, cv::Size size) {
  // Dividing would be wrong for 4:2:0, whose block also holds chroma rows: 640 × 480 in I420 is
  // 460800 bytes, which over 480 rows gives 960, not 640. For BGRx, 1228800 / 480 gives the right
  // 2560.
  if (format == SPA_VIDEO_FORMAT_I420 || format == SPA_VIDEO_FORMAT_NV12) return size.width;
  return size.height > 0 ? int(bytes / size_t(size.height)) : 0;
}

// Converts one buffer of format (rows stride bytes apart; 0: see DefaultStride) into bgr; false
// for a format or a buffer that does not fit.
bool ToBgr(uint32_t format, const uint8_t* data, size_t bytes, int stride, cv::Size size, cv::Mat& bgr,
           cv::Mat& scratch) {
  const int w = size.width;
  const int h = size.height;
  if (stride == 0) stride = DefaultStride(format, bytes, size);
  // A negative stride, meaning rows stored bottom up, is refused here too, so the conversions to
  // size_t below cannot wrap.
  if (w <= 0 || h <= 0 || stride <= 0) return false;
  auto fits = [&](size_t needed) { return bytes >= needed; };
  // cv::Mat takes only a non-const pointer; the pixels are read through it and never written.
  auto* pixels = const_cast<uint8_t*>(data);
  try {
    switch (format) {
      case SPA_VIDEO_FORMAT_BGRx:
      case SPA_VIDEO_FORMAT_BGRA:
        // Both checks are needed: the first keeps the last row inside the buffer, the second keeps
        // a row of w pixels inside its stride. The fourth byte, alpha or padding, is dropped.
        if (!fits(size_t(stride) * h) || stride < w * 4) return false;
        cv::cvtColor(cv::Mat(size, CV_8UC4, pixels, size_t(stride)), bgr, cv::COLOR_BGRA2BGR);
        return true;
      case SPA_VIDEO_FORMAT_RGBx:
      case SPA_VIDEO_FORMAT_RGBA:
        if (!fits(size_t(stride) * h) || stride < w * 4) return false;
        cv::cvtColor(cv::Mat(size, CV_8UC4, pixels, size_t(stride)), bgr, cv::COLOR_RGBA2BGR);
        return true;
      case SPA_VIDEO_FORMAT_BGR:
        if (!fits(size_t(stride) * h) || stride < w * 3) return false;
        // A real copy, not a Mat header left pointing at the buffer, because the buffer goes back
        // to PipeWire right after the conversion.
        cv::Mat(size, CV_8UC3, pixels, size_t(stride)).copyTo(bgr);
        return true;
      case SPA_VIDEO_FORMAT_RGB:
        if (!fits(size_t(stride) * h) || stride < w * 3) return false;
        cv::cvtColor(cv::Mat(size, CV_8UC3, pixels, size_t(stride)), bgr, cv::COLOR_RGB2BGR);
        return true;
      case SPA_VIDEO_FORMAT_YUY2:
        // Two neighbouring pixels share one pair of chroma samples in YUY2, so an odd width has no
        // complete last pair.
        if (!fits(size_t(stride) * h) || stride < w * 2 || w % 2 != 0) return false;
        cv::cvtColor(cv::Mat(size, CV_8UC2, pixels, size_t(stride)), bgr, cv::COLOR_YUV2BGR_YUY2);
        return true;
      case SPA_VIDEO_FORMAT_I420:
      case SPA_VIDEO_FORMAT_NV12: {
        // Planes one after another in the block: luma rows stride apart, then the chroma rows
        // (I420: two planes of stride / 2, or that rounded up to 4 bytes as GStreamer lays them
        // out when the chunk is big enough for it; NV12: one interleaved plane of stride).
        if (w % 2 != 0 || h % 2 != 0 || stride < w) return false;
        const size_t lumaBytes = size_t(stride) * h;
        const bool planar = format == SPA_VIDEO_FORMAT_I420;
        size_t chromaStride = planar ? size_t(stride) / 2 : size_t(stride);
        // With a stride of 644 the half is 322 and the rounded value 324. At 480 rows the luma
        // takes 309120 bytes, and the two chroma planes have 480 rows together, so 324 is chosen
        // only if the chunk holds at least 309120 + 324 × 480 = 464640 bytes.
        const size_t roundedChroma = (chromaStride + 3) & ~size_t(3);
        if (planar && bytes >= lumaBytes + roundedChroma * h) chromaStride = roundedChroma;
        const size_t chromaBytes = chromaStride * (h / 2) * (planar ? 2 : 1);
        if (!fits(lumaBytes + chromaBytes)) return false;
        // cvtColor wants luma and chroma in one image without row padding, h × 3 / 2 rows high:
        // 640 × 480 becomes 720 rows of 640 bytes. The scratch image is reused while the size
        // stays the same.
        scratch.create(h * 3 / 2, w, CV_8UC1);
        for (int y = 0; y < h; ++y) std::memcpy(scratch.ptr(y), data + size_t(y) * stride, size_t(w));
        // From here the chroma is written as one run of bytes across row ends, which works because
        // a Mat allocated by create has no gaps between rows.
        uint8_t* chroma = scratch.ptr(h);
        const uint8_t* source = data + lumaBytes;
        if (planar) {
          // The two planes keep their order from the source; each has h / 2 rows of w / 2 bytes,
          // so together they fill the last h / 2 rows of scratch.
          for (int plane = 0; plane < 2; ++plane) {
            for (int y = 0; y < h / 2; ++y) {
              std::memcpy(chroma, source + y * chromaStride, size_t(w / 2));
              chroma += w / 2;
            }
            source += chromaStride * (h / 2);
          }
        } else {
          for (int y = 0; y < h / 2; ++y) {
            std::memcpy(chroma, source + y * chromaStride, size_t(w));
            chroma += w;
          }
        }
        cv::cvtColor(scratch, bgr, planar ? cv::COLOR_YUV2BGR_I420 : cv::COLOR_YUV2BGR_NV12);
        return true;
      }
      default:
        return false;
    }
  } catch (const cv::Exception&) {
    // An OpenCV failure costs just this one picture; let through, the exception would unwind into
    // PipeWire's C code, which called the stream callback.
    return false;
  }
}

}  // namespace

// Works on plain property maps and needs no PipeWire connection. Nodes that are not video sources
// or have no name are skipped, as are the program's own camera and devices already listed through
// V4L2; the rest keep their order.
std::vector<SCaptureSourceInfo> ChoosePipeWireCameras(const std::vector<PipeWireProperties>& nodes,
                                                      const std::vector<SCaptureSourceInfo>& v4l2Devices) {
  std::vector<SCaptureSourceInfo> cameras;
  for (const PipeWireProperties& node : nodes) {
    const std::string nodeName = Property(node, PW_KEY_NODE_NAME);
    if (Property(node, PW_KEY_MEDIA_CLASS) != "Video/Source" || nodeName.empty()) continue;
    // Either sign is enough, the name or the mark, so that the program does not offer its own
    // output as an input.
    if (nodeName == kOwnCameraNodeName || !Property(node, kOwnCameraMarkKey).empty()) continue;
    const std::string objectPath = Property(node, PW_KEY_OBJECT_PATH);
    const std::string v4l2Path = Property(node, "api.v4l2.path");
    bool mirrored = false;
    for (const SCaptureSourceInfo& device : v4l2Devices) {
      // Either property can tie a node to a device: for /dev/video0 the path property equals it,
      // or the object path reads "v4l2:/dev/video0". An empty path property is not compared, since
      // it says nothing about the device.
      mirrored |= (!v4l2Path.empty() && device.strPath == v4l2Path) || objectPath == "v4l2:" + device.strPath;
    }
    if (mirrored) continue;
    SCaptureSourceInfo camera;
    camera.eKind = SCaptureSourceInfo::EKind::PipeWire;
    camera.strName = Property(node, PW_KEY_NODE_DESCRIPTION);
    // The shown name falls back from description to nick to node name, and the last is known not
    // to be empty here.
    if (camera.strName.empty()) camera.strName = Property(node, PW_KEY_NODE_NICK);
    if (camera.strName.empty()) camera.strName = nodeName;
    // The node name goes into the path because that is what a CPipeWireSource is constructed with
    // and what it searches the registry for.
    camera.strPath = nodeName;
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

// Blocks the caller while it scans. The callbacks run inside pw_main_loop_run on this same thread,
// so the scan needs no lock. Without a connection the node list stays empty, and so does the
// result.
std::vector<SCaptureSourceInfo> EnumeratePipeWireCameras(const std::vector<SCaptureSourceInfo>& v4l2Devices) {
  InitPipeWireOnce();
  SRegistryScan scan;
  scan.loop = pw_main_loop_new(nullptr);
  if (scan.loop == nullptr) return {};
  pw_loop* loop = pw_main_loop_get_loop(scan.loop);
  pw_context* context = NewPipeWireContext(loop);
  pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
  if (core != nullptr) {
    pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = OnScanGlobal;
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = OnScanDone;
    spa_hook registryListener{};
    spa_hook coreListener{};
    pw_registry_add_listener(registry, &registryListener, &registryEvents, &scan);
    pw_core_add_listener(core, &coreListener, &coreEvents, &scan);
    // Sent after the registry was requested and both listeners were added, so the announcements
    // come before the answer and none is missed. The loop is not running yet, so OnScanDone cannot
    // see the sequence before it is stored.
    scan.syncSequence = pw_core_sync(core, PW_ID_CORE, 0);
    spa_source* timer = pw_loop_add_timer(loop, OnScanTimeout, &scan);
    // Seconds and nanoseconds apart: 1000 ms gives 1 s and 0 ns, while 1500 would give 1 s and
    // 500000000 ns. With no interval passed below, the timer fires once.
    timespec wait{kEnumerationWaitMs / 1000, (kEnumerationWaitMs % 1000) * 1'000'000L};
    pw_loop_update_timer(loop, timer, &wait, nullptr, false);
    pw_main_loop_run(scan.loop);
    pw_loop_destroy_source(loop, timer);
    // The hooks live on this stack frame and are linked into the proxies' listener lists, so they
    // are taken out before the proxies go and the frame ends.
    spa_hook_remove(&coreListener);
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    pw_core_disconnect(core);
  }
  // The context works on the loop, so it goes first.
  if (context != nullptr) pw_context_destroy(context);
  pw_main_loop_destroy(scan.loop);
  return ChoosePipeWireCameras(scan.nodes, v4l2Devices);
}

// The objects of one connection to the node, and the slot the loop thread fills.
struct CPipeWireSource::SStream {
  std::string nodeName;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  pw_stream* stream = nullptr;
  // Also marks the search as done: once it is set, another node of the same name is ignored.
  pw_proxy* node = nullptr;  // bound to read the node's formats
  spa_hook registryListener{};
  spa_hook coreListener{};
  spa_hook streamListener{};
  spa_hook nodeListener{};
  // Set even if binding the node fails. OnCoreDone takes the invalid value to mean that no node of
  // this name exists.
  uint32_t nodeId = SPA_ID_INVALID;  // the node's registry id, once announced
  int syncSequence = -1;             // the registry has been read once this comes back
  // Stays -1 until OnCoreDone has seen the registry's answer and sends the second sync.
  int formatsSequence = -1;          // the node's formats have been read once this comes back
  // Loop thread only.
  uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
  // Follows each format change, as the conversion must, whereas agreedSize keeps the first size so
  // that the frame size reported to callers does not change.
  cv::Size formatSize;
  // The target of the conversion, filled without the lock and then swapped with latest, so two
  // images take turns and their memory is reused.
  cv::Mat converted;
  cv::Mat scratch;
  // Guarded by mutex; condition wakes Open and ReadFrame.
  std::mutex mutex;
  std::condition_variable condition;
  cv::Size agreedSize;  // set once, at the first agreed format
  bool registryRead = false;
  bool formatsRead = false;
  std::vector<cv::Size> offeredSizes;  // filled until formatsRead
  cv::Mat latest;
  // Set with each new picture and cleared when ReadFrame takes it, so the same picture is not
  // delivered twice.
  bool hasNewFrame = false;
  std::string lostReason;

  // The first reason is kept, since later errors are often only consequences of it. The lock is
  // released before notifying, so a woken thread can take it at once.
  void SetLost(const std::string& reason) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (lostReason.empty()) lostReason = reason;
    }
    condition.notify_all();
  }
};

namespace {

using SStream = CPipeWireSource::SStream;

// The sizes one EnumFormat param of the node offers in a picture format ToBgr reads: each size
// of a list, or a range's default and the common sizes inside it.
void AppendOfferedSizes(const spa_pod* param, std::vector<cv::Size>& sizes) {
  // Appends to sizes what this one param offers and may be called for several params in turn, so
  // duplicates can arise; GetOfferedSizes removes them.
  uint32_t mediaType = 0, mediaSubtype = 0;
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
    return;  // compressed pictures are never asked for
  }
  uint32_t count = 0, choice = SPA_CHOICE_None;
  // A param that names no picture format is not rejected; its sizes are taken as they are.
  if (const spa_pod_prop* format = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_format)) {
    const spa_pod* values = spa_pod_get_values(&format->value, &count, &choice);
    if (values->type != SPA_TYPE_Id || values->size < sizeof(uint32_t)) return;
    const auto* ids = static_cast<const uint32_t*>(SPA_POD_BODY_CONST(values));
    bool readable = false;
    // In an enumeration the first value is the default and the alternatives follow, so it is
    // skipped when there are others. A lone value is the only one and is read from index 0.
    for (uint32_t i = choice == SPA_CHOICE_Enum && count > 1 ? 1 : 0; i < count; ++i) {
      readable |= IsReadableFormat(ids[i]);
    }
    if (!readable) return;
  }
  const spa_pod_prop* size = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_size);
  if (size == nullptr) return;
  const spa_pod* values = spa_pod_get_values(&size->value, &count, &choice);
  if (values->type != SPA_TYPE_Rectangle || values->size < sizeof(spa_rectangle) || count == 0) return;
  const auto* rectangles = static_cast<const spa_rectangle*>(SPA_POD_BODY_CONST(values));
  const auto asSize = [](const spa_rectangle& r) {
    // Each side is capped at 65536 before the cast, because a large unsigned value would not fit
    // an int.
    return cv::Size(int(std::min<uint32_t>(r.width, 1u << 16)), int(std::min<uint32_t>(r.height, 1u << 16)));
  };
  switch (choice) {
    case SPA_CHOICE_None:
      sizes.push_back(asSize(rectangles[0]));
      break;
    case SPA_CHOICE_Enum:
      for (uint32_t i = count > 1 ? 1 : 0; i < count; ++i) sizes.push_back(asSize(rectangles[i]));
      break;
    case SPA_CHOICE_Range:
    case SPA_CHOICE_Step:
      // A range holds default, minimum and maximum in this order, and a stepped one adds the step
      // as a fourth value. With fewer than three there are no bounds to read.
      if (count < 3) break;
      sizes.push_back(asSize(rectangles[0]));
      for (const cv::Size& common :
           CommonSizesInRange(asSize(rectangles[1]), asSize(rectangles[2]),
                              choice == SPA_CHOICE_Step && count >= 4 ? asSize(rectangles[3]) : cv::Size(1, 1))) {
        sizes.push_back(common);
      }
      break;
    default:
      break;
  }
  // Sizes with a zero side describe no picture and would otherwise reach the list shown to
  // callers.
  sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [](const cv::Size& s) { return s.empty(); }), sizes.end());
}

// Called once for each format the node answers with. After formatsRead the list is closed, so
// later param events cannot change what Open has already read.
void OnNodeParam(void* data, int, uint32_t id, uint32_t, uint32_t, const spa_pod* param) {
  auto& s = *static_cast<SStream*>(data);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (id == SPA_PARAM_EnumFormat && param != nullptr && !s.formatsRead) AppendOfferedSizes(param, s.offeredSizes);
}

const pw_node_events kNodeEvents = [] {
  pw_node_events events{};
  events.version = PW_VERSION_NODE_EVENTS;
  events.param = OnNodeParam;
  return events;
}();

// Looks for the first node with the wanted name among the announced objects and asks for its
// formats straight away.
void OnNodeGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
  auto& s = *static_cast<SStream*>(data);
  if (type == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || props == nullptr) return;
  const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
  if (name == nullptr || s.nodeName != name || s.node != nullptr) return;
  s.nodeId = id;
  // Its formats, read before the stream connects so a requested size can be asked for outright.
  s.node = static_cast<pw_proxy*>(pw_registry_bind(s.registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (s.node == nullptr) return;
  pw_proxy_add_object_listener(s.node, &s.nodeListener, &kNodeEvents, &s);
  // Starts at index 0 with no upper limit and no filter. The answers arrive through OnNodeParam,
  // and the request goes out before OnCoreDone sends the second sync, whose return therefore marks
  // their end.
  pw_node_enum_params(reinterpret_cast<pw_node*>(s.node), 0, SPA_PARAM_EnumFormat, 0, UINT32_MAX, nullptr);
}

void OnNodeGlobalRemove(void* data, uint32_t id) {
  auto& s = *static_cast<SStream*>(data);
  // Until the node is found nodeId holds the invalid id, which no announced object has, so
  // removals of other objects do nothing.
  if (id == s.nodeId) s.SetLost("the PipeWire camera went away");
}

// Drives the two round trips that Open waits for. The first answer shows whether the node exists
// and, if it does, sends the second sync; the second closes the list of sizes. If the node could
// not be bound, the second still comes back and the list is simply empty.
void OnCoreDone(void* data, uint32_t id, int sequence) {
  auto& s = *static_cast<SStream*>(data);
  if (id != PW_ID_CORE) return;
  if (sequence == s.formatsSequence) {
    // The node's answers to the format request came before this.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.formatsRead = true;
  } else if (sequence == s.syncSequence) {
    // Judged only now, because until this answer the node could still have been announced.
    const bool missing = s.nodeId == SPA_ID_INVALID;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.registryRead = true;
    }
    if (missing) s.SetLost("there is no PipeWire camera \"" + s.nodeName + "\"");
    // Asked after the node's format request, so it comes back after the node's answers.
    if (!missing) s.formatsSequence = pw_core_sync(s.core, PW_ID_CORE, 0);
  } else {
    // Answers to other syncs change nothing, so nobody is woken.
    return;
  }
  s.condition.notify_all();
}

void OnStreamState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto& s = *static_cast<SStream*>(data);
  // Covers errors both before a format is agreed, where Open reports the text, and later, where
  // LostReason does.
  if (state == PW_STREAM_STATE_ERROR) s.SetLost(std::string("PipeWire: ") + (error != nullptr ? error : "stream error"));
}

// Runs when the stream's format is settled or changes; a null param means that the format was
// cleared and is ignored.
void OnStreamParam(void* data, uint32_t id, const spa_pod* param) {
  auto& s = *static_cast<SStream*>(data);
  if (param == nullptr || id != SPA_PARAM_Format) return;
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(param, &info) < 0) return;
  // Needs no lock: the stream is connected without the real-time process flag, so OnStreamProcess,
  // which reads these fields, runs on this same loop thread.
  s.format = info.format;
  s.formatSize = cv::Size(int(info.size.width), int(info.size.height));
  uint8_t buffer[512];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  // Asks for 4 buffers, accepting 2 to 16, in plain or file-backed memory only, since ToBgr reads
  // the pixels through an ordinary pointer. PW_STREAM_FLAG_MAP_BUFFERS in Open has the file-backed
  // ones mapped.
  const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
      SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
      SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))))};
  pw_stream_update_params(s.stream, params, 1);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.agreedSize.empty()) s.agreedSize = s.formatSize;
  }
  s.condition.notify_all();
}

// Converts outside the lock, so a reader is held up only for the swap and not for a whole colour
// conversion.
void OnStreamProcess(void* data) {
  auto& s = *static_cast<SStream*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(s.stream);
  if (buffer == nullptr) return;
  const spa_data& plane = buffer->buffer->datas[0];
  bool converted = false;
  if (plane.data != nullptr && plane.chunk != nullptr) {
    // The offset and size come from the producer and are cut to the mapped area. With maxsize
    // 1000, an offset of 1200 becomes 1000 and leaves 0 bytes, which ToBgr refuses; the
    // subtraction cannot go below zero.
    const uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
    const uint32_t bytes = std::min(plane.chunk->size, plane.maxsize - offset);
    converted = ToBgr(s.format, static_cast<const uint8_t*>(plane.data) + offset, bytes,
                      plane.chunk->stride, s.formatSize, s.converted, s.scratch);
  }
  // Given back only after the conversion has read it, and also when the conversion failed, or the
  // stream would run out of buffers.
  pw_stream_queue_buffer(s.stream, buffer);
  if (!converted) return;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Exchanges only the image headers. A picture nobody has read yet is replaced, so a slow
    // reader gets the newest one and no queue builds up.
    cv::swap(s.latest, s.converted);
    s.hasNewFrame = true;
  }
  s.condition.notify_all();
}

const pw_stream_events kStreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = OnStreamState;
  events.param_changed = OnStreamParam;
  events.process = OnStreamProcess;
  return events;
}();

const pw_core_events kCoreEvents = [] {
  pw_core_events events{};
  events.version = PW_VERSION_CORE_EVENTS;
  events.done = OnCoreDone;
  return events;
}();

const pw_registry_events kRegistryEvents = [] {
  pw_registry_events events{};
  events.version = PW_VERSION_REGISTRY_EVENTS;
  events.global = OnNodeGlobal;
  events.global_remove = OnNodeGlobalRemove;
  return events;
}();

// The formats asked for: every one ToBgr reads at any rate (camera-like default), and either
// exactly the size given or any size (preferring the one requested, else 640 × 480).
const spa_pod* BuildEnumFormat(spa_pod_builder& builder, cv::Size requested, bool onlyThatSize) {
  spa_rectangle defaultSize{640, 480}, minSize{1, 1}, maxSize{8192, 8192};
  if (!requested.empty()) defaultSize = spa_rectangle{uint32_t(requested.width), uint32_t(requested.height)};
  spa_fraction defaultRate{20, 1}, minRate{0, 1}, maxRate{1000, 1};
  spa_pod_frame object, choice;
  spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                      SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
  spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
  spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
  // BGRx therefore appears twice in the pod, once as the default and once among the choices.
  spa_pod_builder_id(&builder, kReadableFormats[0]);  // the default, then the choices
  for (uint32_t format : kReadableFormats) spa_pod_builder_id(&builder, format);
  spa_pod_builder_pop(&builder, &choice);
  if (onlyThatSize) {
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&defaultSize), 0);
  } else {
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size,
                        SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize), 0);
  }
  spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_framerate,
                      SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate), 0);
  // The pod lies in the memory behind the builder, so the caller's buffer must live until
  // pw_stream_connect has used it.
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
}

}  // namespace

CPipeWireSource::CPipeWireSource(std::string nodeName) : m_strNode(std::move(nodeName)) {}

CPipeWireSource::~CPipeWireSource() { Close(); }

bool CPipeWireSource::Open() {
  // Lets Open be called on a source that is already open or was lost; it then starts afresh.
  Close();
  m_strOpenProblem.clear();
  InitPipeWireOnce();
  auto s = std::make_unique<SStream>();
  s->nodeName = m_strNode;
  s->loop = pw_thread_loop_new("vidorra-pw-input", nullptr);
  // The loop's thread has not been started yet, so the context and the connection are made without
  // the loop's lock.
  if (s->loop != nullptr) s->context = NewPipeWireContext(pw_thread_loop_get_loop(s->loop));
  if (s->context != nullptr) s->core = pw_context_connect(s->context, nullptr, 0);
  if (s->core == nullptr) {
    // Cleaned up by hand because Close works on m_pStream, which is set only once there is a core
    // to disconnect.
    if (s->context != nullptr) pw_context_destroy(s->context);
    if (s->loop != nullptr) pw_thread_loop_destroy(s->loop);
    m_strOpenProblem = "no PipeWire session is running";
    return false;
  }
  m_pStream = std::move(s);
  SStream& stream = *m_pStream;
  const auto deadline = std::chrono::steady_clock::now() + kFormatWait;
  // First the registry and the node's formats (a round trip or two), then the stream.
  pw_thread_loop_lock(stream.loop);
  stream.registry = pw_core_get_registry(stream.core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(stream.registry, &stream.registryListener, &kRegistryEvents, &stream);
  pw_core_add_listener(stream.core, &stream.coreListener, &kCoreEvents, &stream);
  // Stored while the loop thread is not yet running, so OnCoreDone cannot meet an answer whose
  // number it does not know.
  stream.syncSequence = pw_core_sync(stream.core, PW_ID_CORE, 0);
  pw_thread_loop_unlock(stream.loop);
  if (pw_thread_loop_start(stream.loop) < 0) {
    Close();
    m_strOpenProblem = "the PipeWire camera \"" + m_strNode + "\" cannot be connected";
    return false;
  }
  std::vector<cv::Size> offered;
  {
    std::unique_lock<std::mutex> lock(stream.mutex);
    stream.condition.wait_until(lock, deadline, [&] { return stream.formatsRead || !stream.lostReason.empty(); });
    if (stream.formatsRead) offered = stream.offeredSizes;
    if (!stream.lostReason.empty()) {
      const std::string lost = stream.lostReason;
      // Close destroys the SStream, mutex included, so the reason is copied and the lock released
      // first.
      lock.unlock();
      Close();
      m_strOpenProblem = lost;
      return false;
    }
  }
  // Only an exact match counts: a request for 1280 × 720 is put first if that very size was
  // offered; otherwise it is just the preferred value of the open range.
  const bool requestedOffered =
      !m_requestedSize.empty() && std::find(offered.begin(), offered.end(), m_requestedSize) != offered.end();
  pw_thread_loop_lock(stream.loop);
  // The target is the node's name, and the last property keeps the session from moving the stream
  // to another camera when this one goes. pw_stream_new takes over the properties, so they are not
  // freed here.
  pw_properties* properties = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
      PW_KEY_TARGET_OBJECT, m_strNode.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
  stream.stream = pw_stream_new(stream.core, "Vidorra camera input", properties);
  // Stands as the result if no stream could be made, so that case takes the same way out as a
  // failed connect.
  int result = -ENOMEM;
  if (stream.stream != nullptr) {
    pw_stream_add_listener(stream.stream, &stream.streamListener, &kStreamEvents, &stream);
    // A size the node offers is asked for outright (the node's own default would win a range),
    // any size after it.
    uint8_t buffer[2048];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[2];
    uint32_t count = 0;
    // The order of the params is the order of preference. Both pods share one builder and lie one
    // after the other in buffer.
    if (requestedOffered) params[count++] = BuildEnumFormat(builder, m_requestedSize, true);
    params[count++] = BuildEnumFormat(builder, m_requestedSize, false);
    result = pw_stream_connect(stream.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                               static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                               params, count);
  }
  pw_thread_loop_unlock(stream.loop);
  if (result < 0) {
    Close();
    m_strOpenProblem = "the PipeWire camera \"" + m_strNode + "\" cannot be connected";
    return false;
  }
  std::unique_lock<std::mutex> lock(stream.mutex);
  const bool agreed = stream.condition.wait_until(
      lock, deadline, [&] { return !stream.agreedSize.empty() || !stream.lostReason.empty(); });
  // The wait also ends on a loss, so its result alone does not mean a format was agreed. If a size
  // was agreed and the camera was then lost, Open still succeeds, and LostReason tells the rest.
  const bool usable = agreed && !stream.agreedSize.empty();
  const std::string lost = stream.lostReason;
  lock.unlock();
  if (!usable) {
    Close();
    m_strOpenProblem = !lost.empty() ? lost
                                     : "the PipeWire camera \"" + m_strNode + "\" agreed no picture format in time";
  }
  return usable;
}

// Does nothing when already closed, so Open, its failure paths and the destructor can all call it.
// No other method may be running on this source, since the SStream they use is destroyed here.
void CPipeWireSource::Close() {
  if (!m_pStream) return;
  SStream& s = *m_pStream;
  // Held while the objects are taken apart, so no callback runs on the loop thread in the
  // meantime.
  pw_thread_loop_lock(s.loop);
  if (s.stream != nullptr) pw_stream_destroy(s.stream);
  if (s.node != nullptr) {
    spa_hook_remove(&s.nodeListener);
    pw_proxy_destroy(s.node);
  }
  // Removed without a check because Open adds this listener before its first way out through
  // Close, unlike the node and stream parts, which may not exist yet.
  spa_hook_remove(&s.coreListener);
  if (s.registry != nullptr) {
    spa_hook_remove(&s.registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(s.registry));
  }
  pw_core_disconnect(s.core);
  // Released before the stop, which joins the loop thread; that thread needs this lock to finish
  // its round.
  pw_thread_loop_unlock(s.loop);
  pw_thread_loop_stop(s.loop);
  // Comes after the thread has stopped, so nothing uses the context any more, and before the loop
  // it was built on is destroyed.
  pw_context_destroy(s.context);
  pw_thread_loop_destroy(s.loop);
  m_pStream.reset();
}

// Gives nothing until a format is agreed. The agreed size is added to the node's own list because
// the stream may have settled on a size inside a range that the list does not name.
std::vector<cv::Size> CPipeWireSource::GetOfferedSizes() const {
  if (!m_pStream) return {};
  std::lock_guard<std::mutex> lock(m_pStream->mutex);
  if (m_pStream->agreedSize.empty()) return {};
  std::vector<cv::Size> sizes = m_pStream->formatsRead ? m_pStream->offeredSizes : std::vector<cv::Size>{};
  sizes.push_back(m_pStream->agreedSize);
  return SortedDistinctSizes(std::move(sizes));
}

// An empty size means closed or not yet agreed; afterwards it is the first agreed size, even if
// the stream's format changes later.
cv::Size CPipeWireSource::GetFrameSize() const {
  if (!m_pStream) return {};
  std::lock_guard<std::mutex> lock(m_pStream->mutex);
  return m_pStream->agreedSize;
}

// The caller allocates frame, and its size decides the size of the result; an empty frame gives
// false.
bool CPipeWireSource::ReadFrame(cv::Mat& frame, std::chrono::milliseconds timeout) {
  if (!m_pStream) return false;
  SStream& s = *m_pStream;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.condition.wait_for(lock, timeout, [&] { return s.hasNewFrame || !s.lostReason.empty(); });
  // Tested by picture and not by loss: one that arrived before the camera went away is still
  // delivered, and only then do calls return false, at once and without waiting.
  if (!s.hasNewFrame || s.latest.empty() || frame.empty()) return false;
  s.hasNewFrame = false;
  try {
    if (s.latest.size() == frame.size()) {
      // Copied under the mutex, since the loop thread may swap latest away as soon as it is
      // released.
      s.latest.copyTo(frame);
    } else {
      // Stretches to the caller's size without keeping the proportions: 640 × 480 read into 1280 ×
      // 720 grows 2 times across but 1.5 times down.
      cv::resize(s.latest, frame, frame.size(), 0, 0, cv::INTER_LINEAR);
    }
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

// The reason lives in the SStream, so it is gone after Close; an Open that fails keeps its own
// copy in m_strOpenProblem.
std::string CPipeWireSource::LostReason() const {
  if (!m_pStream) return {};
  std::lock_guard<std::mutex> lock(m_pStream->mutex);
  return m_pStream->lostReason;
}

}  // namespace vidorra
