telmaris_add_test(tst_mapreaders SOURCES tst_mapreaders.cpp LIBS telmaris_map Shapelib::shp)
