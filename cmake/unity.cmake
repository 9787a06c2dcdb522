# Unity builds for the libraries of many small files: their standard and model headers are then
# parsed once per batch instead of once per file. Files whose file-local names clash with a
# neighbour's are listed and stay on their own.
function(lumivex_unity target)
  cmake_parse_arguments(U "" "" "SOLO" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    get_filename_component(file "${src}" NAME)
    if(file IN_LIST U_SOLO)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
endfunction()
