# The fuzz targets, shared by fuzz/CMakeLists.txt (the libFuzzer executables) and tests/faults
# (the replay executables that run the seed corpora and tests/data/crashers in the ordinary
# tests). Each target is one source file that defines LLVMFuzzerInitialize and
# LLVMFuzzerTestOneInput.
set(PIXMORA_FUZZ_TARGETS scanner info load hexreader)
set(PIXMORA_FUZZ_SOURCE_scanner FuzzScanner.cpp)
set(PIXMORA_FUZZ_SOURCE_info FuzzInfo.cpp)
set(PIXMORA_FUZZ_SOURCE_load FuzzLoad.cpp)
set(PIXMORA_FUZZ_SOURCE_hexreader FuzzHexReader.cpp)
set(PIXMORA_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# The native path of the "PDF" sibling (program reader and raster decoder), a target of its own:
# it links the sibling's routines rather than the EPS codec's.
set(PIXMORA_FUZZ_SOURCE_native FuzzNative.cpp)

# pixmora_fuzz_executable(<target> <fuzz target name> [EXCLUDE_FROM_ALL] SOURCES ... LIBRARIES ...)
# An executable of one fuzz target with the shared support, the recording fake siblings as its
# codec directory and the codec's routines from LIBRARIES.
function(pixmora_fuzz_executable target name)
  cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL" "" "SOURCES;LIBRARIES" ${ARGN})
  set(exclude "")
  if(ARG_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_executable(${target} ${exclude}
    ${PIXMORA_FUZZ_DIR}/${PIXMORA_FUZZ_SOURCE_${name}}
    ${PIXMORA_FUZZ_DIR}/FuzzSupport.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/CountingRedirects.cpp
    ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} PixmoraKernel pixmora_all_layers
    ${CMAKE_DL_LIBS})
  target_compile_definitions(${target} PRIVATE
    PIXMORA_FUZZ_SIBLING_DIR="${CMAKE_BINARY_DIR}/test-codecs/recording")
  add_dependencies(${target} pixmora_fake_siblings)
endfunction()
