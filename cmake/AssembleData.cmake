# Run as a script: copies the demo data sources into the program folder.
file(MAKE_DIRECTORY ${DST})
file(COPY ${SRC}/Data DESTINATION ${DST})
if(NOT EXISTS ${DST}/config.cfg)
  file(COPY ${SRC}/config.cfg DESTINATION ${DST})
endif()
