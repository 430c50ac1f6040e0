# Settings of a release build, the one the packages are made from
# (DISKMAPS_RELEASE ON): the same sources give the same bytes wherever and
# whenever they are built.
#
# - SOURCE_DATE_EPOCH, the time every date and file time in the packages is
#   taken from: the builder's own if set, otherwise the time of the last
#   commit. CPack reads it from the environment (packaging/cpack_options.cmake).
# - No build path in the binaries: the source and build folders are mapped
#   to fixed names in debug information, macros and assertions.
# - On Debian, the distribution's own compiler and linker flags
#   (dpkg-buildflags), with every hardening feature.
# - On Windows, no link time in the executable's header.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DISKMAPS_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE DISKMAPS_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0)
    message(FATAL_ERROR "A release build takes its dates from the last commit: "
                        "build from a git clone or set SOURCE_DATE_EPOCH.")
  endif()
endif()
if(NOT DISKMAPS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: "
                      "'${DISKMAPS_SOURCE_DATE_EPOCH}'")
endif()
# string(TIMESTAMP) reads it too.
set(ENV{SOURCE_DATE_EPOCH} "${DISKMAPS_SOURCE_DATE_EPOCH}")

# GCC tries the last given map first: the build folder's, so that it wins
# when it lies inside the source folder.
target_compile_options(diskmaps_options INTERFACE
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              "${DPKG_BUILDFLAGS}" --get ${kind}
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # CMake has no separate preprocessor flags.
  string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${debian_LDFLAGS}")
elseif(WIN32)
  target_link_options(diskmaps_options INTERFACE -Wl,--no-insert-timestamp)
endif()
