# Read by cpack before it packs. Its tar takes file names through the locale's character
# set, and the program names are Cyrillic: the POSIX locale of a root shell on a minimal
# system cannot hold them ("Can't lstat").
set(ENV{LC_ALL} C.UTF-8)
