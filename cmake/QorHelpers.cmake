# qor_add_library(NAME DIR [DEPS...]): a static library of every .cpp in DIR, or an
# interface library while the folder has none yet, so a unit can grow file by file.
function(qor_add_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# qor_add_gtests(DIR LIBS...): one test program per *_test.cpp in DIR, registered with CTest.
# Tests that talk to the server are labelled "server" by a file name that ends in
# _server_test.cpp.
function(qor_add_gtests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" prefix "${rel}")
    set(target ${prefix}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} qor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    # Server tests of the setup and the catalogue share the server user QOR (one name for
    # the whole server): they take turns.
    set(lock "")
    if(stem MATCHES "_server_test$" AND rel MATCHES "^(app|keywords)$")
      set(lock RESOURCE_LOCK qor_app_user)
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${lock})
  endforeach()
endfunction()
