# Helpers shared by the folders' CMake files.

# ---- Layers the build enforces ----
# Each layer of native/ is a target that names the layers it stands on, and sees the folders of those
# layers only: its include root (in the build folder) holds links to its own folders alone, so an include
# of a folder it does not link fails to compile ("No such file or directory"). From the floor up:
#
#   native/common             orvela_common          plain C++: values, Python's rules, errors, platform
#   native/automation/wire    orvela_wire            the wire format, shared with the simulated host
#   native/automation/client  orvela_automation      the automation client
#   native/tooling            orvela_tooling         Python-facing: tool declarations, pytool, error map
#   native/<module>           orvela_<module>        the module's C++, an object library in liborvela
#   native/<module>/bind.cpp  <module>               its binding, the extension module orvela.<module>
#
# Python and pybind11 come in with the tooling layer: native/common cannot include them (Python.h is on
# no include path of its own), and the wire format and the host never see them either. A layer's headers
# are an INTERFACE target orvela_<layer>_api, so that a binding compiles against its module's headers
# without linking the module's objects a second time (they live in liborvela once).

# orvela_folder_root(<target> <INTERFACE|PUBLIC> <base> <folder>...): gives <target> an include root in
# which each named folder of <base> (say "automation/wire") appears under its own name, and nothing else.
function(orvela_folder_root target scope base)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    # A link left by a checkout in another place is made again.
    set(target_now "")
    if(IS_SYMLINK "${root}/${folder}")
      file(READ_SYMLINK "${root}/${folder}" target_now)
    endif()
    if(NOT target_now STREQUAL "${base}/${folder}")
      file(REMOVE "${root}/${folder}")
      file(CREATE_LINK "${base}/${folder}" "${root}/${folder}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
  if(base STREQUAL "${CMAKE_SOURCE_DIR}/native")
    set_property(GLOBAL APPEND PROPERTY ORVELA_ROOT_FOLDERS_${target} ${ARGN})
    set_property(GLOBAL APPEND PROPERTY ORVELA_LAYER_FOLDERS ${ARGN})
  endif()
endfunction()

# orvela_include_root(<target> <INTERFACE|PUBLIC> <folder>...): the same for folders of native/.
function(orvela_include_root target scope)
  orvela_folder_root(${target} ${scope} "${CMAKE_SOURCE_DIR}/native" ${ARGN})
endfunction()

# orvela_module(<name> [<sources>...] [BINDING <files>...] [USES <modules>...] [LINKS <libraries>...]):
# the extension module `orvela.<name>` of the folder this is called in. Its C++ (<sources>, relative to
# the folder) becomes the object library orvela_<name> in the shared library, seeing its own folder, the
# tooling layer, the automation client and native/common, and of the other modules only those it names in
# USES (modules declared before it, below it); <libraries> are what that C++ links (and whose headers it
# includes). BINDING names the binding's files (default bind.cpp). A new module folder needs one call:
#
#   orvela_module(thinkwire agent.cpp chat_client.cpp LINKS CURL::libcurl)
#
# More sources can follow with target_sources(orvela_<name> PRIVATE ...).
function(orvela_module name)
  cmake_parse_arguments(M "" "" "BINDING;USES;LINKS" ${ARGN})
  if(NOT M_BINDING)
    set(M_BINDING bind.cpp)
  endif()
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}/native" "${CMAKE_CURRENT_SOURCE_DIR}")
  add_library(orvela_${name}_api INTERFACE)
  orvela_include_root(orvela_${name}_api INTERFACE ${folder})
  target_link_libraries(orvela_${name}_api INTERFACE orvela_tooling_api orvela_automation_api)
  foreach(used IN LISTS M_USES)
    target_link_libraries(orvela_${name}_api INTERFACE orvela_${used}_api)
  endforeach()
  if(M_UNPARSED_ARGUMENTS)
    add_library(orvela_${name} OBJECT ${M_UNPARSED_ARGUMENTS})
    target_link_libraries(orvela_${name} PUBLIC orvela_${name}_api ${M_LINKS})
    target_link_libraries(orvela PRIVATE orvela_${name})
  endif()
  orvela_add_module(${name} ${M_BINDING})
  target_link_libraries(${name} PRIVATE orvela_${name}_api)
