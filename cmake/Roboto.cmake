# The renderer's two fallback fonts, Roboto Regular and Bold, from Debian's
# fonts-roboto-unhinted package (Apache-2.0), embedded into the library at
# build time: a generated source pulls the installed files in with .incbin.
set(FOLIVANT_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
  CACHE PATH "Folder holding Roboto-Regular.ttf and Roboto-Bold.ttf")
set(FOLIVANT_ROBOTO_LICENSE /usr/share/doc/fonts-roboto-unhinted/copyright
  CACHE FILEPATH "The Roboto fonts' copyright and licence notice")

set(FOLIVANT_ROBOTO_REGULAR ${FOLIVANT_ROBOTO_DIR}/Roboto-Regular.ttf)
set(FOLIVANT_ROBOTO_BOLD ${FOLIVANT_ROBOTO_DIR}/Roboto-Bold.ttf)
foreach(font ${FOLIVANT_ROBOTO_REGULAR} ${FOLIVANT_ROBOTO_BOLD} ${FOLIVANT_ROBOTO_LICENSE})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: install fonts-roboto-unhinted (scripts/install-deps.sh)")
  endif()
endforeach()

set(FOLIVANT_ROBOTO_SOURCE ${PROJECT_BINARY_DIR}/generated/roboto_fonts.cpp)
configure_file(${PROJECT_SOURCE_DIR}/cmake/roboto_fonts.cpp.in ${FOLIVANT_ROBOTO_SOURCE} @ONLY)
set_source_files_properties(${FOLIVANT_ROBOTO_SOURCE} PROPERTIES
  OBJECT_DEPENDS "${FOLIVANT_ROBOTO_REGULAR};${FOLIVANT_ROBOTO_BOLD}")
target_sources(folivant_objects PRIVATE ${FOLIVANT_ROBOTO_SOURCE})
