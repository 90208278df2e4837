// model_buffers_test.cpp -- the device buffers of model bases and instances: layouts, node limits, failures,
// and their rebuild after a lost device.
#include <gtest/gtest.h>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/device/device_state_cache.h"
#include "platform/d3d9/d3d9_types.h"
#include "tests/graphics/model_fixture.h"

namespace tervalo::testing {
namespace {

using platform::D3DINDEXBUFFER_DESC;
using platform::D3DVERTEXBUFFER_DESC;

// Every field of vertex v of mesh m distinct, so a misplaced field shows.
ModelVertex MakeVertex(int m, int v) {
  // f is m·1000 + v·100, so mesh 1, vertex 2 gives 1200. Each field adds its own offset to f, so
  // the floats within a vertex differ and a field copied to the wrong offset fails the byte
  // comparison.
  ModelVertex vertex{};
  float f = static_cast<float>(m * 1000 + v * 100);
  for (int i = 0; i < 3; ++i) vertex.position[i] = f + static_cast<float>(i);
  for (int set = 0; set < 2; ++set) {
    for (int i = 0; i < 4; ++i) {
      vertex.blend_indices[set][i] = static_cast<uint8_t>(m * 16 + v * 4 + set * 2 + i);
      vertex.blend_weights[set][i] = f + static_cast<float>(10 + set * 4 + i);
    }
  }
  for (int n = 0; n < 3; ++n) {
    for (int i = 0; i < 3; ++i) vertex.normals[n][i] = f + static_cast<float>(20 + n * 3 + i);
  }
  // The top byte tells diffuse from specular, while the low bytes carry the mesh and vertex
  // numbers.
  vertex.diffuse = 0xD1000000u | static_cast<uint32_t>(m << 8 | v);
  vertex.specular = 0x5E000000u | static_cast<uint32_t>(m << 8 | v);
  for (int set = 0; set < 8; ++set) {
    for (int i = 0; i < 4; ++i) vertex.texcoords[set][i] = f + static_cast<float>(40 + set * 4 + i);
  }
  return vertex;
}

// Where each field sits in a layout (the offsets the built-in shaders' declarations read).
struct Layout {
  // In ExpectedVertex, kind counts the blend index and weight sets copied, normal_set picks three
  // normals or one, and sets counts 16-byte texture sets. size is the bytes per vertex.
  int kind, normal_set, sets;
  int size;
  uint32_t fvf;
  int weights_at, normals_at, diffuse_at, texcoords_at;
};
constexpr uint32_t kFixedFvf = 0x2 | 0x10 | 0x40 | 0x80;  // XYZ NORMAL DIFFUSE SPECULAR
// Offsets follow from packing: position 12 bytes, 4 index bytes per blend set from 12, 16 weight
// bytes per set, then 12 or 36 bytes of normals. After those come 4 bytes each for diffuse and
// specular and 16 per texture set. The kind-1 row has weights at 16, normals at 32, diffuse at 44,
// specular at 48 and one set at 52: 68 bytes. Only the two kind-0, single-normal rows carry an
// FVF.
const Layout kLayouts[] = {
    {0, 0, 0, 32, kFixedFvf, 12, 12, 24, 32},
    {0, 0, 2, 64, kFixedFvf | 0x200 | 2 << 16 | 2 << 18, 12, 12, 24, 32},
    {1, 0, 1, 68, 0, 16, 32, 44, 52},
    {2, 0, 0, 72, 0, 20, 52, 64, 72},
    {0, 1, 3, 104, 0, 12, 12, 48, 56},
    {1, 1, 0, 76, 0, 16, 32, 68, 76},
    {2, 1, 8, 224, 0, 20, 52, 88, 96},
};

std::vector<uint8_t> ExpectedVertex(const Layout& l, const ModelVertex& v) {
  // Bytes never written stay 0, so a layout with no texture sets ends right after specular.
  std::vector<uint8_t> bytes(l.size, 0);
  auto put = [&](int at, const void* data, size_t size) { std::memcpy(bytes.data() + at, data, size); };
  put(0, v.position, 12);
  for (int set = 0; set < l.kind; ++set) put(12 + 4 * set, v.blend_indices[set], 4);
  for (int set = 0; set < l.kind; ++set) put(l.weights_at + 16 * set, v.blend_weights[set], 16);
  // Three normals of 12 bytes each when normal_set is non-zero, otherwise only the first.
  put(l.normals_at, v.normals, l.normal_set != 0 ? 36 : 12);
  put(l.diffuse_at, &v.diffuse, 4);
  put(l.diffuse_at + 4, &v.specular, 4);
  put(l.texcoords_at, v.texcoords, 16 * l.sets);
  return bytes;
}

class ModelBufferTest : public ModelTest {
 protected:
  // Clears any failure switch a test set, so the next test's device calls succeed.
  void TearDown() override {
    platform::ResetD3D9TestSwitches();
    ModelTest::TearDown();
  }

