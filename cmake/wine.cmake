# Programs built for Windows run under wine: the tests through CTest's
# emulator, in a wine prefix of the build folder's own, without a display.
find_program(DISKMAPS_WINE wine REQUIRED)  # run by cmake/wine-run.sh
find_program(DISKMAPS_WINEBOOT wineboot REQUIRED)
find_program(DISKMAPS_WINESERVER wineserver REQUIRED)
set(DISKMAPS_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
# No debug channels (they would mix with the programs' output), and no
# offer to install wine's .NET and HTML engines, which console programs do
# not use.
set(DISKMAPS_WINE_ENVIRONMENT WINEPREFIX=${DISKMAPS_WINE_PREFIX} WINEDEBUG=-all
                              "WINEDLLOVERRIDES=mscoree,mshtml=")

if(NOT EXISTS ${DISKMAPS_WINE_PREFIX}/system.reg)
  message(STATUS "Creating the wine prefix ${DISKMAPS_WINE_PREFIX}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${DISKMAPS_WINE_ENVIRONMENT}
            ${DISKMAPS_WINEBOOT} --init
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE boot_result)
  # The prefix is complete once the server has written it and ended.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${DISKMAPS_WINE_ENVIRONMENT}
            ${DISKMAPS_WINESERVER} --wait)
  if(NOT boot_result EQUAL 0 OR NOT EXISTS ${DISKMAPS_WINE_PREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not create ${DISKMAPS_WINE_PREFIX}")
  endif()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
    ${DISKMAPS_WINE_ENVIRONMENT} sh ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
