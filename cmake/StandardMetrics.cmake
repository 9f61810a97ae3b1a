# The glyph widths of the 14 standard fonts, which files may use without
# /Widths, generated into a source at configure time from the metric files
# of the URW base 35 fonts (Debian's fonts-urw-base35), metric-compatible
# with them: Nimbus Sans for Helvetica, Nimbus Roman for Times, Nimbus Mono
# PS for Courier, Standard Symbols PS for Symbol and D050000L for
# ZapfDingbats.
set(FOLIVANT_URW_AFM_DIR /usr/share/fonts/type1/urw-base35
  CACHE PATH "Folder holding the URW base 35 fonts' AFM files")
# Their notice, installed beside the library with the widths taken from them.
set(FOLIVANT_URW_LICENSE /usr/share/doc/fonts-urw-base35/copyright
  CACHE FILEPATH "Copyright notice of the URW base 35 fonts")
if(NOT EXISTS ${FOLIVANT_URW_LICENSE})
  message(FATAL_ERROR "${FOLIVANT_URW_LICENSE} is missing: install fonts-urw-base35 (scripts/install-deps.sh)")
endif()

# In the order of fonts::StandardFont.
set(fv_standard_afm_names
  NimbusMonoPS-Regular NimbusMonoPS-Bold NimbusMonoPS-Italic NimbusMonoPS-BoldItalic
  NimbusSans-Regular NimbusSans-Bold NimbusSans-Italic NimbusSans-BoldItalic
  NimbusRoman-Regular NimbusRoman-Bold NimbusRoman-Italic NimbusRoman-BoldItalic
  StandardSymbolsPS D050000L)

set(fv_standard_afm_files "")
foreach(name ${fv_standard_afm_names})
  set(file ${FOLIVANT_URW_AFM_DIR}/${name}.afm)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: install fonts-urw-base35 (scripts/install-deps.sh)")
  endif()
  list(APPEND fv_standard_afm_files ${file})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fv_standard_afm_files})

# Font `index`'s metrics as C++ definitions: its glyphs {"name", width}
# sorted by name, and the widths of its own encoding's 256 codes (0 where it
# has none).
function(fv_afm_metrics index file out)
  file(STRINGS ${file} lines REGEX "^C -?[0-9]+ ; WX [0-9]+ ; N [A-Za-z0-9_.]+ ;")
  set(glyphs "")
  set(codes "")
  foreach(code RANGE 255)
    list(APPEND codes 0)
  endforeach()
  foreach(line ${lines})
    string(REGEX MATCH "^C (-?[0-9]+) ; WX ([0-9]+) ; N ([A-Za-z0-9_.]+) ;" _ "${line}")
    # A space sorts below every character of a name: the order is the names'.
    list(APPEND glyphs "${CMAKE_MATCH_3} ${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 GREATER_EQUAL 0 AND CMAKE_MATCH_1 LESS 256)
      list(REMOVE_AT codes ${CMAKE_MATCH_1})
      list(INSERT codes ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  list(SORT glyphs)
  set(rows "")
  foreach(glyph ${glyphs})
    string(REPLACE " " "\", " glyph "${glyph}")
    string(APPEND rows "{\"${glyph}}, ")
  endforeach()
  list(JOIN codes ", " joined)
  set(${out} "constexpr NamedWidth glyphs_${index}[] = {${rows}};\nconstexpr CodeWidths codes_${index} = {${joined}};\n"
    PARENT_SCOPE)
endfunction()

set(FOLIVANT_STANDARD_METRICS "")
set(FOLIVANT_STANDARD_FONTS "")
set(fv_sorted "")
set(index 0)
foreach(file ${fv_standard_afm_files})
  fv_afm_metrics(${index} ${file} metrics)
  string(APPEND FOLIVANT_STANDARD_METRICS "${metrics}")
  string(APPEND FOLIVANT_STANDARD_FONTS "    {glyphs_${index}, &codes_${index}},\n")
  list(APPEND fv_sorted "sorted(glyphs_${index})")
  math(EXPR index "${index} + 1")
endforeach()
list(JOIN fv_sorted " && " FOLIVANT_STANDARD_SORTED)

set(FOLIVANT_STANDARD_METRICS_SOURCE ${PROJECT_BINARY_DIR}/generated/standard_metrics.cpp)
configure_file(${PROJECT_SOURCE_DIR}/cmake/standard_metrics.cpp.in ${FOLIVANT_STANDARD_METRICS_SOURCE} @ONLY)
target_sources(folivant_objects PRIVATE ${FOLIVANT_STANDARD_METRICS_SOURCE})
