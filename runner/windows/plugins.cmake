# The desktop plug-ins that live in libraries of their own, in registration order (the
# window frame, compiled into the program, comes before them), as REGISTRATION_NAME=STEM: the
# name the engine hands out the plug-in's registrar under (the names of plugins/plugin_names.h),
# then the stem of its library bryndle_plugin_STEM.dll and of its registration entry
# bryndle_plugin_STEM_register. The program imports them when it is loaded.
set(BRYNDLE_LIBRARY_PLUGINS
  connectivity=connectivity
  dropTarget=drop_target
  accentColors=accent_colors
  fileDialogs=file_dialogs
  gallery=gallery
  folderOpener=folder_opener
  clipboard=clipboard
  permissions=permissions
  screenInfo=screen_info
  tray=tray
  contentUris=content_uris
  urlLauncher=url_launcher
  windowManager=window_manager
  taskbar=taskbar)

# Splits one entry of the list into its registration name and its stem.
macro(bryndle_plugin_parts entry name_variable stem_variable)
  string(REPLACE "=" ";" bryndle_plugin_parts_list "${entry}")
  list(GET bryndle_plugin_parts_list 0 ${name_variable})
  list(GET bryndle_plugin_parts_list 1 ${stem_variable})
endmacro()

# Writes bryndle_plugin_STEM.def for each plug-in into DIR: the one description of the
# library's export, used both for the program's import libraries and for any library built to
# stand in.
function(bryndle_plugin_def_files dir)
  foreach(entry IN LISTS BRYNDLE_LIBRARY_PLUGINS)
    bryndle_plugin_parts(${entry} name stem)
    file(CONFIGURE OUTPUT ${dir}/bryndle_plugin_${stem}.def
      CONTENT "LIBRARY bryndle_plugin_${stem}.dll\nEXPORTS\n  bryndle_plugin_${stem}_register\n")
  endforeach()
endfunction()
