# The application folder the program runs from and that an update replaces whole:
#   build/Kestrune.app/Contents/MacOS/kestrune   the program
#   build/Kestrune.app/Contents/Info.plist       its name (CFBundleExecutable), identifier, version
#   build/Kestrune.app/Contents/Resources/       the icons
# A relaunch reads the program's name from Info.plist, so the folder an update put in place
# starts its own program.
set(KESTRUNE_APP_FOLDER ${CMAKE_BINARY_DIR}/Kestrune.app)
set(KESTRUNE_APP_EXECUTABLE kestrune)
set_target_properties(kestrune PROPERTIES
  OUTPUT_NAME ${KESTRUNE_APP_EXECUTABLE}
  RUNTIME_OUTPUT_DIRECTORY ${KESTRUNE_APP_FOLDER}/Contents/MacOS)

set(kestrune_info_list ${CMAKE_CURRENT_BINARY_DIR}/Info.plist)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.plist.in ${kestrune_info_list} @ONLY)
set(kestrune_app_files ${KESTRUNE_APP_FOLDER}/Contents/Info.plist)
add_custom_command(
  OUTPUT ${KESTRUNE_APP_FOLDER}/Contents/Info.plist
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${kestrune_info_list} ${KESTRUNE_APP_FOLDER}/Contents/Info.plist
  DEPENDS ${kestrune_info_list}
  COMMENT "Writing Kestrune.app/Contents/Info.plist"
  VERBATIM)
foreach(icon 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico)
  set(target_icon ${KESTRUNE_APP_FOLDER}/Contents/Resources/${icon})
  add_custom_command(
    OUTPUT ${target_icon}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KESTRUNE_DESKTOP_DIR}/icons/${icon} ${target_icon}
    DEPENDS ${KESTRUNE_DESKTOP_DIR}/icons/${icon}
    VERBATIM)
  list(APPEND kestrune_app_files ${target_icon})
endforeach()
add_custom_target(kestrune_app_folder ALL DEPENDS kestrune ${kestrune_app_files})
