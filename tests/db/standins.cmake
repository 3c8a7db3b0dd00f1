# Stand-in client libraries for the binding tests: one without isc_rollback_retaining (an
# old, version-5 client whose calls go on to the real client library), one without isc_free,
# and one whose isc_database_info fails after a real attach. Their file paths reach the tests
# through the generated StandinPaths.h.
set(qor_standin_src ${CMAKE_CURRENT_LIST_DIR}/standins)
foreach(variant v5 nofree badinfo)
  add_library(qor_standin_${variant} SHARED ${qor_standin_src}/forward.c ${qor_standin_src}/stubs.c)
  target_link_libraries(qor_standin_${variant} PRIVATE ${CMAKE_DL_LIBS})
  target_compile_options(qor_standin_${variant} PRIVATE -Wno-deprecated-declarations)
endforeach()
target_compile_definitions(qor_standin_v5 PRIVATE QOR_STANDIN_WITHOUT_ROLLBACK_RETAINING)
target_compile_definitions(qor_standin_nofree PRIVATE QOR_STANDIN_WITHOUT_FREE)
target_compile_definitions(qor_standin_badinfo PRIVATE QOR_STANDIN_FAILING_DATABASE_INFO)

file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/standins/StandinPaths.h CONTENT
"// Generated: where the build put the stand-in client libraries.
#pragma once
#define QOR_STANDIN_V5 \"$<TARGET_FILE:qor_standin_v5>\"
#define QOR_STANDIN_NOFREE \"$<TARGET_FILE:qor_standin_nofree>\"
#define QOR_STANDIN_BADINFO \"$<TARGET_FILE:qor_standin_badinfo>\"
")
# The test programs that load a stand-in (those that include StandinPaths.h: the binding's
# own, the service attach on an old client, the connection's failed dialect read) need them
# built first.
file(GLOB qor_db_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
foreach(src ${qor_db_tests})
  file(READ ${src} text)
  if(text MATCHES "#include [<\"]StandinPaths\\.h[>\"]")
    qor_test_target(test ${src})
    target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/standins)
    add_dependencies(${test} qor_standin_v5 qor_standin_nofree qor_standin_badinfo)
  endif()
endforeach()
