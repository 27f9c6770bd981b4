# Layers. Every source includes headers by their folder ("host/Bitmap.h", "load/ReadByte.h"), and
# a target sees a folder only through the layer that holds it: each layer gets an include root of
# its own in the build tree, with a link to each of its folders in it. A target's include path is
# then its own roots and those of the layers it links, so an include of a layer above, or of one
# beside that it does not link, does not compile.
#
# pixmora_layer(<target> <visibility> <folder>...) gives <target> the root that holds <folder>...
# (paths below the source tree, such as "host" or "siblings/pdf"), PUBLIC, PRIVATE or INTERFACE.
function(pixmora_layer target visibility)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${visibility} ${root})
endfunction()

# pixmora_static_layer(<target> <folder> [SOURCES ...] [EXCLUDE ...] [LIBRARIES ...]): a static
# library of the .cpp files of <folder> (or of SOURCES), less those EXCLUDE names,
# position-independent and hidden, as code that goes into the codec modules must be. It sees
# <folder> and what LIBRARIES give it.
function(pixmora_static_layer target folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;EXCLUDE" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  endif()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  pixmora_layer(${target} PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
endfunction()
