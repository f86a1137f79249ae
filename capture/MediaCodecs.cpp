/*
 * Finds the picture and video module, loads it at most once per process and hands out its table of
 * calls. LoadMediaCodecs runs Load under a once flag, so threads that arrive together wait for the
 * first one and then read the same finished result. A failure is kept just as a success is: later
 * calls return null with the same reason and try nothing again.
 */
#include "capture/MediaCodecs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace vidorra {
namespace {

std::string ExecutableFolder() {
  char path[PATH_MAX] = {};
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return ".";
  const std::string whole(path, static_cast<size_t>(length));
  const size_t slash = whole.rfind('/');
  return slash == std::string::npos ? std::string(".") : whole.substr(0, slash);
}

struct Loaded {
  const MediaCodecs* codecs = nullptr;
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
  // Earlier candidates win; a later one is tried only when those before it were absent or
  // unusable.
  std::vector<std::string> candidates = {ExecutableFolder() + "/" + kMediaModuleName};
#ifdef VIDORRA_MEDIA_MODULE
  candidates.emplace_back(VIDORRA_MEDIA_MODULE);  // the build's own copy (tests, benchmarks)
#endif
  for (const std::string& candidate : candidates) {
    if (access(candidate.c_str(), F_OK) != 0) continue;
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = dlerror();
      loaded.problem = "the picture and video module cannot be loaded: " + std::string(error ? error : candidate);
      continue;
    }
    using TableCall = const MediaCodecs* (*)();
    auto table = reinterpret_cast<TableCall>(dlsym(module, "VidorraMediaCodecs"));
    if (table != nullptr && table() != nullptr) {
      loaded.codecs = table();
      loaded.problem.clear();
      return loaded;  // kept loaded for the rest of the run
    }
    loaded.problem = "the picture and video module " + candidate + " is not Vidorra's";
    // Only a module that gave no table is unloaded; the table and its function pointers lie inside
    // the module.
    dlclose(module);
  }
  if (loaded.problem.empty()) loaded.problem = std::string("the picture and video module ") + kMediaModuleName + " is missing";
  return loaded;
}

}  // namespace

const MediaCodecs* LoadMediaCodecs(std::string* problem) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = Load(); });
  if (problem != nullptr) *problem = loaded.problem;
  return loaded.codecs;
}

}  // namespace vidorra
