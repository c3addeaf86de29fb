# Unity builds (ZARN_UNITY_BUILD=ON): a target's .cpp files are compiled in batches, each batch
# one translation unit, which spends the parsing and template instantiation of the shared headers
# once per batch instead of once per file.
#
# A batch is ZARN_UNITY_BATCH_SIZE files in the order the target lists them, so any two files of
# a target may share one: names local to a file (anonymous namespace, `static`) are distinct
# within its target, and a macro a .cpp file defines is #undef'd at the file's end.
option(ZARN_UNITY_BUILD "Compile each library and test program in batches of files" OFF)
set(ZARN_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch in unity builds (0: all of a target's files in one)")

if(ZARN_UNITY_BUILD)
  # A class in an included .cpp file with a member of a type from that file's anonymous
  # namespace: normal in a unity batch.
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()

# zarn_unity_build(<target>): batches the target's sources when ZARN_UNITY_BUILD is on.
function(zarn_unity_build target)
  if(ZARN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${ZARN_UNITY_BATCH_SIZE})
  endif()
endfunction()
