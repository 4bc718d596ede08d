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
