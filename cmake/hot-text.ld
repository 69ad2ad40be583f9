/* Functions marked [[gnu::hot]] (the compiler puts them in .text.hot) first in .text, together: those a
   parameter change's round trip runs through then lie on a few neighbouring lines and pages rather than
   spread over the program, which matters after each context switch. Kept inside .text rather than in an
   output section of their own (lld's -z keep-text-section-prefix), where valgrind would not name them.
   The rest of the default layout stays lld's. */
SECTIONS {
  .text : {
    *(.text.hot .text.hot.*)
    *(.text .text.*)
  }
} INSERT BEFORE .init;
