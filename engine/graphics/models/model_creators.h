// model_creators.h -- makers of model bases and instances from given meshes and pictures. The engine loads
// no model files; these exist so the tables' machinery can be reached, and stay out of the public API.
#pragma once

#include <cstdint>

#include "engine/graphics/models/model_tables.h"

namespace tervalo {

struct ModelMeshSpec {
  int kind;           // 0-2
  int normal_set;     // 0/1
  int texcoord_sets;  // 0-8
  int frame;          // below the base's frame count
  int vertex_count;   // 1 or more
  int index_count;    // 1 or more
  const ModelVertex* vertices;  // null: all zero
  const uint16_t* indices;      // null: all zero
};

struct ModelMaterialSpec {
  const void* image_block;  // an image file's bytes, or null
  int image_size;
  const void* second_block;
  int second_size;
  int normal_map;
  float height_scale;
};

// A base held by its creator, its pictures made into graphics; its buffers are built when the device can.
// -1 unless the tables are started, or for a bad spec.
int CreateModelBase(const ModelMeshSpec* meshes, int mesh_count, const ModelMaterialSpec* materials,
                    int material_count, int frame_count);
// An instance of a base, holding one reference on it; -1 for a bad base.
int CreateModelInstance(int base);
// The instance's own picture for one material slot.
int SetModelInstanceTexture(int instance, int material, const void* image_block, int image_size);
// A slot held without a record.
int ReserveModelBaseSlot();
int ReserveModelInstanceSlot();

}  // namespace tervalo
