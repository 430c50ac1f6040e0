set(DISKMAPS_CROSS_TRIPLE aarch64-linux-gnu)
set(DISKMAPS_CROSS_PROCESSOR aarch64)
set(DISKMAPS_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
