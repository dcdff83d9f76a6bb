# The module's resource script for Windows, made from the same data as the
# built-in tables of the other platforms: icons 102, 103 and 105 from their
# .ico files.
set(rc ${CMAKE_CURRENT_BINARY_DIR}/V_CDDB.rc)
set(text "// Made at configure time from resources/; do not edit.\n")
foreach(ico IN LISTS VCDDB_ICONS)
  get_filename_component(stem ${ico} NAME_WE)
  string(REGEX REPLACE "^icon" "" id ${stem})
  string(APPEND text "${id} ICON \"${ico}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${rc} CONTENT "${text}" @ONLY)
add_library(vcddb_rc OBJECT ${rc})
