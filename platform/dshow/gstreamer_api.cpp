// gstreamer_api.cpp -- opens GStreamer on the first graph, so a game that plays no movie never maps it.
#include "platform/dshow/gstreamer_api.h"

#include <mutex>

#include "platform/dshow/dshow.h"
#include "platform/kernel/shared_library.h"

namespace tervalo::platform {

GstApi gst;

namespace {

constexpr const char* kCoreSoname = "libgstreamer-1.0.so.0";
constexpr const char* kAppSoname = "libgstapp-1.0.so.0";

std::mutex g_mutex;
const char* g_core_soname = kCoreSoname;
int g_state = -1;  // -1 not tried, 0 absent, 1 loaded and started
std::string g_why;

bool Load(std::string* why) {
  void* core = OpenSharedLibrary(g_core_soname, why);
  if (core == nullptr) return false;
  // The app library depends on the core one, and both on GLib: every name is found through it.
  void* app = OpenSharedLibrary(kAppSoname, why);
  if (app == nullptr) return false;
  GstApi loaded;
#define TERVALO_GST_FIND(name) \
  if (!FindLibraryFunction(app, kAppSoname, #name, &loaded.name, why)) return false;
  TERVALO_GST_FUNCTIONS(TERVALO_GST_FIND)
#undef TERVALO_GST_FIND
  GError* error = nullptr;
  if (!loaded.gst_init_check(nullptr, nullptr, &error)) {
    *why = std::string("GStreamer did not start: ") + (error != nullptr ? error->message : "unknown reason");
    if (error != nullptr) loaded.g_error_free(error);
    return false;
  }
  // A streaming thread lingers half a second in its pool, then ends instead of waiting for reuse:
  // a closed movie leaves no thread behind.
  loaded.g_thread_pool_set_max_unused_threads(0);
  gst = loaded;
  return true;
}

}  // namespace

bool LoadGStreamer(std::string* why) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state < 0) g_state = Load(&g_why) ? 1 : 0;
  if (g_state == 0 && why != nullptr) *why = g_why;
  return g_state == 1;
}

void SetGStreamerSonameForTests(const char* soname) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_core_soname = soname != nullptr ? soname : kCoreSoname;
  // A started GStreamer stays started and mapped: going back to the real name needs no new load.
  g_state = soname == nullptr && gst.gst_init_check != nullptr ? 1 : -1;
}

}  // namespace tervalo::platform
