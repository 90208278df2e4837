// device_record.cpp -- the one device record.
#include "engine/graphics/device_record.h"

namespace tervalo {

DeviceRecord g_DeviceRecord = {};

}  // namespace tervalo
