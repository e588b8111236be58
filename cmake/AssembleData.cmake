# Run as a script: puts the loose part of the demo data beside the programs
# (the rest is in "zrv.dat"). SRC is data/, DST the program folder, LOOSE
# the folders under "Data" that ship as loose files, separated by commas.
string(REPLACE "," ";" LOOSE "${LOOSE}")
file(MAKE_DIRECTORY ${DST}/Data)
foreach(folder ${LOOSE})
  if(IS_DIRECTORY ${SRC}/Data/${folder})
    file(COPY ${SRC}/Data/${folder} DESTINATION ${DST}/Data PATTERN ".*" EXCLUDE)
  endif()
endforeach()
foreach(name config.cfg Actions.cfg)
  if(EXISTS ${SRC}/${name} AND NOT EXISTS ${DST}/${name})
    file(COPY ${SRC}/${name} DESTINATION ${DST})
  endif()
endforeach()
