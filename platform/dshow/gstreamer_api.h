// gstreamer_api.h -- the GStreamer (and GLib) functions the filter graph calls, opened by soname on first use.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <string>

namespace tervalo::platform {

#define TERVALO_GST_FUNCTIONS(X)                                                                               \
  X(gst_init_check) X(gst_pipeline_new) X(gst_element_factory_make) X(gst_element_set_state)                  \
  X(gst_element_get_bus) X(gst_element_get_static_pad) X(gst_element_link) X(gst_element_sync_state_with_parent) \
  X(gst_element_query_duration) X(gst_element_query_position) X(gst_element_seek_simple) X(gst_bin_add)        \
  X(gst_bin_add_many) X(gst_parse_bin_from_description) X(gst_object_unref) X(gst_mini_object_unref)            \
  X(gst_bus_timed_pop_filtered) X(gst_message_parse_error) X(gst_pad_get_current_caps) X(gst_pad_query_caps)    \
  X(gst_pad_link) X(gst_caps_get_size) X(gst_caps_get_structure) X(gst_structure_get_name)                     \
  X(gst_structure_get_int) X(gst_structure_get_string) X(gst_buffer_new_wrapped_full) X(gst_buffer_map)        \
  X(gst_buffer_unmap) X(gst_sample_get_buffer) X(gst_app_src_push_buffer) X(gst_app_src_end_of_stream)         \
  X(gst_app_sink_set_callbacks) X(gst_app_sink_pull_sample) X(g_object_set) X(g_signal_connect_data)            \
  X(g_error_free) X(g_free) X(g_thread_pool_set_max_unused_threads) X(gst_bin_iterate_recurse)                \
  X(gst_iterator_next) X(gst_iterator_free) X(gst_element_iterate_sink_pads) X(gst_pad_get_task_state)          \
  X(g_value_get_object) X(g_value_reset) X(g_value_unset) X(g_mutex_lock) X(g_mutex_unlock)

struct GstApi {
#define TERVALO_GST_SLOT(name) decltype(&::name) name = nullptr;
  TERVALO_GST_FUNCTIONS(TERVALO_GST_SLOT)
#undef TERVALO_GST_SLOT
};

// The table every GStreamer call goes through; filled by LoadGStreamer.
extern GstApi gst;

// Opens GStreamer's libraries and starts GStreamer, once; false (and `why` names the missing library or
// function) when this machine lacks them. Safe from any thread.
bool LoadGStreamer(std::string* why);

}  // namespace tervalo::platform
