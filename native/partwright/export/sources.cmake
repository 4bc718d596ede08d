# Model export and previews of the part-modelling module: the format and projection rules in plain C++,
# the tools that drive the host's own export and raster writer, and the four-view verification sheet
# composed from the host's pictures (libpng to read and write them, FreeType for its texts), in the
# shared library beside the module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/previews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quad_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quad_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raster_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sheet_text.cpp
)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
target_link_libraries(orvela_partwright PUBLIC PNG::PNG Freetype::Freetype)
# The resampling's row sums run in vector registers only with the loop vectoriser's full cost model
# (-O2 leaves them scalar); element-wise sums, so the pixels are the same either way.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/raster_image.cpp PROPERTIES
  COMPILE_OPTIONS "-ftree-vectorize;-fvect-cost-model=dynamic")
