// graph_table.cpp -- allocating, validating and releasing graphic handles, and a graphic's file name.
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/startup.h"
#include "engine/core/tracked_memory.h"
#include "engine/file/full_path.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"

namespace tervalo {

GraphTable g_GraphTable = {};

namespace {

// Only the last reference frees anything. A hardware store releases its target surfaces, then its
// textures, then its own hardware block. A software store releases its image. The store block
// itself is freed last.
void ReleaseStore(GraphOriginalImage* store) {
  if (--store->reference_count > 0) return;
  if (store->second_image != nullptr) {
    ReleaseMemImg(store->second_image);
    FreeTrackedMemory(store->second_image);
    store->second_image = nullptr;
  }
  if (IsHardwareStore(store)) {
    ReleaseStoreTargetSurfaces(store);
    ReleaseStoreTextures(store);
    FreeHardwareStore(store);
  } else {
    ReleaseMemImg(&store->image);
  }
  FreeTrackedMemory(store);
}

// The record is detached before the count drops, so it never points at a freed name.
void DropSourceName(GraphRecord* record) {
  GraphSourceName* name = record->source_name;
  record->source_name = nullptr;
  if (name != nullptr && --name->reference_count <= 0) FreeTrackedMemory(name);
}

}  // namespace

int AllocGraphRecord() {
  GraphTable& t = g_GraphTable;
  // A full table or a failed allocation ends the program instead of returning -1.
  if (t.live_count >= GRAPH_HANDLE_MAX) ExitWithFatalError("グラフィックの数が許容量を越えました終了します");
  int slot = NextFreeSlot(t);
  auto* record = static_cast<GraphRecord*>(AllocTrackedMemoryZeroed(sizeof(GraphRecord), __FILE__, __LINE__));
  if (record == nullptr) ExitWithFatalError("メモリの確保に失敗しました");
  record->check = TakeHandleCheck(t);
  record->handle = MakeHandleValue(HANDLE_KIND_GRAPH, record->check, slot);
  // The record is zeroed, so the field must be set to -1 here; -1 is what ReleaseGraph treats as
  // no movie.
  record->movie_handle = -1;
  PlaceHandleRecord(t, slot, record);
  return record->handle;
}

GraphRecord* LookupGraphRecord(int handle) { return LookupHandle(g_GraphTable, handle); }

int IsGraphHandleValid(int handle) { return LookupGraphRecord(handle) != nullptr ? 1 : 0; }

// Steps run in a fixed order. Drawing is first moved off this graphic, then the movie, tiles,
// view, store reference, buffers and name are let go. The notify flag is set, and the slot is
// removed before the record is freed.
int ReleaseGraph(int graph, int /*flag*/) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr) return -1;
  // Drawing must not go on into the pixels about to be freed: the back screen takes over.
  if (g_GraphicsState.software_target == &record->view) {
    g_GraphicsState.software_target = g_GraphicsState.software_screen;
    g_DrawState.draw_target = DRAW_TARGET_BACK;
  }
  // The draw target holds a graphic handle when a graphic is selected, so this compares against
  // the handle.
  if (g_DrawState.draw_target == graph) Backend().drop_target(graph);
  if (record->movie_handle != -1 && GetMovieGraphHooks().release != nullptr) {
    GetMovieGraphHooks().release(record->movie_handle);
  }
  FreeDrawTiles(record);
  if (record->store != nullptr) {
    // The view points into the store's image, so it is released before the store reference is
    // dropped.
    if (record->store->request.software != 0) ReleaseMemImg(&record->view);
    ReleaseStore(record->store);
    record->store = nullptr;
  }
  for (void*& buffer : record->work_buffers) {
    FreeTrackedMemory(buffer);
    buffer = nullptr;
  }
  DropSourceName(record);

  if (record->delete_notify != nullptr) *record->delete_notify = 1;
  RemoveHandleRecord(g_GraphTable, HandleIndexOf(graph));
  FreeTrackedMemory(record);
  return 0;
}

int ReleaseAllGraphs(int flag) {
  if (g_GraphicsState.started == 0) return 0;
  // The flag is passed on to each ReleaseGraph, which ignores it.
  ForEachHandleRecord(g_GraphTable, [flag](int graph, GraphRecord*) { ReleaseGraph(graph, flag); });
  return 0;
}

int SetGraphDeleteNotify(int graph, int* notify) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr) return -1;
  record->delete_notify = notify;
  // Registering resets the caller's flag to 0; ReleaseGraph sets it to 1.
  if (notify != nullptr) *notify = 0;
  return 0;
}

// The old name is always dropped first, so a failure leaves the graphic with no name. With a path,
// a fresh full-path copy is made. Without one, the name of source_graph is shared by reference
// count, and an unknown source leaves none.
int SetGraphSourceFile(int graph, const char* path, int source_graph) {
  GraphRecord* record = LookupGraphRecord(graph);
  if (record == nullptr) return -1;
  DropSourceName(record);
  if (path != nullptr) {
    char full_path[FULL_PATH_SIZE];
    if (MakeFullPath(path, full_path, nullptr) != 0) return -1;
    size_t length = std::strlen(full_path);
    auto* name = static_cast<GraphSourceName*>(
        AllocTrackedMemory(static_cast<int64_t>(sizeof(GraphSourceName) + length), __FILE__, __LINE__));
    if (name == nullptr) {
      WriteLogText("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
      return -1;
    }
    name->reference_count = 1;
    std::memcpy(name->path, full_path, length + 1);
    record->source_name = name;
    return 0;
  }
  GraphRecord* source = LookupGraphRecord(source_graph);
  if (source != nullptr && source->source_name != nullptr) {
    record->source_name = source->source_name;
    ++record->source_name->reference_count;
  }
  return 0;
}

}  // namespace tervalo
