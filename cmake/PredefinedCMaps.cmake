# The predefined CMaps that composite fonts may name without embedding
# them (besides Identity-H and Identity-V), from Adobe's published CMap set
# in Debian's poppler-data (BSD-3-Clause, its notice is installed beside
# the library): compressed at configure time and embedded into the library
# with .incbin, so that codes are split and mapped to CIDs as readers do.
set(FOLIVANT_CMAP_DIR /usr/share/poppler/cMap
  CACHE PATH "Folder holding Adobe's CMaps, one folder per character collection")
set(FOLIVANT_CMAP_LICENSE /usr/share/doc/poppler-data/copyright
  CACHE FILEPATH "The CMaps' copyright and licence notice")

set(fv_cmap_names
  GB-EUC-H GB-EUC-V GBpc-EUC-H GBpc-EUC-V GBK-EUC-H GBK-EUC-V GBKp-EUC-H GBKp-EUC-V GBK2K-H GBK2K-V
  UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF16-H UniGB-UTF16-V
  B5pc-H B5pc-V HKscs-B5-H HKscs-B5-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V CNS-EUC-H CNS-EUC-V
  UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V
  83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H Add-RKSJ-H Add-RKSJ-V
  EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V H V UniJIS-UCS2-H UniJIS-UCS2-V UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V
  UniJIS-UTF16-H UniJIS-UTF16-V
  KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-V KSCms-UHC-HW-H KSCms-UHC-HW-V KSCpc-EUC-H
  UniKS-UCS2-H UniKS-UCS2-V UniKS-UTF16-H UniKS-UTF16-V)
# Sorted by name (bytewise), as the lookup searches them.
list(SORT fv_cmap_names)

if(NOT EXISTS ${FOLIVANT_CMAP_LICENSE})
  message(FATAL_ERROR "${FOLIVANT_CMAP_LICENSE} is missing: install poppler-data (scripts/install-deps.sh)")
endif()
set(fv_cmap_out ${PROJECT_BINARY_DIR}/generated/cmaps)
file(MAKE_DIRECTORY ${fv_cmap_out})
set(fv_cmap_asm "")
set(fv_cmap_rows "")
set(fv_cmap_table "")
set(fv_cmap_files "")
set(index 0)
foreach(name ${fv_cmap_names})
  file(GLOB found ${FOLIVANT_CMAP_DIR}/*/${name})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the CMap ${name} is missing from ${FOLIVANT_CMAP_DIR}: install poppler-data (scripts/install-deps.sh)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${found})
  # gzip without a name or time in its header: the same bytes every build.
  execute_process(COMMAND gzip -9 -n -c ${found} OUTPUT_FILE ${fv_cmap_out}/${name}.gz RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${found}")
  endif()
  string(APPEND fv_cmap_asm
    "    \".balign 16\\n\"\n"
    "    \".hidden folivant_cmap_${index}\\n\"\n"
    "    \"folivant_cmap_${index}:\\n\"\n"
    "    \".incbin \\\"${fv_cmap_out}/${name}.gz\\\"\\n\"\n"
    "    \".hidden folivant_cmap_${index}_end\\n\"\n"
    "    \"folivant_cmap_${index}_end:\\n\"\n")
  string(APPEND fv_cmap_rows "extern \"C\" const unsigned char folivant_cmap_${index}[];\n"
    "extern \"C\" const unsigned char folivant_cmap_${index}_end[];\n")
  string(APPEND fv_cmap_table "    {\"${name}\", folivant_cmap_${index}, folivant_cmap_${index}_end},\n")
  list(APPEND fv_cmap_files ${fv_cmap_out}/${name}.gz)
  math(EXPR index "${index} + 1")
endforeach()
set(FOLIVANT_CMAP_ASM "${fv_cmap_asm}")
set(FOLIVANT_CMAP_SYMBOLS "${fv_cmap_rows}")
set(FOLIVANT_CMAP_TABLE "${fv_cmap_table}")

set(FOLIVANT_CMAPS_SOURCE ${PROJECT_BINARY_DIR}/generated/predefined_cmaps.cpp)
configure_file(${PROJECT_SOURCE_DIR}/cmake/predefined_cmaps.cpp.in ${FOLIVANT_CMAPS_SOURCE} @ONLY)
set_source_files_properties(${FOLIVANT_CMAPS_SOURCE} PROPERTIES OBJECT_DEPENDS "${fv_cmap_files}")
target_sources(folivant_objects PRIVATE ${FOLIVANT_CMAPS_SOURCE})
