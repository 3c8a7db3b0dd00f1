# qor_add_library(NAME DIR [DEPS...]): a static library of every .cpp in DIR.
function(qor_add_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# qor_test_target(OUT SOURCE): the name of the test program built from SOURCE, a *_test.cpp
# under tests/ ("tests/db/IBIntf_test.cpp" gives db_IBIntf_test). A source that is not there
# stops the configure, so that a renamed test cannot silently lose what is added to it.
function(qor_test_target out src)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "No test ${src}")
  endif()
  get_filename_component(stem ${src} NAME_WE)
  get_filename_component(dir ${src} DIRECTORY)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" prefix "${rel}")
  set(${out} ${prefix}_${stem} PARENT_SCOPE)
endfunction()

# qor_add_gtests(DIR LIBS...): one test program per *_test.cpp in DIR, registered with CTest.
# The file name says what a test needs:
#   *_server_test.cpp  talks to the local Firebird server: label "server";
#   *_serial_test.cpp  also stops the server, changes its administrator or acts as other
#                      local users: label "server", and it runs alone (RUN_SERIAL).
# So `ctest -L server` runs exactly the tests that need the server, `ctest -LE server` the rest.
# A server test that uses the server user QOR (one name for the whole server: fbtest::AppUser,
# or a setup window from SetupFixture.h, whose run creates QOR) takes turns with the others
# that do. Extra build steps for a folder's tests go in *.cmake files beside them, read after
# the test programs are made (qor_test_target names them).
function(qor_add_gtests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${tests})
    qor_test_target(target ${src})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} qor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    set(props TIMEOUT 300)
    if(stem MATCHES "_(server|serial)_test$")
      list(APPEND props LABELS server)
      if(stem MATCHES "_serial_test$")
        list(APPEND props RUN_SERIAL TRUE)
      endif()
      file(READ ${src} text)
      if(text MATCHES "fbtest::AppUser|#include \"[a-z/]*SetupFixture\\.h\"")
        list(APPEND props RESOURCE_LOCK qor_app_user)
      endif()
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endforeach()
  file(GLOB extras CONFIGURE_DEPENDS ${dir}/*.cmake)
  foreach(extra ${extras})
    include(${extra})
  endforeach()
endfunction()
