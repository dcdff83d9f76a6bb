# cmake -DSHIPPED=V_CDDB.dll -DTEST_MODULE=e2e/V_CDDB.dll -DHOST=vantrel.exe -P CheckNoTestHooks.cmake
# The module that ships holds none of the tests' ways in and none of the
# host's UI automation, by the texts and names each of them brings along
# (the debug information names every function linked in). The end-to-end
# module holds the first, vantrel.exe the second: the texts are ones the
# check would find.
cmake_minimum_required(VERSION 3.25)

# What the test seams bring: the host table, the hooks, the fault plan.
set(test_hooks VANTREL_TEST_HOSTS SetResolverHook SetConnectHook ClearFileFaults ExitAtFileOp)
# What the automation brings: the variable it starts from, its messages, its calls.
set(automation VANTREL_UI "does not answer a" "the dialog is cancelled" StartFromEnvironment WaitAutomationDone
  LoadUiScript SetStandingChoice)

function(texts_in file texts out)
  set(found "")
  foreach(text IN LISTS texts)
    file(STRINGS ${file} hits LIMIT_COUNT 1 REGEX "${text}")
    if(hits)
      list(APPEND found "${text}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

texts_in(${SHIPPED} "${test_hooks};${automation}" shipped)
if(shipped)
  message(FATAL_ERROR "${SHIPPED} holds ${shipped}")
endif()
texts_in(${TEST_MODULE} "${test_hooks}" hooks)
if(NOT hooks STREQUAL test_hooks)
  message(FATAL_ERROR "${TEST_MODULE} holds only '${hooks}' of '${test_hooks}': the check would miss them")
endif()
texts_in(${HOST} "${automation}" automated)
if(NOT automated STREQUAL automation)
  message(FATAL_ERROR "${HOST} holds only '${automated}' of '${automation}': the check would miss them")
endif()
message(STATUS "${SHIPPED}: no test hooks, no UI automation")
