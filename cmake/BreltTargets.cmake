# brelt_program(NAME SOURCES...): a program that lives in the program folder.
function(brelt_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BRELT_PROGRAM_DIR})
endfunction()

# brelt_folder_library(NAME FOLDER): one static library of every .cpp in a folder
# (not its sub-folders), leaving out the files named main.cpp, which belong to programs.
function(brelt_folder_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
  endif()
endfunction()

# brelt_test(NAME SOURCES... LIBS libs...): a GoogleTest program whose tests CTest runs.
# Tests know where the build laid out the installation tree.
function(brelt_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    BRELT_INSTALL_ROOT="${BRELT_INSTALL_ROOT}"
    BRELT_PROGRAM_DIR="${BRELT_PROGRAM_DIR}"
    BRELT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BRELT_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# brelt_link(NAME libs...): links a folder library to what it uses, whether or
# not the folder has sources yet.
function(brelt_link name)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
