# Unity builds (ZARN_UNITY_BUILD=ON): a target's .cpp files are compiled in batches, each batch
# one translation unit, which spends the parsing and template instantiation of the shared headers
# once per batch instead of once per file.
#
# cmake/unity_clashes.py forms the batches: two files whose file-local names would meet (a
# second definition, or an overload that a call in the other file could silently pick) never
# share one, and a file that leaves a macro or a using-directive behind comes after the files
# it would reach. A file that fits no batch is compiled on its own. The files are read again
# before the target compiles whenever one changes: a new clash inside a batch fails that build
# loudly, naming the files and the name, and the next build forms the batches again.
option(ZARN_UNITY_BUILD "Compile each library and test program in batches of files" OFF)
set(ZARN_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch in unity builds")

if(ZARN_UNITY_BUILD)
  if(Python3_EXECUTABLE)
    set(ZARN_UNITY_PYTHON ${Python3_EXECUTABLE})
  else()
    find_program(ZARN_UNITY_PYTHON NAMES python3 REQUIRED)
  endif()
  # A class in an included .cpp file with a member of a type from that file's anonymous
  # namespace: normal in a unity batch.
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()
set(ZARN_UNITY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/unity_clashes.py)

# zarn_unity_build(<target>): batches the target's C++ sources when ZARN_UNITY_BUILD is on.
function(zarn_unity_build target)
  if(NOT ZARN_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(source ${sources})
    if(source MATCHES "\\.cpp$")
      get_filename_component(file ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND files ${file})
    endif()
  endforeach()
  if(NOT files)
    return()
  endif()
  set(script ${ZARN_UNITY_SCRIPT})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity_groups)
  execute_process(
    COMMAND ${ZARN_UNITY_PYTHON} ${script} ${ZARN_UNITY_BATCH_SIZE} ${files}
    OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake/unity_clashes.py failed on the sources of ${target}")
  endif()
  # "GROUP FILE" lines in the order of inclusion; GROUP "-" for a file compiled on its own.
  string(REPLACE "\n" ";" lines "${output}")
  set(ordered)
  set(alone)
  foreach(line ${lines})
    if(line MATCHES "^([^ ]+) (.+)$")
      set(file ${CMAKE_MATCH_2})
      list(APPEND ordered ${file})
      if(CMAKE_MATCH_1 STREQUAL "-")
        get_filename_component(name ${file} NAME)
        list(APPEND alone ${name})
      else()
        set_source_files_properties(${file} TARGET_DIRECTORY ${target}
                                    PROPERTIES UNITY_GROUP ${target}_${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  list(LENGTH ordered n_ordered)
  list(LENGTH files n_files)
  if(NOT n_ordered EQUAL n_files)
    message(FATAL_ERROR "cmake/unity_clashes.py listed ${n_ordered} of the ${n_files} sources of ${target}")
  endif()
  if(alone)
    list(JOIN alone " " alone)
    message(STATUS "${target}: compiled on their own: ${alone}")
  endif()
  # The files in the order of inclusion, then the rest (generated and non-C++ sources).
  set(others ${sources})
  list(FILTER others EXCLUDE REGEX "\\.cpp$")
  set_property(TARGET ${target} PROPERTY SOURCES ${ordered} ${others})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)

  # Before the target compiles, its edited files are read again: a clash inside a batch fails
  # the build and marks the groups to be formed again, which the next build does.
  file(WRITE ${dir}/${target}.groups "${output}")
  file(TOUCH ${dir}/${target}.regroup)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${target}.regroup)
  add_custom_command(
    OUTPUT ${dir}/${target}.checked
    COMMAND ${ZARN_UNITY_PYTHON} ${script} --check ${dir}/${target}.groups ${dir}/${target}.regroup
            ${dir}/${target}.checked
    DEPENDS ${files} ${script} ${dir}/${target}.groups
    COMMENT "Checking the unity batches of ${target}"
    VERBATIM)
  add_custom_target(${target}_unity_check DEPENDS ${dir}/${target}.checked)
  add_dependencies(${target} ${target}_unity_check)
endfunction()
