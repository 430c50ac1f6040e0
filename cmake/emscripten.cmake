# The web build with Debian's emscripten (emcc needs NODE_PATH=/usr/share/nodejs
# to find its JavaScript tools): the program as a WebAssembly module and the
# page that runs it.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The run's failures are C++ exceptions, caught by the run's frame: the
# module catches them (emscripten's default is to let them end the module).
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
