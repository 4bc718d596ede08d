# The world-space builders of the part-modelling module: the world-plane convention in plain numbers and
# its face over Python and host objects, in the shared library beside the module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arch_cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/box_cylinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/box_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cylinder_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_mapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_plane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/world_profile.cpp
)
