/* A tiny shared library that the dynamic-loading tests place in a data folder. */
__attribute__((visibility("default"))) int korvella_throwaway_answer(void) { return 42; }
