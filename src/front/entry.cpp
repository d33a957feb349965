// Not built yet.
#include "front/entry.h"

int tarvik_main(int, char**) { return 0; }
void print_usage() {}
