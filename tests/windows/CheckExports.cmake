# cmake -DOBJDUMP=... -DMODULE=V_CDDB.dll -DEXPORTS=driver/exports.list -P CheckExports.cmake
# The module's export table holds exactly the names of the export list, at
# their ordinals, and it imports from system DLLs only, no shell folder
# function among them.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed")
endif()

file(STRINGS ${EXPORTS} lines REGEX "^[0-9]+ +[A-Za-z]+")
set(expected "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9]+) +([A-Za-z]+)" _ "${line}")
  list(APPEND expected "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
endforeach()

if(NOT dump MATCHES "Name[ \t]+[0-9a-fA-F]+[ \t]+V_CDDB\\.dll")
  message(FATAL_ERROR "the export table does not name the module V_CDDB.dll")
endif()
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
set(base ${CMAKE_MATCH_1})
if(NOT base STREQUAL "1")
  message(FATAL_ERROR "ordinal base is '${base}', not 1")
endif()

# The name-pointer table: "[   n] Name", n being the ordinal less the base.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" _ "${dump}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
set(actual "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${row}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  list(APPEND actual "${ordinal} ${CMAKE_MATCH_2}")
endforeach()
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n  " a "${actual}")
  string(REPLACE ";" "\n  " e "${expected}")
  message(FATAL_ERROR "exports differ from the export list.\nexported:\n  ${a}\nlisted:\n  ${e}")
endif()

# Every name is in the export address table too: no more entries than names.
string(REGEX MATCH "Number in:\n[ \t]+Export Address Table[ \t]+([0-9a-fA-F]+)" _ "${dump}")
math(EXPR addresses "0x${CMAKE_MATCH_1}")
list(GET expected -1 last)
string(REGEX MATCH "^[0-9]+" highest "${last}")
if(NOT addresses EQUAL highest)
  message(FATAL_ERROR "the address table has ${addresses} entries, the highest ordinal is ${highest}")
endif()

set(system KERNEL32.DLL MSVCRT.DLL USER32.DLL SHELL32.DLL WINMM.DLL WSOCK32.DLL ADVAPI32.DLL GDI32.DLL)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found: not a module objdump can read?")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${import}")
  string(TOUPPER "${dll}" dll)
  if(NOT dll IN_LIST system)
    message(FATAL_ERROR "${MODULE} imports ${dll}, which is no system DLL")
  endif()
endforeach()
# DllMain may resolve the state directory under the loader lock: nothing
# there may come from shell32's folder functions, which load other DLLs.
if(dump MATCHES "SHGetFolderPath|SHGetKnownFolderPath")
  message(FATAL_ERROR "${MODULE} imports a shell folder function")
endif()
list(LENGTH expected n)
message(STATUS "${MODULE}: ${n} exports at their ordinals; imports: ${imports}")
