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

# havrik_folder_library(name LIBS ...): every .cpp of the calling folder.
function(havrik_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB forms CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  if(NOT sources)
    # A folder whose code is still to come links as an empty library.
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${stub}" "// ${name} has no code yet\n")
    set(sources "${stub}")
  endif()
  havrik_library(${name} SOURCES ${sources} ${forms} LIBS ${ARG_LIBS})
endfunction()

# havrik_folder_test(name LIBS ...): every .cpp of the calling test folder.
function(havrik_folder_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  havrik_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()
