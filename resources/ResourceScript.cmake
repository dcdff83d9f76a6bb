# The module's resource script for Windows, written by make_rc from the same
# tables the other platforms build in: icons 102, 103 and 105 from their .ico
# files, and the dialog templates. make_rc is built for the build machine, as
# it runs during the build.
find_program(VCDDB_BUILD_CXX NAMES g++ c++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# vcddb_resource_script(TARGET OUTPUT file.rc SOURCES tables.cpp... ICONS id=file.ico...)
# An object library TARGET holding the compiled script, for a module or test
# program to link.
function(vcddb_resource_script target)
  cmake_parse_arguments(R "" "OUTPUT" "SOURCES;ICONS" ${ARGN})
  set(tool ${CMAKE_CURRENT_BINARY_DIR}/${target}_make_rc)
  set(icon_files "")
  foreach(icon IN LISTS R_ICONS)
    string(REGEX REPLACE "^[0-9]+=" "" file "${icon}")
    list(APPEND icon_files ${file})
  endforeach()
  add_custom_command(OUTPUT ${tool}
    COMMAND ${VCDDB_BUILD_CXX} -std=c++20 -I${PROJECT_SOURCE_DIR} -o ${tool}
            ${PROJECT_SOURCE_DIR}/resources/make_rc.cpp ${R_SOURCES}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/make_rc.cpp ${R_SOURCES} ${PROJECT_SOURCE_DIR}/platform/ui.h
            ${PROJECT_SOURCE_DIR}/resources/module_resources.h
    COMMENT "Building make_rc for ${target}" VERBATIM)
  add_custom_command(OUTPUT ${R_OUTPUT}
    COMMAND ${tool} ${R_OUTPUT} ${R_ICONS}
    DEPENDS ${tool} ${icon_files}
    COMMENT "Writing ${R_OUTPUT}" VERBATIM)
  add_library(${target} OBJECT ${R_OUTPUT})
endfunction()

set(vcddb_rc_icons "")
foreach(ico IN LISTS VCDDB_ICONS)
  get_filename_component(stem ${ico} NAME_WE)
  string(REGEX REPLACE "^icon" "" id ${stem})
  list(APPEND vcddb_rc_icons "${id}=${ico}")
endforeach()
# The tables are the sources of vcddb_resources: the generated icon and dialog
# table and the templates.
get_target_property(table_sources vcddb_resources SOURCES)
set(vcddb_rc_sources "")
foreach(source IN LISTS table_sources)
  if(source MATCHES "\\.cpp$")
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND vcddb_rc_sources ${source})
  endif()
endforeach()
vcddb_resource_script(vcddb_rc OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/V_CDDB.rc
  SOURCES ${vcddb_rc_sources}
  ICONS ${vcddb_rc_icons})
