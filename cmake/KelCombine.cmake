# kel_combine_objc_sources(<target> [FILES_PER_UNIT <n>])
#
# Compiles the Objective-C and Objective-C++ sources of <target> as a few
# translation units written into the build tree, each of which includes a
# batch of the sources.  gcc's runtime registers each Objective-C
# translation unit by itself when its library loads, and every registration
# after the first walks all classes of the process; a library of a hundred
# units pays that a hundred times at each program start.
#
# A batch holds files of one language (.m or .mm) that share their per-file
# compile options, definitions, flags and include folders, in the order the
# target lists them, at most FILES_PER_UNIT (24) of them.  A file marked
# SKIP_UNITY_BUILD_INCLUSION, or alone in its kind, is compiled by itself.
# The sources stay in the target as headers, so that tools still list them.
# A file's KEL_COMBINE_GROUP property puts it in the batches of that group
# only (files whose helpers share names go in different groups).
# Call it once the target has all its sources.
#
# The files of one batch share one scope: their internal helpers
# (anonymous namespaces, statics, macros) must have names of their own.
# On by default (-DKEL_COMBINE_OBJC=OFF compiles each file by itself): the
# combined libraries start on fewer instructions (keltclsh about 6M of
# 89M), and their sends take no more instructions and no more time.

option(KEL_COMBINE_OBJC "Compile the Objective-C sources of libraries as a few combined units" ON)

function(kel_combine_objc_sources target)
  if(NOT KEL_COMBINE_OBJC)
    return()
  endif()
  cmake_parse_arguments(KC "" "FILES_PER_UNIT" "" ${ARGN})
  if(NOT KC_FILES_PER_UNIT)
    set(KC_FILES_PER_UNIT 24)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(props COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)

  # Kinds: one key per language and set of per-file properties.
  set(kinds)
  foreach(src IN LISTS sources)
    get_filename_component(ext "${src}" LAST_EXT)
    if(ext STREQUAL ".mm")
      set(lang mm)
    elseif(ext STREQUAL ".m")
      set(lang m)
    else()
      continue()
    endif()
    get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(header "${src}" HEADER_FILE_ONLY)
    if(skip OR header)
      continue()
    endif()
    get_source_file_property(group "${src}" KEL_COMBINE_GROUP)
    if(NOT group)
      set(group "")
    endif()
    set(key "${lang}|${group}")
    foreach(prop IN LISTS props)
      get_source_file_property(value "${src}" ${prop})
      if(NOT value)
        set(value "")
      endif()
      string(APPEND key "|${value}")
    endforeach()
    list(FIND kinds "${key}" kind)
    if(kind EQUAL -1)
      list(LENGTH kinds kind)
      list(APPEND kinds "${key}")
      set(kind_${kind}_lang ${lang})
      set(kind_${kind}_first "${src}")
      set(kind_${kind}_files)
    endif()
    if(IS_ABSOLUTE "${src}")
      set(path "${src}")
    else()
      set(path "${source_dir}/${src}")
    endif()
    list(APPEND kind_${kind}_files "${src}")
    list(APPEND kind_${kind}_paths "${path}")
  endforeach()

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/combined)
  file(GLOB stale ${out_dir}/${target}_*)
  list(LENGTH kinds count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(kind RANGE ${last})
    list(LENGTH kind_${kind}_files files)
    if(files LESS 2)
      continue()
    endif()
    # Batches of nearly equal size.
    math(EXPR units "(${files} + ${KC_FILES_PER_UNIT} - 1) / ${KC_FILES_PER_UNIT}")
    math(EXPR per_unit "(${files} + ${units} - 1) / ${units}")
    set(unit 0)
    set(in_unit 0)
    set(text_0 "")
    math(EXPR last_file "${files} - 1")
    foreach(i RANGE ${last_file})
      list(GET kind_${kind}_paths ${i} path)
      string(APPEND text_${unit} "#include \"${path}\"\n")
      math(EXPR in_unit "${in_unit} + 1")
      if(in_unit EQUAL per_unit AND NOT i EQUAL last_file)
        math(EXPR unit "${unit} + 1")
        set(in_unit 0)
        set(text_${unit} "")
      endif()
    endforeach()
    foreach(u RANGE ${unit})
      set(unit_file ${out_dir}/${target}_${kind}_${u}.${kind_${kind}_lang})
      file(CONFIGURE OUTPUT ${unit_file}
        CONTENT "// Sources of ${target} compiled as one unit (kel_combine_objc_sources).\n${text_${u}}"
        @ONLY)
      target_sources(${target} PRIVATE ${unit_file})
      list(REMOVE_ITEM stale ${unit_file})
      foreach(prop IN LISTS props)
        get_source_file_property(value "${kind_${kind}_first}" ${prop})
        if(value)
          set_source_files_properties(${unit_file} PROPERTIES ${prop} "${value}")
        endif()
      endforeach()
      # g++ takes a structure that an included file defines for a header's,
      # whose fields must not use a file's anonymous namespace; here each
      # such structure is defined by the one source that uses it.
      if(kind_${kind}_lang STREQUAL "mm")
        set_property(SOURCE ${unit_file} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
    endforeach()
    set_source_files_properties(${kind_${kind}_files} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  # Units of an earlier batching would only mislead.
  if(stale)
    file(REMOVE ${stale})
  endif()
endfunction()
