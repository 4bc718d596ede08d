# The sketch read-out and the sketch and feature editing: logic in the shared library beside the
# module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/edit_reports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feature_deletion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feature_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/feature_params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sketch_editing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sketch_reading.cpp
)
