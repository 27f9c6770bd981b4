# Whether the Python package (python/) is built: by default wherever Debian's pybind11 is found.
# The interpreter is the system's python3 (whose Debian packages hold numpy and pybind11) unless
# PIXMORA_PYTHON_EXECUTABLE names another; pip passes the one it runs under.
find_program(PIXMORA_PYTHON_EXECUTABLE NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PIXMORA_PYTHON_EXECUTABLE NAMES python3)
set(PYTHON_EXECUTABLE ${PIXMORA_PYTHON_EXECUTABLE} CACHE FILEPATH "" FORCE)
set(Python_EXECUTABLE ${PIXMORA_PYTHON_EXECUTABLE} CACHE FILEPATH "" FORCE)
find_package(pybind11 CONFIG QUIET)
option(PIXMORA_PYTHON "Build the Python package pixmora (python/)" ${pybind11_FOUND})