  // Meshes of 3 vertices and 4 indices, one per layout, plus a second mesh of the first layout.
  int MakeLayoutBase() {
    // Seven layouts give eight meshes. Mesh 7 reuses layout 0 (7 % 7), so two meshes share one
    // node.
    int count = static_cast<int>(std::size(kLayouts)) + 1;
    vertices_.assign(count, {});
    indices_.assign(count, {});
    std::vector<ModelMeshSpec> meshes;
    for (int m = 0; m < count; ++m) {
      const Layout& l = kLayouts[m % std::size(kLayouts)];
      for (int v = 0; v < 3; ++v) vertices_[m].push_back(MakeVertex(m, v));
      // The fourth index is the mesh number, so every mesh's index bytes differ and one read at
      // the wrong offset is caught.
      indices_[m] = {0, 1, 2, static_cast<uint16_t>(m)};
      meshes.push_back(ModelMeshSpec{l.kind, l.normal_set, l.sets, m % 2, 3, 4, vertices_[m].data(), indices_[m].data()});
    }
    // The final 2 matches the two frames the tests check on each instance.
    return CreateModelBase(meshes.data(), count, nullptr, 0, 2);
  }

  std::vector<std::vector<ModelVertex>> vertices_;
  std::vector<std::vector<uint16_t>> indices_;
};

TEST_F(ModelBufferTest, EachLayoutGetsItsFormatAndTheMeshesBytes) {
  ASSERT_EQ(g_DeviceRoom.states.shaders_in_use, 1) << "the built-in shaders are needed for every layout";
  int base = MakeLayoutBase();
  ASSERT_GE(base, 0);
  int instance = CreateModelInstance(base);
  ASSERT_GE(instance, 0);
  const ModelBaseRecord* record = BaseRecord(base);
  // A base built at creation keeps build_value 1; BuildModelBaseBuffers(base, 7) stores 7, as the
  // failure test shows.
  ASSERT_EQ(record->buffers_built, 1);
  EXPECT_EQ(record->build_value, 1);
  const ModelInstanceRecord* own = InstanceRecord(instance);
  EXPECT_EQ(own->refill, 1);
  EXPECT_EQ(own->frames[0].refill, 1);
  EXPECT_EQ(own->frames[1].refill, 1);
  for (int m = 0; m < record->mesh_count; ++m) {
    const Layout& l = kLayouts[m % std::size(kLayouts)];
    const ModelMesh& mesh = record->meshes[m];
    ASSERT_NE(mesh.node, nullptr) << m;
    const ModelBufferNode* node = mesh.node;
    // Each mesh's node is the head of its layout's group list.
    EXPECT_EQ(node, record->groups[ModelGroupList(l.kind, l.normal_set, l.sets)]) << m;
    EXPECT_EQ(node->vertex_size, l.size) << m;
    D3DVERTEXBUFFER_DESC vd{};
    ASSERT_EQ(node->vertex_buffer->GetDesc(&vd), 0);
    EXPECT_EQ(vd.FVF, l.fvf) << m;
    EXPECT_EQ(vd.Usage, platform::D3DUSAGE_WRITEONLY) << m;
    EXPECT_EQ(vd.Pool, platform::D3DPOOL_DEFAULT) << m;
    // The size is the node's total vertex count times the layout size. For the node shared by
    // meshes 0 and 7 that is 6 × 32 = 192 bytes.
    EXPECT_EQ(vd.Size, static_cast<unsigned>(node->vertex_count * l.size)) << m;
    D3DINDEXBUFFER_DESC id{};
    ASSERT_EQ(node->index_buffer->GetDesc(&id), 0);
    EXPECT_EQ(id.Format, platform::D3DFMT_INDEX16) << m;
    // Indices are 16-bit, two bytes each.
    EXPECT_EQ(id.Size, static_cast<unsigned>(node->index_count * 2)) << m;

    std::vector<uint8_t> bytes = BufferBytes(node->vertex_buffer, vd.Size);
    for (int v = 0; v < 3; ++v) {
      std::vector<uint8_t> want = ExpectedVertex(l, vertices_[m][v]);
      // A mesh's vertices start at first_vertex within its node, so mesh 7's vertex 0 sits at byte
      // 3 × 32 = 96 of the shared buffer.
      size_t at = static_cast<size_t>(mesh.first_vertex + v) * l.size;
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + l.size), want) << m << " vertex " << v;
    }
    std::vector<uint8_t> index_bytes = BufferBytes(node->index_buffer, id.Size);
    // The 8 bytes are the mesh's four 16-bit indices, compared where first_index places them.
    EXPECT_EQ(std::memcmp(index_bytes.data() + mesh.first_index * 2, indices_[m].data(), 8), 0) << m;

