# cpack -G DEB: one package with everything install() puts in place, under /usr. Its library
# dependencies are what dpkg-shlibdeps finds in the binaries; the renderer needs gs and its fonts
# at run time, which no binary links.
set(CPACK_PACKAGE_NAME pixmora-eps)
set(CPACK_PACKAGE_VENDOR "Pixmora")
set(CPACK_PACKAGE_CONTACT "Pixmora developers <pixmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "EPS codec, imaging kernel and the pixmora-eps command")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The command and the modules need libPixmora.Kernel.so.0, which the package itself brings.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ghostscript, fonts-urw-base35")
include(CPack)