endfunction()

# orvela_add_module(<name> <sources...>): the CPython extension module `orvela.<name>` placed in the
# package folder, linked against the shared library and finding it beside itself at run time. Its
# sources see the layers it links (orvela_module links its own module's headers).
function(orvela_add_module name)
  pybind11_add_module(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE orvela orvela_tooling_api)
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${ORVELA_PKG_DIR}"
    BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
endfunction()

# A build folder with a package tree of its own gets the package's Python files linked in, so that it
# imports exactly like the source tree's package.
function(orvela_link_python_sources)
  if(ORVELA_PKG_DIR STREQUAL "${CMAKE_SOURCE_DIR}/src/orvela")
    return()
  endif()
  file(MAKE_DIRECTORY "${ORVELA_PKG_DIR}")
  file(GLOB pyfiles RELATIVE "${CMAKE_SOURCE_DIR}/src/orvela" CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/orvela/*.py")
  foreach(f IN LISTS pyfiles)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/orvela/${f}" "${ORVELA_PKG_DIR}/${f}" SYMBOLIC)
  endforeach()
endfunction()

# ---- The layers checked ----
# A folder of native/ a target must not see is one its links do not reach: its own include roots and those
# of what it links, followed through what each of those passes on (PUBLIC and INTERFACE links; a PRIVATE
# link of a library, $<LINK_ONLY:...>, passes nothing on). orvela_check_layers(<folder>...), called once
# every target exists, gives each target defined in the named source folders (and their subfolders) a
# probe compiled with exactly that target's include path, which stops the build ("#error") for every
# header of such a folder it can find: a directory added to a target's path by hand, or an include root
# of the whole tree, cannot open the layers again.
function(_orvela_seen_folders target out)
  set(seen "")
  set(queue ${target})
  set(visited "")
  set(first TRUE)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST visited OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND visited ${t})
    get_property(folders GLOBAL PROPERTY ORVELA_ROOT_FOLDERS_${t})
    list(APPEND seen ${folders})
    get_target_property(type ${t} TYPE)
    set(links "")
    if(first AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(passed ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links passed)
      if(l AND NOT l MATCHES "^\\$<LINK_ONLY:" AND NOT l MATCHES "-NOTFOUND$")
        list(APPEND queue ${l})
      endif()
    endforeach()
    set(first FALSE)
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_orvela_targets_below dir prefixes out)
  set(found "")
  foreach(p IN LISTS prefixes)
    if(dir STREQUAL p OR dir MATCHES "^${p}/")
      get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
      break()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _orvela_targets_below("${sub}" "${prefixes}" more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(orvela_check_layers)
  _orvela_targets_below("${CMAKE_SOURCE_DIR}" "${ARGN}" targets)
  get_property(folders GLOBAL PROPERTY ORVELA_LAYER_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  set(probe_dir "${CMAKE_BINARY_DIR}/layer-probes")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _orvela_seen_folders(${t} seen)
    set(text "// The headers of native/ that ${t} must not see.\n")
    foreach(f IN LISTS folders)
      if(f IN_LIST seen)
        continue()
      endif()
      file(GLOB headers RELATIVE "${CMAKE_SOURCE_DIR}/native" "${CMAKE_SOURCE_DIR}/native/${f}/*.h")
      list(SORT headers)
      foreach(h IN LISTS headers)
        string(APPEND text "#if __has_include(\"${h}\")\n#error \"${t} sees ${f}/ (${h}): a folder of a layer it does not link\"\n#endif\n")
      endforeach()
    endforeach()
    file(CONFIGURE OUTPUT "${probe_dir}/${t}.cpp" CONTENT "${text}")
    add_library(${t}_layer_probe OBJECT "${probe_dir}/${t}.cpp")
    target_include_directories(${t}_layer_probe PRIVATE "$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>")
  endforeach()
endfunction()
