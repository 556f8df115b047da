find_package(Threads REQUIRED)
target_sources(telmaris_map PRIVATE
  ShapefileReader.h ShapefileReader.cpp
  MifReader.h MifReader.cpp
  CityMap.cpp
)
# The layers are read on threads of their own at start-up.
target_link_libraries(telmaris_map PRIVATE Threads::Threads)
