# Installation: the kernel with its SONAME, the codec modules in <libdir>/pixmora/codecs (where
# the kernel looks beside itself), the headers an application or a third-party codec needs under
# <includedir>/pixmora, the command with its manual page, bash completion and thumbnailer entry,
# and the CMake package and pkg-config file. Every path is relative to the prefix, so that the
# tree can be moved (cmake --install --prefix, a .deb, a Python package).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PIXMORA_INSTALL_CODECDIR ${CMAKE_INSTALL_LIBDIR}/pixmora/codecs)
set(PIXMORA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pixmora)
set(PIXMORA_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(PixmoraKernel PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS PixmoraKernel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The modules find the kernel already in the process; the command finds it beside the prefix.
file(RELATIVE_PATH pixmora_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
# The build tree lays out bin/ and lib/ the same way, so the command uses the installed form
# there too: a build path padded for the install's would end in an empty entry, which the loader
# reads as the current directory.
set(pixmora_cli_rpath "$ORIGIN/${pixmora_bin_to_lib}")
if(NOT pixmora_bin_to_lib STREQUAL "../lib")
  list(APPEND pixmora_cli_rpath "$ORIGIN/../lib") # the build tree's lib/
endif()
set_target_properties(pixmora-eps PROPERTIES
  INSTALL_RPATH "${pixmora_cli_rpath}"
  BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS pixmora-eps RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(module PixmoraCodecEps PixmoraCodecTif PixmoraCodecWmf PixmoraCodecPdf)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${PIXMORA_INSTALL_CODECDIR})
  endif()
endforeach()
# The renderer process beside the modules, where the "PDF" codec looks for it.
if(TARGET pixmora-renderer)
  install(TARGETS pixmora-renderer RUNTIME DESTINATION ${PIXMORA_INSTALL_CODECDIR})
endif()

# The C API beside the kernel, with its version script's SONAME.
install(TARGETS pixmora LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# <pixmora/...> (cmake/PixmoraPublicHeaders.cmake): the public headers and the host/ and kernel/
# headers they reach, includes rewritten to the same form. Nothing of the codecs' own folders.
install(DIRECTORY ${PIXMORA_PUBLIC_INCLUDE_DIR}/pixmora DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES share/pixmora-eps.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES share/pixmora-eps.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pixmora-eps)
install(FILES share/pixmora-eps.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)

# find_package(Pixmora CONFIG) gives Pixmora::Kernel.
configure_package_config_file(cmake/PixmoraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/PixmoraConfig.cmake
  INSTALL_DESTINATION ${PIXMORA_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/PixmoraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/PixmoraConfig.cmake
  ${CMAKE_BINARY_DIR}/package/PixmoraConfigVersion.cmake DESTINATION ${PIXMORA_INSTALL_CMAKEDIR})

# pixmora.pc finds the prefix from its own place (${pcfiledir}).
file(RELATIVE_PATH PIXMORA_PC_TO_PREFIX /${PIXMORA_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" PIXMORA_PC_TO_PREFIX "${PIXMORA_PC_TO_PREFIX}")
configure_file(cmake/pixmora.pc.in ${CMAKE_BINARY_DIR}/package/pixmora.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/pixmora.pc DESTINATION ${PIXMORA_INSTALL_PKGCONFIGDIR})
