# zadavu_pack_relocations(<program>): a position-independent program packs its relative relocations
# (DT_RELR): the table the loader walks at every start shrinks from 2.3 MB to 14 kB, and its pages no
# longer stay resident (docs/decisions.md, "Build"). GNU ld writes them with the glibc version they need;
# lld before 15 writes no such version, and glibc refuses to load the program. Sanitizer builds link
# position-dependent: nothing to pack.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=bfd;-Wl,-z,pack-relative-relocs" ZADAVU_HAVE_PACKED_RELOCATIONS)
function(zadavu_pack_relocations program)
  if(ZADAVU_SANITIZE OR ZADAVU_TSAN OR NOT ZADAVU_HAVE_PACKED_RELOCATIONS)
    return()
  endif()
  get_target_property(options ${program} LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options "-fuse-ld=${ZADAVU_LINKER}" "-Wl,--threads=1")
    set_target_properties(${program} PROPERTIES LINK_OPTIONS "${options}")
  endif()
  target_link_options(${program} PRIVATE -fuse-ld=bfd -Wl,-z,pack-relative-relocs)
endfunction()
