# A long run of the program's window (scripts/soak); not part of scripts/bench.
if(TARGET karvelith_app)
  add_executable(soak soak.cpp)
  target_link_libraries(soak PRIVATE karvelith_app)
  target_include_directories(soak PRIVATE ${PROJECT_SOURCE_DIR})
endif()
