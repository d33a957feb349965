/*
 * Passes the command line unchanged to tarvik_main, whose result becomes the exit code.
 */
#include "front/entry.h"

int main(int argc, char** argv) { return tarvik_main(argc, argv); }
