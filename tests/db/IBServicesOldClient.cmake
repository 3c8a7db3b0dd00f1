# The old-client service test runs on the version-5 stand-in library (standins.cmake).
function(qor_services_old_client_dependencies)
  if(TARGET db_IBServicesOldClient_test AND TARGET qor_standin_v5)
    add_dependencies(db_IBServicesOldClient_test qor_standin_v5)
  endif()
endfunction()
cmake_language(DEFER CALL qor_services_old_client_dependencies)
