# Warnings for our own code only; third-party sources are compiled apart.
function(havrik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# havrik_library(name SOURCES ... LIBS ...): one static library per folder.
function(havrik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  havrik_warnings(${name})
endfunction()

# havrik_test(name SOURCES ... LIBS ...): one GoogleTest program per folder.
function(havrik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE havrik_test_support ${ARG_LIBS})
  havrik_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
