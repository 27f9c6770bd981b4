# The public headers, as an application includes them: <pixmora/...> under one include root.
#
# include/pixmora/ holds the public face: the C API (pixmora.h), the C++ umbrella (pixmora.hpp)
# and one header a topic, which forward to where the declarations live, in host/ and kernel/.
# Those stay where the kernel and the codecs include them ("host/Bitmap.h"), so nothing in the
# tree changes its includes; this file makes the installed form. It copies the public headers and
# the host/ and kernel/ headers they reach into <build>/include/pixmora/ with every
# #include "host/X", "kernel/X" or "pixmora/X" rewritten as <pixmora/host/X>, <pixmora/kernel/X>
# or <pixmora/X>, so that -I<prefix>/include is all an application needs and no generic name
# (host/, kernel/) enters its include space. The copies follow their sources: editing one
# reconfigures.
set(PIXMORA_PUBLIC_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
# The kernel's headers that the public ones reach, besides all of host/ (the codec interface).
set(PIXMORA_PUBLIC_KERNEL_HEADERS Api.h KernelSettings.h NewBitmap.h ResultNames.h Streams.h)

function(pixmora_public_header source destination)
  file(READ ${source} text)
  string(REGEX REPLACE "#include \"(host|kernel)/([^\"]+)\"" "#include <pixmora/\\1/\\2>"
         text "${text}")
  string(REGEX REPLACE "#include \"pixmora/([^\"]+)\"" "#include <pixmora/\\1>" text "${text}")
  set(target ${PIXMORA_PUBLIC_INCLUDE_DIR}/pixmora/${destination})
  file(WRITE ${target}.new "${text}")
  file(COPY_FILE ${target}.new ${target} ONLY_IF_DIFFERENT)
  file(REMOVE ${target}.new)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

file(MAKE_DIRECTORY ${PIXMORA_PUBLIC_INCLUDE_DIR}/pixmora/host
     ${PIXMORA_PUBLIC_INCLUDE_DIR}/pixmora/kernel)
configure_file(include/pixmora/version.h.in ${PIXMORA_PUBLIC_INCLUDE_DIR}/pixmora/version.h @ONLY)
file(GLOB pixmora_public_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/pixmora/*.h
     ${PROJECT_SOURCE_DIR}/include/pixmora/*.hpp)
set(PIXMORA_PUBLIC_HEADERS pixmora/version.h)
foreach(source ${pixmora_public_sources})
  get_filename_component(name ${source} NAME)
  pixmora_public_header(${source} ${name})
  list(APPEND PIXMORA_PUBLIC_HEADERS pixmora/${name})
endforeach()
file(GLOB pixmora_host_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.h)
foreach(source ${pixmora_host_sources})
  get_filename_component(name ${source} NAME)
  pixmora_public_header(${source} host/${name})
  list(APPEND PIXMORA_PUBLIC_HEADERS pixmora/host/${name})
endforeach()
foreach(name ${PIXMORA_PUBLIC_KERNEL_HEADERS})
  pixmora_public_header(${PROJECT_SOURCE_DIR}/kernel/${name} kernel/${name})
  list(APPEND PIXMORA_PUBLIC_HEADERS pixmora/kernel/${name})
endforeach()

# What an in-tree program built as an application sees (the header tests, the examples).
add_library(pixmora_public INTERFACE)
target_include_directories(pixmora_public INTERFACE ${PIXMORA_PUBLIC_INCLUDE_DIR})
