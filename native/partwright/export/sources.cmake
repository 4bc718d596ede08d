# Model export and previews of the part-modelling module: the format and projection rules in plain C++
# and the tools that drive the host's own export and raster writer, in the shared library beside the
# module's core.
target_sources(orvela PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_tools.cpp
)
