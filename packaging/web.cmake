# The web page: a site of static files, nothing to install. A release build
# (the web-zip preset) makes diskmaps-<version>-web.zip: the page, its
# script and style, the module and its loader, and the README, in one
# folder, ready for any static host.
if(NOT DISKMAPS_RELEASE)
  return()
endif()
find_program(ZIP zip REQUIRED)  # for make-zip
set(stage ${CMAKE_CURRENT_BINARY_DIR}/web)
configure_file(${PROJECT_SOURCE_DIR}/README.md ${stage}/README.txt COPYONLY)
set(folder diskmaps-${PROJECT_VERSION}-web)
set(members ${stage}/README.txt)
foreach(file index.html page.js page.css diskmaps.js diskmaps.wasm)
  list(APPEND members ${PROJECT_BINARY_DIR}/${file})
endforeach()
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/${folder}.zip
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/make-zip ${PROJECT_BINARY_DIR}/${folder}.zip
          ${folder} ${DISKMAPS_SOURCE_DATE_EPOCH} ${members}
  DEPENDS make-zip diskmaps diskmaps_page ${stage}/README.txt)
add_custom_target(diskmaps_web_zip ALL DEPENDS ${PROJECT_BINARY_DIR}/${folder}.zip)
