# vantrel.exe: the same host, loading V_CDDB.dll with LoadLibraryA. The JSON
# library is header-only; its headers are taken on their own, without the rest
# of the build machine's /usr/include.
set(json_staging ${CMAKE_CURRENT_BINARY_DIR}/json-include)
if(NOT EXISTS ${json_staging}/nlohmann/json.hpp)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann-json3-dev is needed (scripts/install-deps.sh)")
  endif()
  file(MAKE_DIRECTORY ${json_staging})
  file(CREATE_LINK /usr/include/nlohmann ${json_staging}/nlohmann SYMBOLIC)
endif()

# The host that ships beside the module: MCI for real drives. And the one of
# the end-to-end runs, sharing vantrel-cd.dll's virtual discs with its own
# V_CDDB.dll in e2e/.
foreach(variant IN ITEMS release e2e)
  if(variant STREQUAL "release")
    set(target vantrel)
    set(platform vantrel-platform)
    set(dir ${PROJECT_BINARY_DIR})
  else()
    set(target vantrel_e2e)
    set(platform vantrel-platform-e2e)
    set(dir ${PROJECT_BINARY_DIR}/e2e)
  endif()
  add_executable(${target} vantrel.cpp import_step.cpp module_loader_win32.cpp)
  target_include_directories(${target} SYSTEM PRIVATE ${json_staging})
  target_link_libraries(${target} PRIVATE vantrel_text vcddb_import ${platform} vplat_win32_host_ui vcddb_platform_api)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME vantrel RUNTIME_OUTPUT_DIRECTORY ${dir})
endforeach()

# The package a Windows user takes: cpack -G ZIP in the build directory. The
# driver and the host that ship, the README with CR LF line ends for Notepad,
# and the example database. A ZIP rather than an installer: the player loads
# the driver from its own folder, which an installer cannot know.
install(TARGETS V_CDDB vantrel RUNTIME DESTINATION .)
configure_file(README-Windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README-Windows.txt NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-Windows.txt DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/cddb-windows DESTINATION examples)
configure_file(${PROJECT_SOURCE_DIR}/examples/discs.txt ${CMAKE_CURRENT_BINARY_DIR}/discs.txt NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/discs.txt DESTINATION examples)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vantrel-cddb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vantrel-cddb-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_VENDOR "Vantrel CD Player maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CDDB driver of the Vantrel CD Player, and a host to run it")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
