# Writes the piece sheets as byte arrays: -DOUT=file -DPIECES=bmp -DPIECES_SEL=bmp
function(embed var file)
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(text "${text}extern const unsigned char ${var}[] = {${bytes}};\n")
  set(text "${text}extern const std::size_t ${var}Size = ${size};\n")
  set(text "${text}" PARENT_SCOPE)
endfunction()

set(text "// Generated from assets/ by cmake/Embed.cmake.\n#include \"PieceSheets.h\"\n")
embed(PiecesBmp ${PIECES})
embed(PiecesSelBmp ${PIECES_SEL})
file(WRITE ${OUT} "${text}")
