# A Windows icon (16, 32, 48 and 256 pixels) rendered from an SVG at build
# time, for a program's resource file: tamberlo_windows_icon(TARGET SVG ICO)
# makes ICO and a target TARGET that the program depends on.
find_program(TAMBERLO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TAMBERLO_ICOTOOL icotool REQUIRED)

function(tamberlo_windows_icon target svg ico)
  get_filename_component(stem ${ico} NAME_WE)
  set(pngs)
  foreach(size 16 32 48 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/${stem}-${size}.png)
    add_custom_command(OUTPUT ${png} COMMAND ${TAMBERLO_RSVG_CONVERT} -w ${size} -h ${size} ${svg} -o ${png}
                       DEPENDS ${svg})
    list(APPEND pngs ${png})
  endforeach()
  add_custom_command(OUTPUT ${ico} COMMAND ${TAMBERLO_ICOTOOL} -c -o ${ico} ${pngs} DEPENDS ${pngs}
                     COMMENT "Making the icon ${stem}.ico")
  add_custom_target(${target} DEPENDS ${ico})
endfunction()