    // The instance's own buffer for the mesh: the layout's size and format, dynamic.
    ASSERT_NE(own->mesh_buffers[m], nullptr) << m;
    ASSERT_EQ(own->mesh_buffers[m]->GetDesc(&vd), 0);
    EXPECT_EQ(vd.FVF, l.fvf) << m;
    EXPECT_EQ(vd.Usage, platform::D3DUSAGE_WRITEONLY | platform::D3DUSAGE_DYNAMIC) << m;
    // The instance buffer holds only this mesh's three vertices, not the node's total.
    EXPECT_EQ(vd.Size, static_cast<unsigned>(3 * l.size)) << m;
  }
  // The two meshes of the first layout share one node, one after the other.
  const ModelMesh& last = record->meshes[record->mesh_count - 1];
  // Mesh 7 follows mesh 0 in the node, its vertices after mesh 0's three and its indices after its
  // four. List 0 holds only that one node.
  EXPECT_EQ(last.node, record->meshes[0].node);
  EXPECT_EQ(last.first_vertex, 3);
  EXPECT_EQ(last.first_index, 4);
  EXPECT_EQ(record->group_nodes[0], 1);
}

// A node takes meshes until one would carry it past 0x5FFFF vertices or 0xBFFFF indices; later meshes go
// to the newest node.
TEST_F(ModelBufferTest, ANodeIsClosedWhenAMeshWouldPassItsLimits) {
  struct Case {
    int vertices[3];
    int indices[3];
    bool second_opens_a_node;
  };
  // 0x40000 + 0x1FFFF is exactly 0x5FFFF and fits, while 0x40000 + 0x20000 is 0x60000, one past.
  // Likewise 0x60000 + 0x5FFFF is exactly 0xBFFFF indices. In every case the third mesh opens or
  // joins a second node, so exactly two nodes exist.
  const Case cases[] = {
      {{0x40000, 0x1FFFF, 1}, {3, 3, 3}, false},  // exactly 0x5FFFF: one node, the third opens the next
      {{0x40000, 0x20000, 1}, {3, 3, 3}, true},
      {{3, 3, 3}, {0x60000, 0x5FFFF, 1}, false},  // exactly 0xBFFFF indices
      {{3, 3, 3}, {0x60000, 0x60000, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.vertices[1] << " " << c.indices[1]);
    ModelMeshSpec meshes[3];
    // No vertex or index data; only the counts decide how meshes are split.
    for (int i = 0; i < 3; ++i) meshes[i] = ModelMeshSpec{0, 0, 0, 0, c.vertices[i], c.indices[i], nullptr, nullptr};
    int base = CreateModelBase(meshes, 3, nullptr, 0, 1);
    ASSERT_GE(base, 0);
    const ModelBaseRecord* record = BaseRecord(base);
    ASSERT_EQ(record->buffers_built, 1);
    const ModelBufferNode* first = record->groups[0];
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(record->group_nodes[0], 2);
    EXPECT_EQ(record->meshes[0].node, first);
    EXPECT_EQ(record->meshes[1].node, c.second_opens_a_node ? first->next : first);
    EXPECT_EQ(record->meshes[2].node, first->next);
    // The last node holds the third mesh, plus the second when the second opened it: 0x20000 + 1
    // in the second case.
    int in_last = c.vertices[2] + (c.second_opens_a_node ? c.vertices[1] : 0);
    EXPECT_EQ(first->next->vertex_count, in_last);
    EXPECT_EQ(first->vertex_count + first->next->vertex_count, c.vertices[0] + c.vertices[1] + c.vertices[2]);
    EXPECT_EQ(first->index_count + first->next->index_count, c.indices[0] + c.indices[1] + c.indices[2]);
    D3DVERTEXBUFFER_DESC vd{};
    ASSERT_EQ(first->vertex_buffer->GetDesc(&vd), 0);
    // Layout 0 is 32 bytes a vertex, and each node's buffer is sized from its own count only.
    EXPECT_EQ(vd.Size, static_cast<unsigned>(first->vertex_count * 32));
    D3DINDEXBUFFER_DESC id{};
    ASSERT_EQ(first->index_buffer->GetDesc(&id), 0);
    EXPECT_EQ(id.Size, static_cast<unsigned>(first->index_count * 2));
    // Deleting each case's base frees its buffers before the next case.
    EXPECT_EQ(DeleteModelBase(base), 0);
  }
}

TEST_F(ModelBufferTest, AFailedBufferReleasesEveryNodeAndTheBaseKeepsItsMeshes) {
  // An empty base brings the built-in textures into being first, so the live-object count taken
  // next excludes them and must come back to the same value.
  ASSERT_GE(CreateModelBase(nullptr, 0, nullptr, 0, 1), 0);  // the built-in textures come with the first base
  int live = platform::CountLiveD3D9Objects();
  platform::ResetD3D9CallCounts();
  platform::D3D9TestSwitches switches;
  // Each node creates a vertex buffer, then an index buffer. Two nodes take four creations and the
  // third node's vertex buffer the fifth, so its index buffer is the first to fail.
  switches.buffers_before_failure = 5;  // the third node's index buffer fails
  platform::SetD3D9TestSwitches(switches);
  int base = MakeLayoutBase();
  ASSERT_GE(base, 0);
  ModelBaseRecord* record = BaseRecord(base);
  // The failure undoes the whole build: no group heads, node counts or mesh nodes remain, and no
  // device object is left alive.
  EXPECT_EQ(record->buffers_built, 0);
  for (int list = 0; list < MODEL_GROUP_LISTS; ++list) {
    EXPECT_EQ(record->groups[list], nullptr) << list;
    EXPECT_EQ(record->group_nodes[list], 0) << list;
  }
  for (int m = 0; m < record->mesh_count; ++m) EXPECT_EQ(record->meshes[m].node, nullptr) << m;
  EXPECT_EQ(platform::CountLiveD3D9Objects(), live);
  // The switch is still set, so a second build fails the same way without leaking.
  EXPECT_EQ(BuildModelBaseBuffers(base, 7), -1);
  EXPECT_EQ(platform::CountLiveD3D9Objects(), live);

  platform::ResetD3D9TestSwitches();
  int instance = CreateModelInstance(base);
  EXPECT_EQ(InstanceRecord(instance)->mesh_buffers[0], nullptr);  // nothing built yet
  // Building now also makes buffers for the instance created while the base was unbuilt. The mesh
  // counts survived the failed build.
  EXPECT_EQ(BuildModelBaseBuffers(base, 7), 0);
  EXPECT_EQ(record->buffers_built, 1);
  EXPECT_EQ(record->build_value, 7);
  EXPECT_EQ(record->meshes[0].vertex_count, 3);
  EXPECT_NE(InstanceRecord(instance)->mesh_buffers[0], nullptr);  // made for the instance with the base's
}

// Without shader model 2 nothing is built; without the built-in shaders only the fixed-function layout
// reaches instances, and meshes of kind 2 with the flag 0 are left out.
TEST_F(ModelBufferTest, WhatIsBuiltFollowsTheDevicesShaderSupport) {
  struct Case {
    int shader_model_2, shaders_in_use;
    bool built, kind2_built, kind1_instance;
  };
  // Three cases: everything on; shader model 2 without the built-in shaders; no shader model 2 at
  // all.
  const Case cases[] = {{1, 1, true, true, true}, {1, 0, true, false, false}, {0, 1, false, false, false}};
  // Saved here and put back after the loop, since the device record is shared with the fixture and
  // later tests.
  int saved_model = g_DeviceRoom.device.shader_model_2;
  int saved_use = g_DeviceRoom.states.shaders_in_use;
  for (const Case& c : cases) {
    g_DeviceRoom.device.shader_model_2 = c.shader_model_2;
    g_DeviceRoom.states.shaders_in_use = c.shaders_in_use;
    ModelMeshSpec meshes[3] = {{0, 0, 0, 0, 3, 3, nullptr, nullptr},
                               {1, 0, 0, 0, 3, 3, nullptr, nullptr},
                               {2, 0, 0, 0, 3, 3, nullptr, nullptr}};
    int base = CreateModelBase(meshes, 3, nullptr, 0, 1);
    int instance = CreateModelInstance(base);
    const ModelBaseRecord* record = BaseRecord(base);
    const ModelInstanceRecord* own = InstanceRecord(instance);
    EXPECT_EQ(record->buffers_built, c.built ? 1 : 0);
    EXPECT_EQ(record->meshes[0].node != nullptr, c.built);
    EXPECT_EQ(record->meshes[1].node != nullptr, c.built);
    // With the built-in shaders off, the kind-2 mesh gets no node while kinds 0 and 1 do. Kind 1
    // still gets no instance buffer.
    EXPECT_EQ(record->meshes[2].node != nullptr, c.kind2_built);
    EXPECT_EQ(own->mesh_buffers[0] != nullptr, c.built);
    EXPECT_EQ(own->mesh_buffers[1] != nullptr, c.kind1_instance);
    EXPECT_EQ(own->mesh_buffers[2] != nullptr, c.kind2_built);
    // Both are deleted before the next case changes the device switches.
    EXPECT_EQ(DeleteModelInstance(instance), 0);
    EXPECT_EQ(DeleteModelBase(base), 0);
  }
  g_DeviceRoom.device.shader_model_2 = saved_model;
  g_DeviceRoom.states.shaders_in_use = saved_use;
}

// A lost device takes the buffers; the rebuild makes them again with the same contents, the instances' too.
// A rebuild for a new screen mode does the same.
TEST_F(ModelBufferTest, BuffersComeBackAfterALostDevice) {
  int base = MakeLayoutBase();
  int instances[2] = {CreateModelInstance(base), CreateModelInstance(base)};
  ModelBaseRecord* record = BaseRecord(base);
  ASSERT_EQ(record->buffers_built, 1);
  auto contents = [&]() {
    std::vector<std::vector<uint8_t>> all;
    for (int list = 0; list < MODEL_GROUP_LISTS; ++list) {
      for (const ModelBufferNode* node = record->groups[list]; node != nullptr; node = node->next) {
        all.push_back(BufferBytes(node->vertex_buffer, static_cast<size_t>(node->vertex_count) * node->vertex_size));
        all.push_back(BufferBytes(node->index_buffer, static_cast<size_t>(node->index_count) * 2));
      }
    }
    return all;
  };
  std::vector<std::vector<uint8_t>> before = contents();
  // Seven layouts give seven nodes, since meshes 0 and 7 share one, each with a vertex and an
  // index buffer.
  ASSERT_EQ(before.size(), 2 * std::size(kLayouts));

  // The loss shows at the next present, which fails before recovery is tried.
  platform::LoseD3D9Devices();
  EXPECT_EQ(PresentScreen(), -1);
  platform::ResetD3D9CallCounts();
  // Recovery must create the 14 node buffers plus one buffer per mesh for each of the two
  // instances: 14 + 2 × 8 = 30.
  ASSERT_EQ(RecoverGraphicsDevice(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  // Released with the old device (a base still marked built would not be built again), then made anew.
  EXPECT_EQ(platform::GetD3D9CallCounts().create_buffer,
            static_cast<int>(2 * std::size(kLayouts)) + 2 * record->mesh_count);
  EXPECT_EQ(record->buffers_built, 1);
  // The remade node buffers must hold the same bytes as before the loss.
  EXPECT_EQ(contents(), before);
  for (int instance : instances) {
    for (int m = 0; m < record->mesh_count; ++m) EXPECT_NE(InstanceRecord(instance)->mesh_buffers[m], nullptr) << m;
  }

  platform::ResetD3D9CallCounts();
  // A rebuild for a mode change must create the same 30 buffers with the same contents.
  ASSERT_EQ(RebuildGraphicsDevice(1, -1, -1, -1, -1), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  EXPECT_EQ(platform::GetD3D9CallCounts().create_buffer,
            static_cast<int>(2 * std::size(kLayouts)) + 2 * record->mesh_count);
  EXPECT_EQ(contents(), before);
}

}  // namespace
}  // namespace tervalo::testing
