# Read by cpack itself. Its archive writer converts file names through the
# locale's character set, and in the C locale "!Поле.bmp" has none: any
# UTF-8 locale will do, and C.UTF-8 is always there.
set(ENV{LC_ALL} C.UTF-8)
