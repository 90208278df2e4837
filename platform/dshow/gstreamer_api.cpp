// gstreamer_api.cpp -- opens GStreamer on the first graph, so a game that plays no movie never maps it.
#include "platform/dshow/gstreamer_api.h"

#include "platform/dshow/dshow.h"
#include "platform/kernel/shared_library.h"

namespace tervalo::platform {

GstApi gst;

namespace {

constexpr const char* kAppSoname = "libgstapp-1.0.so.0";

OptionalLibrary g_core{"libgstreamer-1.0.so.0"};  // loaded means started too

bool Load(const char* core_soname, std::string* why) {
  void* core = OpenSharedLibrary(core_soname, why);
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

bool LoadGStreamer(std::string* why) { return LoadOptionalLibrary(&g_core, &Load, why); }

void SetGStreamerSonameForTests(const char* soname) {
  // A started GStreamer stays started and mapped.
  SetOptionalLibrarySoname(&g_core, soname, gst.gst_init_check != nullptr);
}

}  // namespace tervalo::platform
