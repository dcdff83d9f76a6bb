// make_rc's view of the test program: the test dialog as its module's table.
#include "resources/module_resources.h"
#include "tests/windows/test_dialog.h"

namespace vcddb {
const platform::ModuleResources kModuleResources = test::kTestModule;
}
