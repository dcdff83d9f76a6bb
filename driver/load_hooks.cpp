// The loader's notifications for the module: load attaches, unload detaches.
#include "driver/lifecycle.h"
#include "resources/module_resources.h"

namespace {

__attribute__((constructor)) void OnModuleLoad() { vcddb::AttachDriver(&vcddb::kModuleResources); }
__attribute__((destructor)) void OnModuleUnload() { vcddb::DetachDriver(); }

}  // namespace
