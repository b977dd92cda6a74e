/* The null descriptor that ends the delay-load descriptors dlltool's delay libraries put into
   ".text$2": the linker sorts this section right after theirs. Tools that read the delay-import
   directory (and tools/set-delay-import-directory.py, which fills it in) stop at it. */
__attribute__((section(".text$2z"), used, aligned(16))) const unsigned int QmoDelayImportEnd[8] = {0};
