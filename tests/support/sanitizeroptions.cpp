// Options of the sanitizers for the test programs (built with
// -DSTELK_SANITIZE=ON). Leaks that belong to the system libraries the
// program runs on (fonts, the windowing layer, the C library's caches) are
// left aside; every leak of the program's own code still fails its test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n";
}
