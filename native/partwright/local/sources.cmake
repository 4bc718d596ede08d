# the local features (fillet, chamfer, shell): logic in the shared library beside the module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/local_features.cpp
)
