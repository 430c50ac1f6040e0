# A cross build for another Linux CPU with Debian's cross compiler
# (g++-<triple>), its programs and tests run under qemu-user. The file of
# each CPU sets DISKMAPS_CROSS_TRIPLE, DISKMAPS_CROSS_PROCESSOR and
# DISKMAPS_CROSS_QEMU, then includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DISKMAPS_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${DISKMAPS_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DISKMAPS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and GoogleTest's test discovery run the test programs through it.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${DISKMAPS_CROSS_QEMU} -L /usr/${DISKMAPS_CROSS_TRIPLE})
