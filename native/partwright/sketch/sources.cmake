# The sketch and solid-feature tools of the part-modelling module: plain C++ logic (records, arcs,
# snapping, direction words, drawing) and its face over Python and host objects, all in the shared
# library beside the module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/arc_points.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contour_snap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/direction_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/py_shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sketch_creation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/solid_features.cpp
)
