# What the tree of the win32 thread model tests: the module and the host as
# they ship, and their end-to-end twins. Included by CMakeLists.txt.
set(shared ${PROJECT_SOURCE_DIR}/tests)
find_program(VCDDB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)

# The module in a host's process, in every order a host may choose and every
# way a process may end, as on Linux (tests/driver/lifecycle_host.cpp): the
# end-to-end V_CDDB.dll, whose virtual discs the host shares through
# vantrel-cd.dll beside it. The 1,200 load and unload cycles are
# windows_module_reload's, which also counts what each load leaves behind.
add_executable(lifecycle_host ${shared}/driver/lifecycle_host.cpp ${PROJECT_SOURCE_DIR}/host/module_loader_win32.cpp)
target_include_directories(lifecycle_host PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(lifecycle_host PRIVATE vantrel-cd vcddb_platform_api)
set_target_properties(lifecycle_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/e2e)
foreach(order IN ITEMS load-exit lookup-exit lookup-std-exit lookup-unload reload)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/lifecycle-${order})
  file(MAKE_DIRECTORY ${dir})
  add_test(NAME driver_lifecycle_${order} COMMAND lifecycle_host $<TARGET_FILE:V_CDDB_e2e> ${order}
    WORKING_DIRECTORY ${dir})
endforeach()

# The module loaded and freed 1,200 times, as by a host that opens the driver
# for every disc: no TLS index or handle may be lost at each unload.
add_executable(windows_module_reload module_reload.c)
add_test(NAME windows_module_reload COMMAND windows_module_reload $<TARGET_FILE:V_CDDB> 1200)

# The module that ships holds none of the tests' ways in (the host table of
# VANTREL_TEST_HOSTS, the hooks, the fault plan) and none of the host's UI
# automation; its end-to-end twin and vantrel.exe show that the check finds them.
add_test(NAME windows_module_ships_no_test_hooks
  COMMAND ${CMAKE_COMMAND} -DSHIPPED=$<TARGET_FILE:V_CDDB> -DTEST_MODULE=$<TARGET_FILE:V_CDDB_e2e>
          -DHOST=$<TARGET_FILE:vantrel> -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckNoTestHooks.cmake)

# The module's export table and imports, read back with objdump.
add_test(NAME windows_module_exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:V_CDDB>
          -DEXPORTS=${PROJECT_SOURCE_DIR}/driver/exports.list -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckExports.cmake)

# The floor, Windows XP SP3 on any i686, read back from what ships: nothing
# imported that XP lacks, no instruction beyond the i686 outside a function
# built for more by a target attribute (which runs only where the processor
# has it). The fixture holds one fault of each kind beside a function built
# for SSE2: the checks find exactly the two faults.
set(floor ${VCDDB_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/check_floor.py)
add_test(NAME windows_floor_imports
  COMMAND ${floor} imports --objdump ${CMAKE_OBJDUMP} --cc ${CMAKE_C_COMPILER} $<TARGET_FILE:V_CDDB> $<TARGET_FILE:vantrel>)
add_test(NAME windows_floor_instructions
  COMMAND ${floor} instructions --objdump ${CMAKE_OBJDUMP} --sources ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE:V_CDDB> $<TARGET_FILE:vantrel>)
add_library(floor_fixture SHARED floor_fixture.cpp)
add_test(NAME windows_floor_imports_finds_a_newer_function
  COMMAND ${floor} imports --objdump ${CMAKE_OBJDUMP} --cc ${CMAKE_C_COMPILER} --expect GetTickCount64
          $<TARGET_FILE:floor_fixture>)
add_test(NAME windows_floor_instructions_find_sse2_outside_a_check
  COMMAND ${floor} instructions --objdump ${CMAKE_OBJDUMP} --sources ${CMAKE_CURRENT_SOURCE_DIR}/floor_fixture.cpp
          --expect Scaled $<TARGET_FILE:floor_fixture>)

# An MCI driver of the cdaudio type that plays virtual discs: through it the
# host and the module that ship, which ask drives through winmm, look discs
# up under Wine, which has no drive (test_windows_package.py).
add_library(mci_virtual_cd SHARED mci_virtual_cd.cpp)
target_link_libraries(mci_virtual_cd PRIVATE vplat_virtual_disc)
set_target_properties(mci_virtual_cd PROPERTIES PREFIX "" OUTPUT_NAME mcivcd)
# The name winmm asks for, without the stdcall decoration.
target_link_options(mci_virtual_cd PRIVATE -Wl,--kill-at)

# End to end: vantrel.exe and V_CDDB.dll of e2e/ (virtual discs in place of
# MCI) under Wine, driven by python as a user would.
# One CTest test per class, so that they run side by side. test_windows_remote
# holds the remote lookups and the submission against the test servers; they
# need the private network namespace that scripts/test-windows.sh makes.
# test_windows_package takes the ZIP that cpack makes into a fresh prefix.
foreach(module IN ITEMS test_windows_e2e test_windows_remote test_windows_http test_windows_outcomes
                       test_windows_package)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${module}.py classes REGEX "^class [A-Za-z]+Test\\(")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${module}.py)
  string(REGEX REPLACE "^test_windows_" "windows_" prefix ${module})
  foreach(line IN LISTS classes)
    string(REGEX MATCH "^class ([A-Za-z]+)" _ "${line}")
    set(class ${CMAKE_MATCH_1})
    add_test(NAME ${prefix}_${class}
      COMMAND ${VCDDB_PYTHON} -m unittest -v ${module}.${class}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${prefix}_${class} PROPERTIES
      ENVIRONMENT "VANTREL_EXE=$<TARGET_FILE:vantrel_e2e>;VANTREL_RELEASE_EXE=$<TARGET_FILE:vantrel>;VCDDB_SOURCE=${PROJECT_SOURCE_DIR};VCDDB_BINARY=${PROJECT_BINARY_DIR};VCDDB_CPACK=${CMAKE_CPACK_COMMAND}")
    # The servers on the protocols' fixed ports (80, 25, the proxy's 8888)
    # share one network namespace: one class at a time takes them.
    if(NOT module MATCHES "^test_windows_(e2e|package)$")
      set_tests_properties(${prefix}_${class} PROPERTIES RESOURCE_LOCK vcddb_fixed_ports)
    endif()
  endforeach()
endforeach()
