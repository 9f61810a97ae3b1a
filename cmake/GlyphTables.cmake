# The tables that turn the glyph names of simple fonts into Unicode text,
# generated into a source at configure time from maintained Debian packages:
# - the Adobe Glyph List and the ITC Zapf Dingbats Glyph List (glyph name to
#   Unicode values), and the Adobe Glyph List For New Fonts (the one name of
#   a Unicode value), from aglfn (BSD-3-Clause, its notice is installed
#   beside the library);
# - the Standard, Symbol and ZapfDingbats encodings (code to glyph name),
#   from xfonts-encodings (public domain).
set(FOLIVANT_AGL_DIR /usr/share/aglfn
  CACHE PATH "Folder holding the Adobe Glyph List (glyphlist.txt, zapfdingbats.txt)")
set(FOLIVANT_AGL_LICENSE /usr/share/doc/aglfn/copyright
  CACHE FILEPATH "The Adobe Glyph List's copyright and licence notice")
set(FOLIVANT_ENCODINGS_DIR /usr/share/fonts/X11/encodings
  CACHE PATH "Folder holding adobe-standard.enc.gz, adobe-symbol.enc.gz and adobe-dingbats.enc.gz")
set(FOLIVANT_ENCODINGS_LICENSE /usr/share/doc/xfonts-encodings/copyright
  CACHE FILEPATH "The encoding files' copyright notice")

set(fv_glyph_inputs
  ${FOLIVANT_AGL_DIR}/glyphlist.txt ${FOLIVANT_AGL_DIR}/zapfdingbats.txt ${FOLIVANT_AGL_DIR}/aglfn.txt
  ${FOLIVANT_AGL_LICENSE}
  ${FOLIVANT_ENCODINGS_DIR}/adobe-standard.enc.gz ${FOLIVANT_ENCODINGS_DIR}/adobe-symbol.enc.gz
  ${FOLIVANT_ENCODINGS_DIR}/adobe-dingbats.enc.gz ${FOLIVANT_ENCODINGS_LICENSE})
foreach(input ${fv_glyph_inputs})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "${input} is missing: install aglfn and xfonts-encodings (scripts/install-deps.sh)")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fv_glyph_inputs})

# The lines of a file that match `regex` once their semicolons are spaces,
# sorted. The semicolons go first: CMake lists are made of them.
function(fv_list_lines file regex out)
  file(READ ${file} text)
  string(REPLACE ";" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX "${regex}")
  list(SORT lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Lines "name;XXXX[ XXXX...]" as C++ initialisers {"name", {0xXXXX, ...}},
# sorted by name.
function(fv_glyph_list file out)
  fv_list_lines(${file} "^[A-Za-z0-9_.]+ [0-9A-F]+( [0-9A-F]+)*$" lines)
  # A space sorts below every character of a name: the order is the names'.
  set(rows "")
  foreach(line ${lines})
    string(REGEX MATCH "^([^ ]+) (.*)$" _ "${line}")
    set(name ${CMAKE_MATCH_1})
    string(REGEX REPLACE "([0-9A-F]+)" "0x\\1" values "${CMAKE_MATCH_2}")
    string(REPLACE " " ", " values "${values}")
    string(APPEND rows "    {\"${name}\", {${values}}},\n")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# Lines "XXXX;name;description" as C++ initialisers {0xXXXX, "name"},
# sorted by value (four upper-case digits each: as text, in number order).
function(fv_new_font_names file out)
  fv_list_lines(${file} "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F] [A-Za-z0-9_.]+ " lines)
  set(rows "")
  foreach(line ${lines})
    string(REGEX MATCH "^([0-9A-F]+) ([^ ]+) " _ "${line}")
    string(APPEND rows "    {0x${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\"},\n")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# The "postscript" mapping of an encoding file (lines "code name") as 256
# initialisers, "" for codes it leaves empty.
function(fv_encoding_names file out)
  execute_process(COMMAND gzip -dc ${file} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${file}")
  endif()
  string(REGEX MATCH "STARTMAPPING postscript\n(.*)" _ "${text}")
  string(FIND "${CMAKE_MATCH_1}" "ENDMAPPING" end)
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} text)
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX "^[0-9]+ [A-Za-z0-9_.]+$")
  set(names "")
  foreach(code RANGE 255)
    list(APPEND names "\"\"")
  endforeach()
  foreach(line ${lines})
    string(REGEX MATCH "^([0-9]+) (.*)$" _ "${line}")
    if(CMAKE_MATCH_1 LESS 256)
      list(REMOVE_AT names ${CMAKE_MATCH_1})
      list(INSERT names ${CMAKE_MATCH_1} "\"${CMAKE_MATCH_2}\"")
    endif()
  endforeach()
  list(JOIN names ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

fv_glyph_list(${FOLIVANT_AGL_DIR}/glyphlist.txt FOLIVANT_GLYPH_LIST)
fv_glyph_list(${FOLIVANT_AGL_DIR}/zapfdingbats.txt FOLIVANT_DINGBATS_LIST)
fv_new_font_names(${FOLIVANT_AGL_DIR}/aglfn.txt FOLIVANT_NEW_FONT_NAMES)
fv_encoding_names(${FOLIVANT_ENCODINGS_DIR}/adobe-standard.enc.gz FOLIVANT_STANDARD_NAMES)
fv_encoding_names(${FOLIVANT_ENCODINGS_DIR}/adobe-symbol.enc.gz FOLIVANT_SYMBOL_NAMES)
fv_encoding_names(${FOLIVANT_ENCODINGS_DIR}/adobe-dingbats.enc.gz FOLIVANT_DINGBATS_NAMES)

set(FOLIVANT_GLYPH_TABLES_SOURCE ${PROJECT_BINARY_DIR}/generated/glyph_tables.cpp)
configure_file(${PROJECT_SOURCE_DIR}/cmake/glyph_tables.cpp.in ${FOLIVANT_GLYPH_TABLES_SOURCE} @ONLY)
target_sources(folivant_objects PRIVATE ${FOLIVANT_GLYPH_TABLES_SOURCE})
