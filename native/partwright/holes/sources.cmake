# threads and holes: logic in the shared library beside the module's core.
target_sources(orvela_partwright PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/thread_tool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hole_macro.cpp
)
