# Writes OUTPUT, a C++ file holding the bytes of the .ico files ICONS (named
# iconNNN.ico) as the module's icon table, and the module's dialog table of
# the templates in resources/dialogs.h.
string(REPLACE "|" ";" ICONS "${ICONS}")
set(arrays "")
set(table "")
foreach(ico IN LISTS ICONS)
  get_filename_component(stem ${ico} NAME_WE)
  string(REGEX REPLACE "^icon" "" id ${stem})
  file(READ ${ico} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kIcon${id}[${size}] = {${bytes}};\n")
  string(APPEND table "    {${id}, kIcon${id}, ${size}},\n")
endforeach()
file(WRITE ${OUTPUT}.new
"// Made at build time from resources/*.ico; do not edit.
#include \"resources/module_resources.h\"
#include \"resources/dialogs.h\"

namespace vcddb {
namespace {
${arrays}
const platform::IconResource kIcons[] = {
${table}};
const platform::DialogTemplate* const kDialogs[] = {
    &kOptionsTemplate,
    &kChooseEntryTemplate,
};
}  // namespace

const platform::ModuleResources kModuleResources = {kIcons, sizeof kIcons / sizeof kIcons[0], kDialogs,
                                                     sizeof kDialogs / sizeof kDialogs[0]};

}  // namespace vcddb
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
