# The start-up (run.cpp) as a library, so a test build can start the same program; and the
# kestrune executable itself (build/Kestrune.app/Contents/MacOS/kestrune, see app_folder/).
add_library(kestrune_startup STATIC ${CMAKE_CURRENT_LIST_DIR}/run.cpp)
target_link_libraries(kestrune_startup PUBLIC
  kestrune_shell_gtk
  kestrune_group_store kestrune_group_dialog kestrune_group_fs kestrune_group_updater kestrune_group_process
  kestrune_assets kestrune_context)

add_executable(kestrune ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kestrune PRIVATE kestrune_startup)
