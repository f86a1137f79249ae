/*
 * Runs the studio from the command line: parses the options, picks a camera, loads the effects,
 * opens the camera, shares it and then sleeps until a signal ends the run. The main thread does
 * this in sequence while the studio reports from its own threads through HeadlessEvents, which
 * turns the first camera answer into something the main thread can wait for and prints later
 * problems. The end signals are blocked before the studio exists, because the final sigwait relies
 * on no thread taking them.
 */
#include "studio/Headless.h"

#include <signal.h>
#include <string.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "effects/manager/EffectManager.h"
#include "output/VirtualCamera.h"
#include "studio/SharedCamera.h"
#include "studio/Studio.h"
#include "studio/StudioEvents.h"

namespace vidorra {

namespace {

// Effects keep the order of the command line and are loaded in that order.
struct HeadlessOptions {
  std::string camera;  // empty: the first camera of the list
  std::vector<std::string> effects;
};

bool ParseOptions(const std::vector<std::string>& args, HeadlessOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == kHeadlessOption) continue;
    // An option in last place has no value and ends up in the error branch. The argument after an
    // option is taken as its value whatever it looks like, so "--camera --effect" asks for a
    // camera named "--effect". A repeated --camera overwrites the earlier name, while each
    // --effect adds an entry.
    if ((arg == "--camera" || arg == "--effect") && i + 1 < args.size()) {
      (arg == "--camera" ? options.camera : options.effects.emplace_back()) = args[++i];
    } else {
      error = "unknown or incomplete option: " + arg;
      return false;
    }
  }
  return true;
}

// News on the studio's threads: problems to stderr; the first camera answer for the start.
class HeadlessEvents final : public IStudioEvents {
 public:
  // Waits for the answer to the first OpenCamera; true when the camera delivers.
  bool WaitForCamera(cv::Size& size, std::string& message) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits without a time limit. The flag stays set, so an answer that came before this call is
    // not missed.
    m_answered.wait(lock, [this] { return m_bAnswered; });
    size = m_size;
    message = m_strMessage;
    return m_bOpened;
  }

  void OnCameraOpened(int, cv::Size frameSize) override { Answer(true, frameSize, {}); }
  // The first failure is not printed here, because WaitForCamera hands its message to RunHeadless,
  // which prints it with the camera's name. Later failures have no one waiting and go to stderr.
  void OnCameraOpenFailed(int, std::string message) override {
    if (!Answer(false, {}, message)) Print("camera: " + message);
  }
  void OnCameraLost(std::string reason) override { Print("camera lost: " + reason + "; the last picture stays"); }
  void OnEffectFinished(std::string) override {}
  void OnEffectSelectionChanged() override {}
  void OnRecordingFailed(std::string reason) override { Print("recording failed: " + reason); }
  void OnPicturesRepeated() override {}
  void OnSoundProblem(std::string problem) override { Print("sound: " + problem); }
  // Sharing that ends without a problem text is an ordinary stop and stays silent.
  void OnSharingChanged(bool sharing, std::string problem) override {
    if (!sharing && !problem.empty()) Print("not shared as a camera: " + problem);
  }

 private:
  // False when the first answer was given already.
  bool Answer(bool opened, cv::Size size, const std::string& message) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Only the first answer is kept, so a later event cannot change the result that
      // WaitForCamera returns.
      if (m_bAnswered) return false;
      m_bAnswered = true;
      m_bOpened = opened;
      m_size = size;
      m_strMessage = message;
    }
    m_answered.notify_all();
    return true;
  }
  static void Print(const std::string& text) { std::fprintf(stderr, "vidorra: %s\n", text.c_str()); }

  std::mutex m_mutex;  // guards the first answer
  std::condition_variable m_answered;
  bool m_bAnswered = false;
  bool m_bOpened = false;
  cv::Size m_size;
  std::string m_strMessage;
};

// The separator goes in front of an item once there is text before it: "a" and "b" give "a, b",
// and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

const char* HeadlessUsage() {
  return "  vidorra --headless [--camera NAME] [--effect PKG.eft]...\n"
         "      runs without a window: the camera (the first one, or the one named NAME) with\n"
         "      the effects, shared as the camera \"Vidorra\" until SIGINT or SIGTERM\n";
}

