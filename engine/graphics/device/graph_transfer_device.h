// graph_transfer_device.h -- writing image pixels into the textures of a hardware store.
#pragma once

#include "engine/core/rect.h"
#include "engine/graphics/graph_record.h"

namespace tervalo {

struct GraphImage;

// The source rectangle is already clipped to the image; the destination lies in the graphic (or the store
// in store mode).
int TransferImageToDeviceTextures(GraphRecord* record, const RECT& source, int destination_x, int destination_y,
                                  GraphImage* image, GraphImage* alpha_image, int transparency, int store_mode);
int PaintDeviceGraphSolid(GraphRecord* record, int red, int green, int blue, int alpha);

}  // namespace tervalo
