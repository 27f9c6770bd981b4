# pixmora_add_codec_module(<target> NAME <Short> [OUTPUT_DIRECTORY <dir>] SOURCES ... [LIBRARIES ...])
# builds the module Pixmora.Codecs.<Short>.so: no lib prefix, everything hidden but the two
# entry points, linked to the kernel so that interface types exist once in the process.
function(pixmora_add_codec_module target)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${PIXMORA_CODEC_DIR})
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "Pixmora.Codecs.${ARG_NAME}"
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # A module is opened by the kernel, which is in the process already: it needs no search
    # path of its own (a build path padded for the install's would end in an empty entry, which
    # the loader reads as the current directory).
    BUILD_WITH_INSTALL_RPATH ON)
  target_link_libraries(${target} PRIVATE PixmoraKernel ${ARG_LIBRARIES})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
