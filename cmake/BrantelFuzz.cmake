# The fuzz targets of fuzz/ are built by clang in a build of their own (the main build may use
# another compiler), inside the test build's folder: <build>/fuzz/bin/<name>. ctest runs each one
# once over its seed corpus; `make fuzz` runs them for a while (scripts/fuzz).
# Without clang and its libFuzzer runtime they are left out.
find_program(BRANTEL_CLANGXX NAMES clang++ clang++-14)
find_program(BRANTEL_CLANG NAMES clang clang-14)
set(BRANTEL_FUZZ_RUNTIME "")
if(BRANTEL_CLANGXX AND BRANTEL_CLANG)
  execute_process(COMMAND ${BRANTEL_CLANGXX} -print-runtime-dir OUTPUT_VARIABLE _runtime_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(GLOB BRANTEL_FUZZ_RUNTIME "${_runtime_dir}/libclang_rt.fuzzer-*.a" "${_runtime_dir}/libclang_rt.fuzzer.a")
endif()
if(NOT BRANTEL_FUZZ_RUNTIME)
  message(STATUS "Fuzz targets left out: clang with libFuzzer (clang, libclang-rt-14-dev) not found")
  return()
endif()

include(ExternalProject)
# The sub-build runs beside the main one: its own job count keeps the two within the machine.
set(BRANTEL_FUZZ_JOBS 2 CACHE STRING "Parallel jobs of the fuzz targets' build")
set(BRANTEL_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(_fuzz_args -DCMAKE_C_COMPILER=${BRANTEL_CLANG} -DCMAKE_CXX_COMPILER=${BRANTEL_CLANGXX}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTEL_WERROR=${BRANTEL_WERROR})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND _fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                         -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(brantel_fuzz
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${BRANTEL_FUZZ_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS ${_fuzz_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${BRANTEL_FUZZ_DIR} -j ${BRANTEL_FUZZ_JOBS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# One regression test per target: every input of its seed corpus, once.
file(GLOB _fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
foreach(source ${_fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  add_test(NAME fuzz.${name}
           COMMAND ${BRANTEL_FUZZ_DIR}/bin/${name} -runs=0 ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 60)
endforeach()
