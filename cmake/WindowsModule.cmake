# V_CDDB.dll: the core, DllMain, the resources, and the exports of the .def
# made from driver/exports.list: undecorated cdecl names at their ordinals,
# nothing else. The whole core goes in, as nothing in it calls the exports.
vcddb_write_def(${CMAKE_CURRENT_BINARY_DIR}/V_CDDB.def)

function(vcddb_windows_module target platform dir)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/driver/dll_main.cpp
    ${PROJECT_SOURCE_DIR}/platform/win32/runtime_tls.cpp ${CMAKE_CURRENT_BINARY_DIR}/V_CDDB.def)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vcddb_core>" vcddb_rc ${platform})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME V_CDDB
    RUNTIME_OUTPUT_DIRECTORY ${dir} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}
    LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/V_CDDB.def)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# The module that ships: MCI for the CD, imports of system DLLs only.
vcddb_windows_module(V_CDDB vantrel-platform ${PROJECT_BINARY_DIR})
# The module of the end-to-end runs under Wine, which has no CD drive: the
# virtual discs of vantrel-cd.dll in place of MCI, chosen when linking.
vcddb_windows_module(V_CDDB_e2e vantrel-platform-e2e ${PROJECT_BINARY_DIR}/e2e)
