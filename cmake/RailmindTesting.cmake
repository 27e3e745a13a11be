# Test plumbing shared by every folder.
#
# Native builds use the system GoogleTest; the cross builds (MinGW, 32-bit
# Linux) compile it from the Debian source package for their own target.
# Windows tests run through CMAKE_CROSSCOMPILING_EMULATOR (wine), set by the
# toolchain file; 32-bit Linux tests through the wrapper made below.
if(NOT RAILMIND_BUILD_TESTS)
  function(railmind_add_test)
  endfunction()
  return()
endif()

enable_testing()

if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
if(NOT WIN32)
  find_package(Threads REQUIRED)
endif()

# A 32-bit Linux build: its programs start through ${CMAKE_BINARY_DIR}/run32,
# directly where this kernel runs 32-bit programs (found out here with a
# probe), else under qemu-i386-static. The wrapper marks an emulated run with
# RAILMIND_EMULATOR for the few tests whose subject the emulator gets wrong.
# No interpreter is ever registered with the kernel for this.
if(NOT WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(probe_source ${CMAKE_BINARY_DIR}/run32-probe.c)
  file(WRITE ${probe_source} "int main(void) { return 0; }\n")
  try_compile(probe_built ${CMAKE_BINARY_DIR}/run32-probe SOURCES ${probe_source}
              COPY_FILE ${CMAKE_BINARY_DIR}/run32-probe.bin)
  set(RAILMIND_RUN32_MODE emulated)
  if(probe_built)
    execute_process(COMMAND ${CMAKE_BINARY_DIR}/run32-probe.bin RESULT_VARIABLE probe_result
                    OUTPUT_QUIET ERROR_QUIET)
    if(probe_result STREQUAL "0")
      set(RAILMIND_RUN32_MODE direct)
    endif()
  endif()
  if(RAILMIND_RUN32_MODE STREQUAL emulated)
    find_program(RAILMIND_QEMU_I386 qemu-i386-static REQUIRED)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/run32.in ${CMAKE_BINARY_DIR}/run32 @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/run32)
  message(STATUS "32-bit programs run: ${RAILMIND_RUN32_MODE}")
endif()

# railmind_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest binary, registered as one CTest test.
function(railmind_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gtest)
  if(NOT WIN32)
    target_link_libraries(${T_NAME} PRIVATE Threads::Threads)
  endif()
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
