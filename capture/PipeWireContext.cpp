#include "capture/PipeWireContext.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "diag/Log.h"

namespace vidorra {
namespace {

// How long NewPipeWireContext waits for the data thread before it gives up waiting.
constexpr std::chrono::seconds kDataThreadWait(2);

int NoteThread(spa_loop*, bool, uint32_t, const void*, size_t, void* ranOn) {
  *static_cast<std::thread::id*>(ranOn) = std::this_thread::get_id();
  return 0;
}

}  // namespace

void InitPipeWireOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const bool debugAsked = std::getenv("PIPEWIRE_DEBUG") != nullptr;
    pw_init(nullptr, nullptr);
    // PipeWire's own warnings (several lines per context when its configuration is missing)
    // stay off stderr unless asked for; what matters goes into the log as one line.
    if (!debugAsked) pw_log_set_level(SPA_LOG_LEVEL_NONE);
  });
}

pw_context* NewPipeWireContext(pw_loop* loop, std::string* problem) {
  pw_context* context = pw_context_new(loop, nullptr, 0);
  if (context == nullptr) {
    const int error = errno;
    const std::string text =
        error == ENOENT
            ? "PipeWire's configuration (client.conf) is missing, so PipeWire cameras and the shared camera are "
              "off (install the pipewire package)"
            : std::string("PipeWire cannot be used (") + std::strerror(error) + ")";
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) LogLine("%s.\n", text.c_str());
    if (problem != nullptr) *problem = text;
    return nullptr;
  }
  // An invocation runs on the data thread once that thread has entered its loop; before that,
  // PipeWire runs it here, on the calling thread.
  pw_data_loop* dataLoop = pw_context_get_data_loop(context);
  const auto deadline = std::chrono::steady_clock::now() + kDataThreadWait;
  while (dataLoop != nullptr && std::chrono::steady_clock::now() < deadline) {
    std::thread::id ranOn = std::this_thread::get_id();
    pw_data_loop_invoke(dataLoop, NoteThread, SPA_ID_INVALID, nullptr, 0, true, &ranOn);
    if (ranOn != std::this_thread::get_id()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return context;
}

}  // namespace vidorra
