# Stand-in client libraries for the binding tests: one without isc_rollback_retaining (an
# old, version-5 client whose calls go on to the real client library) and one without
# isc_free. Their file paths reach the tests through the generated StandinPaths.h.
set(qor_standin_src ${CMAKE_CURRENT_LIST_DIR}/standins)
foreach(variant v5 nofree)
  add_library(qor_standin_${variant} SHARED ${qor_standin_src}/forward.c ${qor_standin_src}/stubs.c)
  target_link_libraries(qor_standin_${variant} PRIVATE ${CMAKE_DL_LIBS})
  target_compile_options(qor_standin_${variant} PRIVATE -Wno-deprecated-declarations)
endforeach()
target_compile_definitions(qor_standin_v5 PRIVATE QOR_STANDIN_WITHOUT_ROLLBACK_RETAINING)
target_compile_definitions(qor_standin_nofree PRIVATE QOR_STANDIN_WITHOUT_FREE)

file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/standins/StandinPaths.h CONTENT
"// Generated: where the build put the stand-in client libraries.
#pragma once
#define QOR_STANDIN_V5 \"$<TARGET_FILE:qor_standin_v5>\"
#define QOR_STANDIN_NOFREE \"$<TARGET_FILE:qor_standin_nofree>\"
")
include_directories(${CMAKE_CURRENT_BINARY_DIR}/standins)
# The test programs that load a stand-in: the binding's own, and the service attach on an
# old client. They are made after this file is read.
function(qor_standin_dependencies)
  foreach(test db_IBIntf_test db_IBServicesOldClient_test)
    if(TARGET ${test})
      add_dependencies(${test} qor_standin_v5 qor_standin_nofree)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL qor_standin_dependencies)
