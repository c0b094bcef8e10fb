# brelt_program(NAME SOURCES...): a program that lives in the program folder.
function(brelt_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BRELT_PROGRAM_DIR})
endfunction()

# brelt_folder_library(NAME FOLDER [EXCLUDE files...]): one static library of
# every .cpp in a folder (not its sub-folders), leaving out the entries
# (main.cpp, extension_main.cpp, engine_main.cpp), which belong to the programs
# and modules they start, and the files named after EXCLUDE.
function(brelt_folder_library name folder)
  cmake_parse_arguments(L "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(extension_|engine_)?main\\.cpp$")
  foreach(excluded ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${folder}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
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

# brelt_link(NAME libs...): links a folder library to what it uses; its users
# get them too.
function(brelt_link name)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# brelt_add_subfolders(): adds every sub-folder of the current folder that has
# a CMakeLists.txt.
function(brelt_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# brelt_bench(NAME SOURCES... LIBS libs...): a benchmark program. Benchmarks
# reuse the tests' support code and know where the program folder is.
function(brelt_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} brelt_test_support)
  target_compile_definitions(${name} PRIVATE BRELT_PROGRAM_DIR="${BRELT_PROGRAM_DIR}")
endfunction()
