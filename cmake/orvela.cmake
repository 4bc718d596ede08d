# Helpers shared by the folders' CMake files.

# orvela_add_module(<name> <sources...>): a CPython extension module `orvela.<name>` placed in the package
# folder, linked against the shared library and finding it beside itself at run time.
function(orvela_add_module name)
  pybind11_add_module(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE orvela)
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
