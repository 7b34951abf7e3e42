# The layers of src/, each one static library. From the ground up:
#   brand -> core -> platform -> system, net, keys -> targets -> commands -> app
#   -> shell (common, then linux or windows) and the developer host.
# A layer exports its own include folder only and links the layers below it PRIVATE, so its users
# see none of the headers it builds on unless they name those layers themselves, and an include of
# a layer above, which it does not link, does not compile.

# The subfolder of a layer that holds the code for the system being built.
if(WIN32)
  set(QV_SYSTEM_FOLDER windows)
else()
  set(QV_SYSTEM_FOLDER linux)
endif()

# qv_layer(<library> [BELOW <layer libraries>...] [FOLDERS <subfolders>...] [EXCLUDE <files>...]
#          [EXTRA <sources>...])
# The .cpp files of the calling folder, of its FOLDERS (a large layer split by concern) and of its
# linux/ or windows/ subfolder, less EXCLUDE (paths relative to the folder), plus EXTRA; the
# headers in its include/ folder.
function(qv_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;FOLDERS;EXCLUDE;EXTRA")
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${QV_SYSTEM_FOLDER}/*.cpp")
  foreach(folder ${arg_FOLDERS})
    list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  add_library(${name} STATIC ${sources} ${arg_EXTRA})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_link_libraries(${name} PRIVATE ${arg_BELOW})
endfunction()