int RunHeadless(const std::vector<std::string>& args, const std::string& exeDir) {
  HeadlessOptions options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    std::fprintf(stderr, "vidorra: %s\nusage:\n%s", error.c_str(), HeadlessUsage());
    return 2;
  }
  // The signals that end the run are taken by sigwait below; every thread started from here on
  // inherits the mask, so none of them is interrupted by one.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGHUP);
  // A blocked signal stays pending instead of ending the process, so Ctrl+C during the start takes
  // effect only when sigwait is reached.
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  // Declared before the studio and so destroyed after it, since the studio's threads call into it.
  HeadlessEvents events;
  StudioOptions studioOptions;
  studioOptions.exeDir = exeDir;
  CStudio studio(studioOptions, events);

  const std::vector<SWebcamEntry> cameras = studio.ListCameras();
  // Points into cameras, which therefore has to stay unchanged while chosen is in use. Of several
  // cameras with the same name the first is taken.
  const SWebcamEntry* chosen = nullptr;
  for (const SWebcamEntry& entry : cameras) {
    if (options.camera.empty() || entry.strName == options.camera) {
      chosen = &entry;
      break;
    }
  }
  if (chosen == nullptr) {
    std::vector<std::string> names;
    for (const SWebcamEntry& entry : cameras) names.push_back("\"" + entry.strName + "\"");
    if (options.camera.empty()) {
      std::fprintf(stderr, "vidorra: no camera found\n");
    } else {
      std::fprintf(stderr, "vidorra: no camera named \"%s\" (cameras: %s)\n", options.camera.c_str(),
                   names.empty() ? "none" : Join(names).c_str());
    }
    return 1;
  }

  studio.Start();
  // Effects come before the camera is opened, so a package that cannot be loaded ends the run
  // without touching the device.
  for (const std::string& path : options.effects) {
    std::string reason;
    if (!studio.GetEffectManager().LoadEffect(path, -1, &reason)) {
      std::fprintf(stderr, "vidorra: cannot load effect package: %s: %s\n", path.c_str(), reason.c_str());
      return 1;
    }
  }
  // Returns no result here; the outcome arrives through events, which is why the wait follows.
  studio.OpenCamera(chosen->nDeviceIndex);
  cv::Size size;
  std::string message;
  if (!events.WaitForCamera(size, message)) {
    std::fprintf(stderr, "vidorra: camera \"%s\": %s\n", chosen->strName.c_str(), message.c_str());
    return 1;
  }
  // A background camera is shared whatever the window's setting says.
  CSharedCamera& shared = studio.GetSharedCamera();
  shared.Start(true);
  std::string sharedAs = shared.IsSharing() ? std::string("shared as the camera \"") + kVirtualCameraNodeName + "\""
                                            : std::string("not shared (") + kShareUnavailableText + ")";
  if (!shared.GetLoopbackDevice().empty()) sharedAs += " and on " + shared.GetLoopbackDevice();
  std::printf("vidorra: camera \"%s\" (%d x %d), effects: %s; %s\n", chosen->strName.c_str(), size.width,
              size.height, options.effects.empty() ? "none" : Join(options.effects).c_str(), sharedAs.c_str());
  // Into a pipe or a file stdout is fully buffered, and without the flush the line would appear
  // only when the run ends.
  std::fflush(stdout);

  int signal = 0;
  // sigwait returns an error number rather than setting errno; anything but 0 means no signal was
  // taken, so it is called again.
  while (sigwait(&endSignals, &signal) != 0) {
  }
  std::fprintf(stderr, "vidorra: %s: stopping\n", strsignal(signal));
  // Gives the studio's threads up to ten seconds. If they need longer the exit status is 1, even
  // though a signal ended the run.
  if (!studio.Shutdown(std::chrono::seconds(10))) {
    // A thread still inside a device call: end without destroying what it uses.
    std::fflush(nullptr);
    // _Exit runs no destructors and need not flush the C streams, hence the fflush of all of them
    // just before.
    std::_Exit(1);
  }
  return 0;
}

}  // namespace vidorra
