// empty_resource_table.cpp -- the table of a program built without a resource list (tests, tools); the
// program's own table, made at build time, takes its place at link time.
#include "platform/resource/resources.h"

namespace tervalo::platform {

__attribute__((weak)) extern const ResourceTable g_ProgramResources = {nullptr, 0};

}  // namespace tervalo::platform
